/*
 * Turns calls on a port's telnet client into commands on the port's RPC connection, each carrying
 * the id the server returned at creation. Setters ask the server first and only then remember the
 * value in Impl, from which getters answer later without a request. Send cuts its text into pieces
 * and waits for each answer through AwaitTaken while other callers run, so it checks after each
 * wait that the client still exists. Finalize drops Impl, so nothing that reads it may run
 * afterwards.
 */
#include "api/tcp/TelnetClient.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/Logger.h"
#include "communication/RangedValue.h"
#include "communication/commands/Telnet.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Client.h"
#include "rpc/ReplyWait.h"

namespace API {

namespace {

namespace TelnetWire = Korbalux::Communication::Telnet::Client;

// Whether the port's layer 3 is IPv4; Layer3NotSet without one.
bool PortIsIPv4(BurstmillPort& port) { return port.Layer3IPv4Get() != nullptr; }

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<TelnetWire::Create>(port.getRemoteId());
}

using Clock = std::chrono::steady_clock;

enum class PieceWait { Taken, TimedOut, ClientGone };

// Waits for a piece's answer until `deadline`, or until another caller removed
// the client (its answer may then never come). Throws WaitInterrupted when the
// interruption check ends the wait.
PieceWait AwaitTaken(const Korbalux::RPC::Future<void>& taken, Clock::time_point deadline,
                     const proxy::Proxy<TelnetClient>& client)
{
    // Waiting in slices lets a removal or an interruption be noticed although no answer comes.
    // With 30 ms left and a longer slice the wait is 30 ms; past the deadline it is zero, not
    // negative.
    const auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (taken.wait_for(std::min<Clock::duration>(slice, std::max(deadline - now, Clock::duration::zero())))) {
            return PieceWait::Taken;
        }
        // The answer was looked at first, so a piece already answered counts as taken even when an
        // interruption is pending or the client is gone; Send tests for a removal again itself.
        if (client.TryGet() == nullptr) {
            return PieceWait::ClientGone;
        }
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
        if (Clock::now() >= deadline) {
            return PieceWait::TimedOut;
        }
    }
}

std::string SentSoFar(std::size_t sent, std::size_t total)
{
    return std::to_string(sent) + " of " + std::to_string(total) + " bytes sent";
}

} // namespace

// What the client remembers between requests. An empty address or an unset port means not known
// yet, and makes the next getter ask the server.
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
    // The server object exists by now, and a constructor that throws leaves no object on which
    // Finalize could be called, so the Destroy has to be sent from here.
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
    // Built once, at the first call, and shared by all clients: it holds getters, not values.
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

// A request that throws leaves the former counters in place, as the assignment comes after it.
void TelnetClient::RefreshImpl() { fImpl->byteCounters = RemoteGet<TelnetWire::GetByteCounters>(*this); }

BurstmillPort& TelnetClient::PortGet() const { return fImpl->port; }

void TelnetClient::RemoteAddressSet(const std::string& address)
{
    // The text shows escaped: a zero byte would end the error's message.
    if (fImpl->ipv4 && !Korbalux::IPv4Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPv4Address(Korbalux::Logging::EscapeForLog(address));
    }
    if (!fImpl->ipv4 && !Korbalux::IPv6Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPv6Address(Korbalux::Logging::EscapeForLog(address));
    }
    // If the server refuses, the throw skips the next line and the remembered address stays as it
    // was.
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
    // The upper bound is the largest int, so only values below 1 fail here: 0 is refused locally,
    // while 70000 goes on to the server.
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

void TelnetClient::Send(const std::string& text)
{
    // Nothing of this object is touched once other callers were let in, until
    // it is known to exist still: one of them may have removed it (or its port,
    // or its server, the connection with it).
    Korbalux::RPC::Client& client = getClient();
    const Korbalux::RPC::RemoteId id = getRemoteId();
    const proxy::Proxy<TelnetClient> self(this);
    std::size_t sent = 0;
    // A text of 150000 bytes goes out as 65536, 65536 and 18928. The loop tests at its end so that
    // an empty text still sends one empty piece and can meet the server's refusal.
    do {
        const std::size_t piece = std::min(kSendPieceBytes, text.size() - sent);
        Korbalux::RPC::Future<void> taken = client.do_send_async<TelnetWire::Send>({id, text.substr(sent, piece)});
        PieceWait wait = PieceWait::Taken;
        {
            Korbalux::RPC::OtherCallersIn others;
            wait = AwaitTaken(taken, Clock::now() + std::chrono::nanoseconds(kSendRoomWaitNs), self);
            others.retake();
        }
        // The proxy is asked again after retake(), because the client can be removed between the
        // piece's answer and this caller's turn.
        if (wait == PieceWait::ClientGone || self.TryGet() == nullptr) {
            throw TCPConnectionAborted("the telnet client was removed during Send, " + SentSoFar(sent, text.size()));
        }
        if (wait == PieceWait::TimedOut) {
            // The unanswered piece counts as sent, since its request went out: a timeout on the
            // second piece of 150000 bytes reports 131072, where a removal at that point reports
            // 65536.
            throw ResponseTimeout("Telnet.Client.Send: the server had no room for more within " +
                                  std::to_string(kSendRoomWaitNs / 1000000000) + " s, " +
                                  SentSoFar(sent + piece, text.size()) + " (Receive takes what came back)");
        }
        // The answer is there already, so this does not wait; it raises the refusal if that is
        // what came.
        taken.get();
        sent += piece;
    } while (sent < text.size());
}

std::string TelnetClient::Receive() const { return getClient().send<TelnetWire::Receive>(getRemoteId()); }

void TelnetClient::Close() { getClient().send_no_return<TelnetWire::Close>(getRemoteId()); }

TCPConnectionState TelnetClient::ConnectionStateGet() const
{
    return static_cast<TCPConnectionState>(RemoteGet<TelnetWire::GetConnectionState>(*this));
}

long long TelnetClient::RxBytesGet() const { return fImpl->byteCounters.get<TelnetWire::RxBytes>(); }

long long TelnetClient::TxBytesGet() const { return fImpl->byteCounters.get<TelnetWire::TxBytes>(); }

} // namespace API
