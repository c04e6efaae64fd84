#pragma once

// The working half of a started TCPTunnel (api/tcp/TCPTunnel.h), kept out of
// the published surface: the listener with its thread and event loop
// (TCPTunnelServer), and one relayed connection per accepted local connection
// (TCPTunnelSession, in the source file).
//
// A relayed connection makes a TCP socket object on the port's server
// ("TCP.Socket.Create", then "SetRemotePort", "SetRemoteAddress", "Open") and
// then moves bytes: what the local application writes goes out as
// "TCP.Socket.Send" (in pieces that travel uncompressed), what the remote
// endpoint sends comes back as the replies of "TCP.Socket.Receive", one
// outstanding at a time, the next asked once the bytes of the previous one were
// written to the local application. Every request is sent without blocking the
// tunnel's thread; their replies are polled on it, often while replies come,
// less often (down to every kMaxPollInterval) while none do.
//
// No byte is lost silently. The end of either stream travels as such: a local
// half-close as "TCP.Socket.Shutdown", the remote's (an empty receive) as a
// shutdown of the local sending side, after every byte. A local connection that
// ends otherwise (the local application reset it) destroys the server socket,
// so that the remote side sees a reset, not the end of a complete stream.
// Anything else ends the local connection with a reset, never an end of stream,
// so that a broken transfer cannot look complete: a "TCP.Socket.Receive" that
// fails (the remote side reset the connection, the server connection was lost),
// a "TCP.Socket.Send" or "Shutdown" the server refuses, a failed set-up, the
// tunnel stopping, and a request the server leaves unanswered for the
// connection's time limit (a set-up step, a send or shutdown, the socket's
// destroy; never a receive, which waits for the remote side). The remote side's bytes that came before reach the local
// application first; after a refused send the server is asked for the rest of
// them (the answer of a remote side that answered and closed while the local
// side was still sending) until the remote stream ends, or the server hands
// over nothing more for a second. Local reads pause while kSendWindowBytes of
// sent bytes wait for the server's answer. Unless the tunnel stops or the
// server leaves it unanswered for the time limit (the local side is reset
// then, and the socket forgotten), a local connection ends only once the
// server answered the destroy of its socket, so that whoever sees it end
// finds the server socket gone.
//
// Nothing here logs a payload byte: a failed connection logs its remote
// address and port and the reason only.
//
// Threads: constructed and destroyed on the interpreter's thread; everything
// else runs on the server's own thread. The destructor stops the event loop,
// joins the thread and then, with the thread gone, closes the listener and
// every local connection and destroys every server socket, without waiting for
// any reply.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace API {

class BurstmillPort;

struct TCPTunnelSettings {
    std::string localAddress;
    int localPort = 0;
    std::string remoteAddress;
    int remotePort = 0;
    int sessionLimit = 0;
};

class TCPTunnelServer {
public:
    static constexpr std::size_t kSendWindowBytes = 8u << 20;
    static constexpr std::chrono::microseconds kMinPollInterval{5};
    static constexpr std::chrono::microseconds kMaxPollInterval{20000};
    // A failed accept is tried again after this long.
    static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

    // Opens the listener (address reuse on, backlog 128) and starts the thread.
    // Throws PrivateExceptions::SystemError "<step>: <reason>" when the
    // listener cannot be opened and TechnicalError when the thread cannot be
    // started; nothing is left running then. `port` must outlive the server.
    TCPTunnelServer(BurstmillPort& port, TCPTunnelSettings settings);
    ~TCPTunnelServer();
    TCPTunnelServer(const TCPTunnelServer&) = delete;
    TCPTunnelServer& operator=(const TCPTunnelServer&) = delete;

    // False once the thread ended on an error: nothing is accepted any more.
    bool running() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace API
