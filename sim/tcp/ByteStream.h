#pragma once

// One TCP connection of a simulated port, as a real stream of bytes: what the
// TCP socket objects and the telnet clients of a port carry. Its far end is
// either a service the simulator plays itself (the echo and telnet services
// of a port, sim/tcp/TcpServices.h, or a listener's, sim/tcp/TcpListener.h)
// or a real endpoint on the loopback interface that the configuration maps an
// address to.
//
// Bytes are never dropped: what the far end sends waits in the receive buffer
// until a receive takes it, and a send is answered only once its bytes are
// taken (a service was handed all of them). Both are bounded by kBufferedBytesLimit: past it the stream stops
// reading from a loopback endpoint and stops handing a service more, and a
// send's answer waits until the far end (or, for a service, the reader) made
// room, which is how a fast sender is slowed down to the pace of the slower
// side. A service is handed at most kServiceSliceBytes per turn of the
// server's loop, so that one large send does not hold up other connections.
//
// A connection that fails (refused, reset) still hands over what the far end
// sent before: receives take those bytes first, and fail only once no more can
// come. A far end that closed its connection (not only its sending direction)
// resets it when more bytes reach it, as a real one does; reset() makes the far
// end reset it at any time.
//
// Ending it, as a real stack does: close() (the application's close) delivers
// what is still queued, then ends the stream in order; abort() resets it
// unless this side shut its sending direction first, then it delivers and ends
// as a close does; abandon() (its owner went without closing it, with its port
// or its client's connection) resets it. A close towards a loopback endpoint
// goes on after the owner went and lets go of it: once the endpoint has taken
// every byte and the end of the stream, the connection is closed; an endpoint
// that takes nothing for kCloseStallLimit gets a reset instead, never the end
// of a stream it did not get whole. What the endpoint sends meanwhile is read
// and dropped: nobody is left to take it.
//
// Answers are the requests' deferred answers (sim/CommandTable.h); nothing
// here blocks the simulator's loop.
//
// Threads: the server's loop thread only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/CommandTable.h"

namespace sim {

class ByteStream;

// A far end the simulator plays: it is told what arrives and answers through
// the stream (deliver, finish).
class TcpService {
public:
    virtual ~TcpService() = default;
    // Called once, when the connection is made.
    virtual void opened(ByteStream&) {}
    // The next bytes from the near end, in order, in pieces of any size.
    virtual void received(ByteStream& stream, std::string_view bytes) = 0;
    // The near end shut its sending direction.
    virtual void ended(ByteStream& stream) = 0;
};

// The TCP states a stream reports, with the servers' numbers.
enum class TcpState : std::int32_t {
    Closed = 1,
    SynSent = 4,
    Established = 5,
    FinWait2 = 7,
    CloseWait = 9,
    TimeWait = 11,
};

class ByteStream : public std::enable_shared_from_this<ByteStream> {
public:
    using Answer = CommandContext::Answer;

    // Bytes waiting in either direction before the stream pushes back.
    static constexpr std::size_t kBufferedBytesLimit = 4u << 20;
    // The most one receive answers with: it takes all that waits up to this,
    // as a client asks for the next only once it wrote out the last. Its reply
    // travels uncompressed: the bytes of a connection mostly do not compress,
    // and finding that out costs zlib far more than the extra bytes cost the
    // client's connection.
    static constexpr std::size_t kReceiveChunkBytes = 1u << 20;
    // The most a service is handed in one turn of the server's loop.
    static constexpr std::size_t kServiceSliceBytes = 256 * 1024;
    // How long a closed connection waits for a loopback endpoint that takes
    // none of what is left before it resets the connection (a real stack
    // gives up on a peer that does not read after about as long).
    static constexpr std::chrono::seconds kCloseStallLimit{60};

    static std::shared_ptr<ByteStream> Make() { return std::shared_ptr<ByteStream>(new ByteStream()); }
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Connected at once to a service; `loop` runs what a large send leaves for
    // later turns.
    void openService(boost::asio::io_context& loop, std::unique_ptr<TcpService> service);
    // Connects to a loopback endpoint; `opened` is answered once the
    // connection is made, or failed with TCPConnectionRefused.
    void openLoopback(boost::asio::io_context& loop, const boost::asio::ip::tcp::endpoint& endpoint,
                      std::optional<Answer> opened);

