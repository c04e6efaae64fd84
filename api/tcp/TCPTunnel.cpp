#include "api/tcp/TCPTunnel.h"

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <utility>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/tcp/TCPTunnelRelay.h"

namespace API {

namespace {

constexpr char kDefaultLocalAddress[] = "127.0.0.1";

template <typename T>
std::string TextOrEmpty(const std::optional<T>& value)
{
    return value ? std::to_string(*value) : "(empty)";
}

} // namespace

struct TCPTunnel::Impl {
    explicit Impl(BurstmillPort& port) : port(port) {}

    // A server whose thread ended on an error no longer counts: it is released
    // by the next Start or Stop.
    bool started() const { return server != nullptr && server->running(); }

    void refuseWhileStarted() const
    {
        if (started()) {
            throw PrivateExceptions::ConfigAttemptedDuringRun("AlreadyStarted");
        }
    }

    BurstmillPort& port;
    std::optional<int> localPort;
    std::optional<int> remotePort;
    std::string remoteAddress;
    std::string localAddress = kDefaultLocalAddress;
    int sessionLimit = kDefaultSessionLimit;
    std::unique_ptr<TCPTunnelServer> server;
};

TCPTunnel::TCPTunnel(BurstmillPort& port) : AbstractObject(port, "TCPTunnel"), fImpl(std::make_unique<Impl>(port)) {}

TCPTunnel::~TCPTunnel() = default;

bool TCPTunnel::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& TCPTunnel::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<TCPTunnel>({
        {"LocalAddress", [](const TCPTunnel& self) { return self.fImpl->localAddress; }},
        {"LocalPort", [](const TCPTunnel& self) { return TextOrEmpty(self.fImpl->localPort); }},
        {"RemotePort", [](const TCPTunnel& self) { return TextOrEmpty(self.fImpl->remotePort); }},
        {"RemoteAddress",
         [](const TCPTunnel& self) {
             return self.fImpl->remoteAddress.empty() ? std::string("(empty)") : self.fImpl->remoteAddress;
         }},
        {"SessionLimit", [](const TCPTunnel& self) { return self.fImpl->sessionLimit; }},
        {"Status", [](const TCPTunnel& self) { return std::string(self.fImpl->started() ? "Started" : "Stopped"); }},
    });
    return table;
}

bool TCPTunnel::Finalize()
{
    Stop();
    fImpl.reset();
    return AbstractObject::Finalize();
}

BurstmillPort& TCPTunnel::PortGet() const { return fImpl->port; }

void TCPTunnel::LocalPortSet(int port)
{
    fImpl->refuseWhileStarted();
    if (port < 1 || port > 65535) {
        throw PrivateExceptions::InvalidConfig(port);
    }
    fImpl->localPort = port;
}

void TCPTunnel::LocalAddressSet(const std::string& address)
{
    fImpl->refuseWhileStarted();
    if (address.empty()) {
        fImpl->localAddress = kDefaultLocalAddress;
        return;
    }
    boost::system::error_code error;
    boost::asio::ip::make_address(address, error);
    if (error) {
        throw PrivateExceptions::InvalidConfig(address);
    }
    fImpl->localAddress = address;
}

void TCPTunnel::RemotePortSet(int port)
{
    fImpl->refuseWhileStarted();
    fImpl->remotePort = port;
}

void TCPTunnel::RemoteAddressSet(const std::string& address)
{
    fImpl->refuseWhileStarted();
    fImpl->remoteAddress = address;
}

void TCPTunnel::SessionLimitSet(int sessions)
{
    fImpl->refuseWhileStarted();
    if (sessions < 1) {
        throw PrivateExceptions::InvalidConfig(sessions);
    }
    fImpl->sessionLimit = sessions;
}

void TCPTunnel::Start()
{
    if (!fImpl->localPort) {
        throw PrivateExceptions::IncompleteConfig("LocalPort");
    }
    if (!fImpl->remotePort) {
        throw PrivateExceptions::IncompleteConfig("RemotePort");
    }
    if (fImpl->remoteAddress.empty()) {
        throw PrivateExceptions::IncompleteConfig("RemoteAddress");
    }
    fImpl->refuseWhileStarted();
    // A server whose thread ended still holds its listener.
    fImpl->server.reset();
    TCPTunnelSettings settings{fImpl->localAddress, *fImpl->localPort, fImpl->remoteAddress, *fImpl->remotePort,
                               fImpl->sessionLimit};
    try {
        fImpl->server = std::make_unique<TCPTunnelServer>(fImpl->port, std::move(settings));
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& error) {
        throw TechnicalError(std::string(error.what()));
    } catch (...) {
        throw TechnicalError(std::string("Failed to activate port mapping for unknown reason."));
    }
}

void TCPTunnel::Stop()
{
    if (fImpl) {
        fImpl->server.reset();
    }
}

} // namespace API
