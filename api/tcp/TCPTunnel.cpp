/*
 * Holds the settings of a TCP tunnel and runs the relay server that uses them. Each setter checks
 * its value and stores it in Impl, and is refused while the server runs, so the description shows
 * what the running server was given. Start needs both ports and the remote address to have been
 * set, while the local address and the session limit have defaults. It then copies the settings
 * into a new TCPTunnelServer. Stop and Finalize end the tunnel by destroying that object.
 */
#include "api/tcp/TCPTunnel.h"

#include <net/if.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/tcp/TCPTunnelRelay.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/Logger.h"

namespace API {

namespace {

constexpr char kDefaultLocalAddress[] = "127.0.0.1";

template <typename T>
std::string TextOrEmpty(const std::optional<T>& value)
{
    return value ? std::to_string(*value) : "(empty)";
}

// A text the caller gave, fit for an error's information: a zero byte or a
// line break in it shows as an escape.
std::string Shown(const std::string& text) { return Korbalux::Logging::EscapeForLog(text); }

bool HasControlCharacters(const std::string& text)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there, hence
    // below 0x20, and would count as a control character.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Whether the scope of a scoped IPv6 address ("fe80::1%eth0", "fe80::1%2")
// names an interface of this machine: without one the address means nothing
// here (the parser would quietly take scope 0 for an unknown name).
bool ScopeNamesAnInterface(const std::string& scope)
{
    // Names are tried first, so an interface whose name is all digits is found by its name before
    // the text is read as an index.
    if (if_nametoindex(scope.c_str()) != 0) {
        return true;
    }
    char* end = nullptr;
    const unsigned long index = std::strtoul(scope.c_str(), &end, 10);
    char name[IF_NAMESIZE] = {};
    // The whole text must be a number: "2" is looked up as index 2, but "2x" stops at the x and is
    // refused. The upper bound keeps the cast to unsigned from cutting a larger index down to
    // another interface's.
    return !scope.empty() && end != nullptr && *end == '\0' && index > 0 && index <= 0xffffffffUL &&
           if_indextoname(static_cast<unsigned>(index), name) != nullptr;
}

} // namespace

struct TCPTunnel::Impl {
    explicit Impl(BurstmillPort& port) : port(port) {}

    // A server whose thread ended on an error no longer counts: it is released
    // by the next Start or Stop.
    bool started() const { return server != nullptr && server->running(); }

    void refuseWhileStarted() const
    {
        // Setters call this before they look at the value, so a bad value given to a running
        // tunnel raises AlreadyStarted and not InvalidConfig.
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
    // Null before the first Start, after Stop and after a failed Start. Being set does not mean
    // that it runs; started() tells that.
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
    // Must come before the reset, since Stop reaches the server through fImpl.
    Stop();
    fImpl.reset();
    return AbstractObject::Finalize();
}

BurstmillPort& TCPTunnel::PortGet() const { return fImpl->port; }

void TCPTunnel::LocalPortSet(int port)
{
    fImpl->refuseWhileStarted();
    // Port 0 is refused too, so the system is never left to pick a port; 1 and 65535 are the
    // outermost values that pass.
    if (port < 1 || port > 65535) {
        throw PrivateExceptions::InvalidConfig(port);
    }
    fImpl->localPort = port;
}

void TCPTunnel::LocalAddressSet(const std::string& address)
{
    fImpl->refuseWhileStarted();
    if (address.empty()) {
        // An empty text restores the default, so the stored local address is never empty.
        fImpl->localAddress = kDefaultLocalAddress;
        return;
    }
    // The parser reads up to a zero byte: "127.0.0.1\0x" would pass as 127.0.0.1.
    if (HasControlCharacters(address)) {
        throw PrivateExceptions::InvalidConfig(Shown(address));
    }
    boost::system::error_code error;
    // Only the verdict in `error` is used; this overload reports a bad address there and does not
    // throw. The text is stored as the caller wrote it.
    boost::asio::ip::make_address(address, error);
    // Only an IPv6 address parses with a scope.
    const std::string::size_type scope = address.find('%');
    // The part after the percent sign is tested: "fe80::1%eth0" gives "eth0", and "fe80::1%" gives
    // an empty scope, which is refused.
    if (error || (scope != std::string::npos && !ScopeNamesAnInterface(address.substr(scope + 1)))) {
        throw PrivateExceptions::InvalidConfig(Shown(address));
    }
    fImpl->localAddress = address;
}

void TCPTunnel::RemotePortSet(int port)
{
    fImpl->refuseWhileStarted();
    if (port < 1 || port > 65535) {
        throw PrivateExceptions::InvalidConfig(port);
    }
    fImpl->remotePort = port;
}

void TCPTunnel::RemoteAddressSet(const std::string& address)
{
    fImpl->refuseWhileStarted();
    // An empty text is let through and clears the address; Start then raises IncompleteConfig
    // until a new one is set.
    if (!address.empty() && !Korbalux::IPv4Address::IsValidAddress(address) &&
        !Korbalux::IPv6Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPAddress(Shown(address));
    }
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
    // Settings are checked before the running state. A running tunnel has all three, as they
    // cannot be changed meanwhile, so a second Start still ends in AlreadyStarted.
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
        // If the constructor throws, nothing is assigned: the server stays null from the reset
        // above, the status reads "Stopped" and Start may be called again.
        fImpl->server = std::make_unique<TCPTunnelServer>(fImpl->port, std::move(settings));
    } catch (const Exception&) {
        // Lets the API's own exceptions through unchanged; without this handler the ones below
        // would turn them into a TechnicalError and lose their type.
        throw;
    } catch (const std::exception& error) {
        throw TechnicalError(std::string(error.what()));
    } catch (...) {
        throw TechnicalError(std::string("Failed to activate port mapping for unknown reason."));
    }
}

void TCPTunnel::Stop()
{
    // Finalize leaves fImpl null, so a later Stop does nothing. Stopping a tunnel that was never
    // started is harmless as well.
    if (fImpl) {
        fImpl->server.reset();
    }
}

} // namespace API
