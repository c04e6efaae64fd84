#include "api/tcp/TelnetClient.h"

#include <optional>
#include <utility>

#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/RangedValue.h"
#include "communication/commands/Telnet.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace TelnetWire = Korbalux::Communication::Telnet::Client;

// Whether the port's layer 3 is IPv4; Layer3NotSet without one.
bool PortIsIPv4(BurstmillPort& port) { return port.Layer3IPv4Get() != nullptr; }

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<TelnetWire::Create>(port.getRemoteId());
}

} // namespace

struct TelnetClient::Impl {
    Impl(BurstmillPort& port, bool ipv4) : port(port), ipv4(ipv4) {}

    BurstmillPort& port;
    const bool ipv4;
    std::string remoteAddress;
    std::optional<int> remotePort;
    std::optional<int> localPort;
    TelnetWire::ByteCounters byteCounters;
};

TelnetClient::TelnetClient(BurstmillPort& port)
    : AbstractObject(port, "TelnetClient"),
      // The layer 3 is read before the server makes anything, so that a port
      // without one leaves nothing behind on the server.
      Korbalux::RPC::ClientObject<TelnetClient>(port.getClient(),
                                                (static_cast<void>(PortIsIPv4(port)), CreateOnServer(port)))
{
    try {
        fImpl = std::make_unique<Impl>(port, PortIsIPv4(port));
    } catch (...) {
        getClient().send_no_return<TelnetWire::Destroy>(getRemoteId());
        throw;
    }
}

TelnetClient::~TelnetClient() = default;

bool TelnetClient::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& TelnetClient::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<TelnetClient>({
        {"RemoteAddress", &TelnetClient::RemoteAddressGet},
        {"RemotePort", &TelnetClient::RemotePortGet},
        {"LocalPort", &TelnetClient::LocalPortGet},
        {"RxBytes", &TelnetClient::RxBytesGet},
        {"TxBytes", &TelnetClient::TxBytesGet},
    });
    return table;
}

bool TelnetClient::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<TelnetWire::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

void TelnetClient::RefreshImpl() { fImpl->byteCounters = RemoteGet<TelnetWire::GetByteCounters>(*this); }

BurstmillPort& TelnetClient::PortGet() const { return fImpl->port; }

void TelnetClient::RemoteAddressSet(const std::string& address)
{
    if (fImpl->ipv4 && !Korbalux::IPv4Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPv4Address(address);
    }
    if (!fImpl->ipv4 && !Korbalux::IPv6Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPv6Address(address);
    }
    RemoteSet<TelnetWire::SetRemoteAddress>(*this, address);
    fImpl->remoteAddress = address;
}

std::string TelnetClient::RemoteAddressGet() const
{
    if (fImpl->remoteAddress.empty()) {
        fImpl->remoteAddress = RemoteGet<TelnetWire::GetRemoteAddress>(*this);
    }
    return fImpl->remoteAddress;
}

void TelnetClient::RemotePortSet(int port)
{
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*fImpl->port.ServerGet(), port);
    RemoteSet<TelnetWire::SetRemotePort>(*this, port);
    fImpl->remotePort = port;
}

int TelnetClient::RemotePortGet() const
{
    if (!fImpl->remotePort) {
        fImpl->remotePort = RemoteGet<TelnetWire::GetRemotePort>(*this);
    }
    return *fImpl->remotePort;
}

void TelnetClient::LocalPortSet(int port)
{
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*fImpl->port.ServerGet(), port);
    RemoteSet<TelnetWire::SetLocalPort>(*this, port);
    fImpl->localPort = port;
}

int TelnetClient::LocalPortGet() const
{
    if (!fImpl->localPort) {
        fImpl->localPort = RemoteGet<TelnetWire::GetLocalPort>(*this);
    }
    return *fImpl->localPort;
}

void TelnetClient::Open() { getClient().send<TelnetWire::Open>(getRemoteId()); }

void TelnetClient::Send(const std::string& text) { RemoteSet<TelnetWire::Send>(*this, text); }

std::string TelnetClient::Receive() const { return getClient().send<TelnetWire::Receive>(getRemoteId()); }

void TelnetClient::Close() { getClient().send_no_return<TelnetWire::Close>(getRemoteId()); }

TCPConnectionState TelnetClient::ConnectionStateGet() const
{
    return static_cast<TCPConnectionState>(RemoteGet<TelnetWire::GetConnectionState>(*this));
}

long long TelnetClient::RxBytesGet() const { return fImpl->byteCounters.get<TelnetWire::RxBytes>(); }

long long TelnetClient::TxBytesGet() const { return fImpl->byteCounters.get<TelnetWire::TxBytes>(); }

} // namespace API