    // Queues `bytes` towards the far end (also while connecting); `taken` is
    // answered once there is room again, at once mostly. A stream that failed
    // raises its failure (so does a far end that closed: it resets the
    // connection); one never opened or shut raises SessionUnavailable. A
    // failure meanwhile fails `taken`.
    void send(std::string bytes, std::optional<Answer> taken);
    // Answers with the next bytes (at most kReceiveChunkBytes), or an empty
    // text once the far end finished, or the stream's failure once no more
    // bytes can come; waits until one of those is there.
    void receive(Answer answer);
    // Everything received and not yet taken; never waits.
    std::string takeAll();
    // Ends the sending direction once the queued bytes left.
    void shutdown();
    // The far end resets the connection: receives take what it sent before,
    // then fail with TCPConnectionResetByPeer, as sends do; a loopback
    // endpoint's connection is closed with a reset. Nothing once it failed.
    void reset();
    // Fails every waiting answer with `error`, then ends the connection: after
    // a shutdown as close() does, else a loopback endpoint's with a reset.
    // Nothing once it was ended.
    void abort(std::exception_ptr error);
    // The application's close: waiting sends are answered (their bytes are
    // queued and go out with the rest), waiting receives get the end of the
    // stream. A loopback endpoint's connection then gets what is still queued
    // and the end of the stream in order (see the top of this file). Nothing
    // once it was ended.
    void close();
    // The owner went without closing the connection: as abort() with
    // TCPConnectionAborted, but a loopback endpoint's connection is reset even
    // after a shutdown. Nothing once it was ended: a close goes on.
    void abandon();
    // Shortens kCloseStallLimit (tests).
    void setCloseStallLimit(std::chrono::nanoseconds limit) { closeStallLimit_ = limit; }

    TcpState state() const;
    bool isOpen() const { return phase_ == Phase::Connecting || phase_ == Phase::Open; }
    bool everOpened() const { return phase_ != Phase::Idle; }
    // Why the connection failed (refused, reset); empty while it did not.
    std::exception_ptr failure() const { return failure_; }
    long long receivedBytes() const { return received_; }
    long long sentBytes() const { return sent_; }

    // ---- For services ------------------------------------------------------
    // Bytes from the far end, and its end of the stream.
    void deliver(std::string_view bytes);
    void finish();
    // The far end closes its connection: its stream ends, and bytes that reach
    // it from now on make it reset the connection.
    void finishAndClose();
    // The far end closes its connection with bytes it was handed left unread:
    // it resets the connection once the service returns (what it delivered
    // before is still handed over).
    void closeUnread();

private:
    enum class Phase { Idle, Connecting, Open, Closed };

    ByteStream() = default;

    void serveReceivers();
    void releaseSends();
    // Whether a send whose bytes end at `end` (of what a service is handed,
    // 0 towards a loopback endpoint) can be answered: they were handed over,
    // and what waits for the reader or the endpoint is below the bound.
    bool hasRoomAfter(std::uint64_t end) const;
    std::size_t waitingBytes() const { return rx_.size() - rxStart_; }
    // Whether bytes the far end sent may still arrive from a loopback endpoint.
    bool mayReadMore() const;
    void fail(std::exception_ptr error);
    void feedService();
    void readLoopback();
    void writeLoopback();
    // The near end is done with the connection: answers whatever waits on it
    // and drops what nobody will take.
    void endLocally();
    // Closes the loopback endpoint's connection, with a reset if `reset`.
    void closeSocket(bool reset);
    // A close towards a loopback endpoint: what is queued, then the end of the
    // stream, go on without the owner (see the top of this file).
    void startLinger();
    void armLingerTimer();
    void lingerTick();
    void finishLinger(bool reset);
    // Bytes the endpoint has not acknowledged yet: queued here and in the
    // system's send buffer (the end of the stream counts one).
    std::uint64_t undeliveredBytes();

    Phase phase_ = Phase::Idle;
    boost::asio::io_context* loop_ = nullptr;
    std::unique_ptr<TcpService> service_;
    // Sent to the service and not handed to it yet, from inboundStart_ on.
    std::deque<std::string> inbound_;
    std::size_t inboundStart_ = 0;
    std::size_t inboundBytes_ = 0;
    // Bytes sent to the service over the stream's life, and of those handed to it.
    std::uint64_t inboundQueued_ = 0;
    std::uint64_t inboundTaken_ = 0;
    bool feeding_ = false;
    bool feedPosted_ = false;
    bool serviceToldEnd_ = false;
    bool farClosed_ = false;
    bool closedUnread_ = false;
    std::optional<boost::asio::ip::tcp::socket> socket_;
    std::optional<Answer> opening_;

    // Received and not yet taken, from rxStart_ on.
    std::string rx_;
    std::size_t rxStart_ = 0;
    bool farFinished_ = false;
    // Nothing more comes from a loopback endpoint (its end, an error, a reset).
    bool readEnded_ = false;
    bool nearShut_ = false;
    std::exception_ptr failure_;
    std::deque<Answer> receivers_;
    struct BlockedSend {
        Answer answer;
        std::uint64_t end;
    };
    std::deque<BlockedSend> blockedSends_;

    // Towards a loopback endpoint.
    std::deque<std::string> outgoing_;
    std::size_t outgoingBytes_ = 0;
    bool writing_ = false;
    bool reading_ = false;
    bool connected_ = false;
    bool shutdownPending_ = false;
    bool finSent_ = false;
    // The endpoint's direction ended (its end of stream, a reset, an error).
    bool endpointEnded_ = false;
    // Closed, with bytes or the end of the stream still on their way.
    bool lingering_ = false;
    std::optional<boost::asio::steady_timer> lingerTimer_;
    std::uint64_t lingerUndelivered_ = 0;
    std::chrono::steady_clock::time_point lingerProgressAt_;
    std::chrono::nanoseconds closeStallLimit_ = kCloseStallLimit;
    std::array<char, 65536> readBuffer_{};

    long long received_ = 0;
    long long sent_ = 0;
};

} // namespace sim
