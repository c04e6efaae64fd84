#pragma once

// The framed connection of one RPC client: name resolution, connecting within a
// time limit, the outgoing queue, the read loop that matches replies to requests
// by message id, and failure and closing.
//
// Threads: Create runs on the caller's thread and drives the event loop itself
// until connected. Afterwards every member, send and close included, runs on the
// one thread that runs the event loop (the input/output thread); other threads
// reach the connection only by posting to that loop. failed() alone may be read
// from any thread.
//
// Lifetime: always held by std::shared_ptr; every pending asynchronous operation
// holds one, so the object lives until the last of them completed or was
// destroyed with the event loop. Destroying it closes the socket and drops both
// callback maps without calling the callbacks.
//
// Peer input is bounded by the framing layer (header checks, frame size) and the
// decompression cap (rpc/MessageFraming.h, rpc/WireLimits.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "rpc/Expected.h"
#include "rpc/MessageFraming.h"

namespace Korbalux::RPC::MessageProtocol {

class MessageClient : public std::enable_shared_from_this<MessageClient> {
public:
    // Receives the uncompressed reply payload, or the error that ended the wait.
    // Runs on the input/output thread and must not wait.
    using ReplyCallback = std::function<void(Expected<std::string>)>;

    // The connection could not be made or was lost. Not an RPC exception: it
    // never travels over the wire and carries only the connection's address and,
    // when known, what ended it.
    class ConnectionError : public virtual std::exception {
    public:
        ConnectionError(std::string host, int port, std::string reason = {})
            : host(std::move(host)), port(port), reason(std::move(reason))
        {
        }
        const char* what() const noexcept override { return "ConnectionError"; }

        std::string host;
        int port;
        std::string reason;
    };

    // Refused, unreachable, or not connected within the time limit.
    class ConnectionTimeout : public ConnectionError {
    public:
        using ConnectionError::ConnectionError;
        const char* what() const noexcept override { return "ConnectionTimeout"; }
    };

    // Resolves `host` (no time limit; an empty name means the local host) and
    // connects within `limit` (whole seconds), running `loop` on the calling
    // thread. On return the first header read is pending in `loop`.
    // Throws ConnectionTimeout when refused, unreachable or too slow, and
    // ConnectionError for every other failure (an unresolvable name among them,
    // and a name holding a NUL character, which the resolver would cut short).
    static std::shared_ptr<MessageClient> Create(boost::asio::io_context& loop, const std::string& host,
                                                 std::uint16_t port, int seconds);

    ~MessageClient();
    MessageClient(const MessageClient&) = delete;
    MessageClient& operator=(const MessageClient&) = delete;

    // Frames `payload`, registers `callback` under the new message id (kept after
    // each reply when `persistent`, otherwise removed by the first reply or the
    // connection failure) and queues the frame; returns the id.
    // Throws ConnectionError when the connection is closed or failed (nothing is
    // registered), and std::runtime_error "Message is too long: <n>".
    std::uint32_t send(std::string payload, ReplyCallback callback, bool persistent);

    void removePersistentCallback(std::uint32_t id);

    // Shuts the socket down and closes it; pending one-shot callbacks are left to
    // the read that the close aborts. Frames still queued are dropped. Never throws.
    void close() noexcept;

    // Ends the connection without losing what was already sent: refuses new
    // sends at once, writes every queued frame, half-closes the socket, then
    // closes it when every pending one-shot request has its reply or the peer
    // ended the connection, and calls `closed` (once). A server that finds the
    // socket closed while its unread replies are still queued here would see
    // the connection reset, and could lose requests not yet read; hence the
    // wait for the replies. The caller bounds the wait (the requests of a
    // stalled peer are failed with the loop). Never throws.
    void closeAfterQueued(std::function<void()> closed) noexcept;

    // Ends the connection because its owner's time limit ran out: closes it and
    // fails every pending one-shot callback with ConnectionTimeout (a lost
    // connection fails them with ConnectionError). Never throws.
    void expire() noexcept;

    // True once the connection failed or was closed: set on the input/output
    // thread, read by callers to fail fast before posting anything.
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    // What ended a failed connection when the server sent what cannot be read
    // ("connection lost: the server sent a frame with an invalid header");
    // empty otherwise (a connection closed or reset, or not failed). Any thread.
    std::string failureReason() const;

    const std::string& host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }

private:
    // One read takes whatever has arrived up to this size: pipelined replies
    // then cost one system call for many frames.
    static constexpr std::size_t kInboxBytes = 64 * 1024;

    explicit MessageClient(boost::asio::io_context& loop);

    void connect(const std::string& host, std::uint16_t port, std::chrono::seconds limit);
    void readMore();
    void handle_read(const boost::system::error_code& error, std::size_t bytes);
    void readFrames();
    void readBody();
    void handle_read_body(const boost::system::error_code& error);
    bool completeFrame();
    void deliver(std::uint32_t id, std::string payload);
    void do_write(Message frame);
    void writeFront();
    void handle_write(const boost::system::error_code& error);
    // Fails the connection; `reason` says what the server sent (empty: a plain
    // loss, which the address alone reports).
    void handle_error(const std::string& reason);
    // Moves a closeAfterQueued on as far as the queue and the replies allow.
    void continueDrain() noexcept;
    // Closes, then hands every pending one-shot callback an E of this connection.
    template <typename E>
    void failPending() noexcept;

    boost::asio::io_context& loop_;
    std::string host_;
    std::uint16_t port_ = 0;
    // Bytes read from the socket and not yet taken into a frame: [inboxBegin_, inboxEnd_).
    std::vector<char> inbox_ = std::vector<char>(kInboxBytes);
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;
    // The frame being assembled.
    Message received_;
    std::deque<Message> outgoing_;
    // How many frames at the front of outgoing_ the write in flight covers.
    std::size_t writing_ = 0;
    std::map<std::uint32_t, ReplyCallback> pending_;
    std::map<std::uint32_t, ReplyCallback> persistent_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer connectTimer_;
    std::atomic<bool> failed_{false};
    // Set once, by the first failure the peer caused.
    mutable std::mutex failureMutex_;
    std::string failureReason_;
    // Set by closeAfterQueued; `drained_` runs when the socket is closed.
    bool draining_ = false;
    bool sendShut_ = false;
    bool drainFinished_ = false;
    std::function<void()> drained_;
};

} // namespace Korbalux::RPC::MessageProtocol
