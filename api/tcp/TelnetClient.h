#pragma once

// A telnet client of a port, as BurstmillPort.ProtocolTelnetClientAdd makes it:
// the traffic server opens a TCP connection from the port's own address to a
// remote telnet server (Open), sends the text the script hands over (Send) and
// keeps what comes back until the script collects it (Receive).
//
// A thin mirror of one telnet client on the server: every operation is one
// command on the port's connection; only the remote address, the two TCP port
// numbers (once known) and the byte counters (as of the last Refresh) are kept
// here.
//
// The session itself (open, closed, its data) lives on the server: Open
// starts a connection (nothing when one is open) and returns once it has
// started; Send queues text, also during the handshake; Receive returns what
// arrived since the last Receive; Close ends and resets the session, so that
// a new one can be opened. The server refuses, as the connection translates
// it, to change a setting while a session is open, to open without a remote
// address, and to send or receive without a session.
//
// Owned by its port (BurstmillPort::ProtocolTelnetClientAdd / Remove); Finalize
// sends "Telnet.Client.Destroy", not awaited, and no "Telnet.Client.Close".
// Text is never logged.
//
// Errors: each method raises the server's refusal as the connection translates
// it, and what it says besides.
// Threads: one caller at a time (the Python module's library lock); Send lets
// other callers in while it waits for the server's room.

#include <cstddef>
#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/tcp/TCPConnectionState.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;

class TelnetClient : public AbstractObject,
                     public Korbalux::RPC::ClientObject<TelnetClient>,
                     public proxy::Proxiable<TelnetClient> {
public:
    // The bytes of one "Telnet.Client.Send".
    static constexpr std::size_t kSendPieceBytes = 64 * 1024;
    // How long Send waits for the server's room for its next piece (5 s).
    static constexpr long long kSendRoomWaitNs = 5'000'000'000;

    // Reads the port's layer 3 first (Layer3NotSet, a ConfigError, without
    // one: nothing is created on the server), then sends
    // "Telnet.Client.Create" and waits; its failure propagates and nothing
    // exists on either side.
    explicit TelnetClient(BurstmillPort& port);
    ~TelnetClient() override;

    bool Initialize() override;
    // "RemoteAddress", "RemotePort", "LocalPort", "RxBytes", "TxBytes"; asks
    // for the values not known yet.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Telnet.Client.Destroy", not awaited.
    bool Finalize() override;
    // Reads the byte counters ("Telnet.Client.GetByteCounters").
    void RefreshImpl() override;

    // The port the client was created on; no request.
    BurstmillPort& PortGet() const;

    // A literal address of the port's layer-3 family: anything else (the
    // other family, a host name, an empty text) raises BadIPv4Address or
    // BadIPv6Address (ConfigError) carrying the text, and nothing is sent.
    void RemoteAddressSet(const std::string& address);
    // Asked of the server until a non-empty address is known.
    std::string RemoteAddressGet() const;
    // TCP ports, 1 and up (below 1: InvalidConfig carrying the value, nothing
    // sent); the server refuses what it cannot use. The remote port is 23 and
    // the local one a free port of the traffic port until set; each is asked
    // of the server once.
    void RemotePortSet(int port);
    int RemotePortGet() const;
    void LocalPortSet(int port);
    int LocalPortGet() const;

    // Starts the connection to the remote address and port; awaited.
    void Open();
    // Queues `text` (raw bytes) for the remote server, in pieces of 64 KiB
    // (65536 bytes): each is sent once the server has room for it (what came
    // back and was not received yet is bounded on the server, so a long text
    // to an echoing server needs Receive calls meanwhile). While it waits for
    // room, other threads' calls run (a Receive among them), and Ctrl-C ends
    // the wait; the texts of two threads' Sends may then interleave by piece.
    // Raises ResponseTimeout naming the bytes sent when the server has no
    // room for 5 seconds, TCPConnectionAborted when another thread
    // removed the client meanwhile, and the server's refusal; the pieces sent
    // before stay sent.
    void Send(const std::string& text);
    // What arrived since the last Receive (raw bytes, possibly empty); never
    // waits for more.
    std::string Receive() const;
    // Ends the session: sends the close without waiting for the server's
    // answer, and reports no error of the server or the connection.
    void Close();
    // The session's TCP state as the server numbers it: 1 CLOSED, 2 LISTEN,
    // 3 SYN_RECEIVED, 4 SYN_SENT, 5 ESTABLISHED, 6 FIN_WAIT_1, 7 FIN_WAIT_2,
    // 8 CLOSING, 9 CLOSE_WAIT, 10 LAST_ACK, 11 TIME_WAIT; passed on unchanged,
    // also a number outside that range.
    TCPConnectionState ConnectionStateGet() const;

    // Bytes the session received and sent, as of the last Refresh (0 before);
    // no request.
    long long RxBytesGet() const;
    long long TxBytesGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
