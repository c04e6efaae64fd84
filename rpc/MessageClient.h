#pragma once

// The framed connection of one RPC client: name resolution, connecting within a
// time limit, the outgoing queue, the read loop that matches replies to requests
// by message id, and failure and closing.
//
// Threads: Create runs on the caller's thread and drives the event loop itself
// until connected. Afterwards every member, send and close included, runs on the
// one thread that runs the event loop (the input/output thread); other threads
// reach the connection only by posting to that loop, except for the members
// marked "any thread" (failed, failureReason, callOnThisThread, evictCaller).
//
// Who touches the socket: its write side and its read side each have one holder
// at a time, the input/output thread, a calling thread, or nobody (handed over
// under socketMutex_). While a caller holds a side it uses the descriptor
// directly and the event loop leaves it alone; the loop holds the read side
// only while a one-shot request or a persistent callback waits for frames, and
// an idle connection's descriptor is not even watched by the loop, so that a
// reply a caller reads itself does not wake the input/output thread. Whoever
// holds the read side owns the inbox and the frame being assembled and reads
// every frame that arrives: frames for the other side's requests are handed
// to the input/output thread, so no reply is read twice or lost. The socket
// is closed only once no caller holds a side (a close meanwhile shuts it down,
// which ends the caller's wait, and is completed when the caller leaves).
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
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "rpc/DestroyTally.h"
#include "rpc/Expected.h"
#include "rpc/MessageFraming.h"
#include "rpc/SpinWindow.h"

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

    // Resolves `host` (an empty name means the local host) and connects, both
    // within `limit` (whole seconds) counted from the call, running `loop` on
    // the calling thread. On return the first header read is pending in `loop`.
    // Throws ConnectionTimeout when refused, unreachable or too slow (a name
    // still being resolved when the limit runs out among them), ConnectionError
    // for every other failure (an unresolvable name among them, and a name
    // holding a NUL character, which the resolver would cut short), and
    // WaitInterrupted (rpc/ReplyWait.h) when the interruption check ends the
    // wait.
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

    // Any thread. When nothing else is in flight on the connection (no request
    // queued or unanswered, no persistent callback, no other caller doing the
    // same) and `payload` is short (at most 64 KiB), writes its frame and reads its reply on the calling
    // thread: first looks that do not wait, for the length of `spin`, then a
    // blocking wait in slices that the interruption check serves
    // (rpc/ReplyWait.h). Frames for other requests that arrive meanwhile go to
    // the input/output thread, which takes the reading over for anything
    // still unanswered when this call has its reply. Returns nullopt, with
    // nothing sent and `payload` untouched, when the connection is busy or
    // failed (send() is the way then);
    // otherwise the uncompressed reply payload or the error that ended the
    // wait: ConnectionError (lost, or the server sent what cannot be read,
    // with failureReason()) or ConnectionTimeout (expire()). Throws
    // std::runtime_error "Message is too long: <n>" (nothing sent), and
    // WaitInterrupted: the request then stays pending on the input/output
    // thread like any other, and its reply is dropped when it comes. A
    // request that destroys an object counts in `destroyed` (when given:
    // rpc/DestroyTally.h) as sent once it has the socket, and its reply once
    // it comes, whoever reads it.
    std::optional<Expected<std::string>> callOnThisThread(std::string& payload, SpinWindow& spin,
                                                          std::shared_ptr<DestroyOutcomes> destroyed = nullptr);

    // Any thread but the input/output thread, before its loop is stopped for
    // good: ends a call that callOnThisThread is still waiting in (it fails
    // with ConnectionError) and returns once that caller no longer touches the
    // connection. Never throws.
    void evictCaller() noexcept;

    // Shuts the socket down and closes it; pending one-shot callbacks are left to
    // the read that the close aborts. Frames still queued are dropped. Never throws.
    void close() noexcept;

    // Ends the connection without losing what was already sent: refuses new
    // sends at once, writes every queued frame, half-closes the socket, then
    // closes it when every pending one-shot request has its reply or the peer
    // ended the connection, and calls `closed` (once). Calls `written` (once)
    // as soon as every queued frame has been written (or the socket closed
    // first). A server that finds the socket closed while its unread replies
    // are still queued here would see the connection reset, and could lose
    // requests not yet read; hence the wait for the replies. The caller bounds
    // the wait (the requests of a stalled peer are failed with the loop).
    // Never throws.
    void closeAfterQueued(std::function<void()> written, std::function<void()> closed) noexcept;

    // Ends the connection because its owner's time limit ran out: closes it and
    // fails every pending one-shot callback with ConnectionTimeout (a lost
    // connection fails them with ConnectionError). Never throws.
    void expire() noexcept;

    // True once the connection failed or was closed: set on the input/output
    // thread (or by a caller that found it lost), read by callers to fail fast
    // before posting anything.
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

    // Who holds one side of the socket (see the class comment).
    enum class Holder { Nobody, Loop, Caller };

    // What a caller-owned read made of the bytes so far.
    enum class ReadStep { Reply, NeedMore, Failed };

    // How far the next frame in the inbox goes (startFrame).
    enum class FrameStart { NoHeader, BadHeader, PartOfBody, Whole };
    static constexpr const char* kInvalidHeaderReason =
        "connection lost: the server sent a frame with an invalid header";

    explicit MessageClient(boost::asio::io_context& loop);

    void connect(const std::string& host, std::uint16_t port, std::chrono::seconds limit);
    // The loop's side of the hand-over. The socket is watched by the event
    // loop (attached) only while the loop holds a side.
    void attach();
    void detachIfIdle();
    bool open() const noexcept { return descriptor_ >= 0; }
    // Starts reading unless the loop reads already or a caller holds the read
    // side (which hands it over when it leaves).
    void wantRead();
    // Stops reading when nothing waits for a frame; true when it stopped.
    bool releaseReadIfIdle();
    // Continues what the caller handed over.
    void resumeReading();
    void resumeWriting();
    void readMore();
    void handle_read(const boost::system::error_code& error, std::size_t bytes);
    void readFrames();
    // Takes the header of the next frame in the inbox into received_ and as
    // much of its body as the inbox holds: the loop and a caller read frames
    // alike. PartOfBody leaves midBody_ set; NoHeader takes nothing.
    FrameStart startFrame();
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
    // Closes the descriptor for good; no caller holds a side.
    void closeDescriptor(bool alreadyShut) noexcept;
    // On the loop once a caller left: completes a deferred close and a drain.
    void callerLeft() noexcept;
    // The frame in received_ is complete: its payload, decompressed; false
    // with `failure` saying what the server sent when it cannot be.
    bool unpackFrame(std::string& payload, std::string& failure);
    void recycleFrameBuffer();

    // The caller's side (rpc/MessageClientCaller.cpp).
    bool takeSocket();
    // Writes what the socket takes now; the rest goes to the loop. False when
    // the connection is lost.
    bool writeOrHandOver(std::string frame);
    // Gives the write side back, with the unwritten `rest` of the caller's
    // frame for the loop to write before its own queue.
    void handBackWrite(std::string rest);
    // Fails the connection as the loop does for what the caller read.
    void failFromCaller(const std::string& reason);
    // Looks for the reply to request `id`, written at `sent`, on this thread
    // while `spin` allows: after the quiet stretch the usual reply delay
    // suggests (none while `sharedCore`, which yields before each look instead),
    // one read per look. Learns the usual delay from a reply it finds.
    ReadStep spinForReply(std::uint32_t id, std::chrono::steady_clock::time_point sent, SpinWindow& spin,
                          bool sharedCore, std::string& reply, std::string& failure);
    // Sleeps until the socket has bytes, in slices that ask the interruption
    // check, until the reply to request `id` or a failure. Throws
    // WaitInterrupted, the read side given back with `id` abandoned, also once
    // the WaitBound in force (rpc/ReplyWait.h) ran out.
    ReadStep sleepForReply(std::uint32_t id, std::string& reply, std::string& failure);
    // Reads and takes frames until this call's reply or a failure.
    ReadStep readOnce(std::uint32_t id, std::string& reply, std::string& failure);
    ReadStep takeFrames(std::uint32_t id, std::string& reply, std::string& failure);
    // Gives the read side back; `abandoned` is the id of an unanswered request
    // the loop must keep waiting for (0: none), counted in callerUnanswered_
    // should its reply never come.
    void releaseRead(std::optional<std::uint32_t> abandoned);
    // The error a caller reports when the connection ended under it.
    Expected<std::string> lostConnection();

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
    boost::asio::ip::tcp protocol_ = boost::asio::ip::tcp::v4();
    // The connected socket's descriptor, -1 once closed; held by socket_ while
    // attached. Changed under socketMutex_.
    int descriptor_ = -1;
    bool attached_ = false;
    // A loop read is outstanding (async_read_some or the body's async_read).
    bool loopReading_ = false;
    // The frame being assembled has its header and waits for the rest.
    bool midBody_ = false;
    boost::asio::steady_timer connectTimer_;
    // The hand-over of the socket's two sides (see the class comment).
    std::mutex socketMutex_;
    std::condition_variable callerLeft_;
    Holder reader_ = Holder::Loop;
    Holder writer_ = Holder::Nobody;
    bool loopWantsRead_ = false;
    bool loopWantsWrite_ = false;
    bool callerInside_ = false;
    // Where the caller's destroy request counts (callOnThisThread), while it is inside.
    std::shared_ptr<DestroyOutcomes> callerDestroyed_;
    // Set by evictCaller: no caller may take the socket any more.
    bool evicted_ = false;
    // How long replies usually take on this connection (ns, from the write):
    // a caller's looks start shortly before.
    std::atomic<std::int64_t> replyDelayNs_{0};
    // Calls left that wait as on a core shared with the server (see
    // rpc/MessageClientCaller.cpp).
    std::atomic<int> sharedCoreCalls_{0};
    // A close that waits for the caller to leave.
    bool closeDeferred_ = false;
    // Set by expire(): a caller that finds the socket shut reports a time-out.
    std::atomic<bool> expired_{false};
    std::atomic<bool> failed_{false};
    // Set once, by the first failure the peer caused.
    mutable std::mutex failureMutex_;
    std::string failureReason_;
    // Set by closeAfterQueued; `written_` runs once every queued frame left,
    // `drained_` when the socket is closed.
    bool draining_ = false;
    bool sendShut_ = false;
    std::function<void()> written_;
    bool drainFinished_ = false;
    std::function<void()> drained_;
};

} // namespace Korbalux::RPC::MessageProtocol
