#pragma once

// One accepted connection of the RPC server: reads framed requests, hands each
// uncompressed payload with a reply function to its handler, and writes reply
// frames through a queue. This layer knows nothing of commands or value trees.
//
// Threads: everything here runs on the server's loop thread, except the reply
// functions (callable from any thread) and LoopGate (thread-safe).

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rpc/MessageFraming.h"

namespace Korbalux::RPC::MessageProtocol {

// Sends one encoded reply tree back on the session it was made for, as a frame
// carrying the id of the request it answers. May be called from any thread. The
// frame is built on the calling thread, so a reply too long to frame throws the
// framing layer's std::runtime_error ("Message is too long: <n>") right there and
// nothing is sent. A reply for a session that no longer exists, or for a server
// that is being destroyed, is dropped.
using ReplyFunction = std::function<void(std::string encodedReply)>;

// The way from other threads onto the loop thread, for as long as the loop exists.
// Shared by the server and every reply function; the server closes it before it
// destroys its loop, after which work handed to it is dropped instead of posted
// into a destroyed loop.
class LoopGate {
public:
    explicit LoopGate(boost::asio::io_context& loop) : loop_(&loop) {}

    // Runs `task` at once when the caller is the loop thread, else queues it on
    // the loop. Returns false (task dropped, never run) once the gate is closed.
    template <typename Task>
    bool dispatch(Task&& task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (loop_ == nullptr) {
            return false;
        }
        if (loop_->get_executor().running_in_this_thread()) {
            lock.unlock();
            std::forward<Task>(task)();
            return true;
        }
        boost::asio::post(*loop_, std::forward<Task>(task));
        return true;
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loop_ = nullptr;
    }

private:
    std::mutex mutex_;
    boost::asio::io_context* loop_;
};

class AbstractMessageSession : public std::enable_shared_from_this<AbstractMessageSession> {
public:
    // How a session reports to the server. Called on the loop thread.
    class MessageHandler {
    public:
        // One request; `payload` is the uncompressed encoded request tree, valid
        // only during the call.
        virtual void handleRequest(AbstractMessageSession& session, const std::string& payload,
                                   ReplyFunction reply) = 0;
        // The connection ended; called once per session.
        virtual void notifySessionClosed(AbstractMessageSession& session) = 0;
        // A connection was accepted; called before its first request.
        virtual void notifySessionCreated(AbstractMessageSession& session) = 0;

    protected:
        ~MessageHandler() = default;
    };

    virtual ~AbstractMessageSession();
    AbstractMessageSession(const AbstractMessageSession&) = delete;
    AbstractMessageSession& operator=(const AbstractMessageSession&) = delete;

    // Unique in the process, in the order the sessions were created.
    std::uint64_t getId() const { return id_; }

    // Ends the connection once the handler that is running returns: no further
    // request of it is handled, replies not yet written are dropped, and the
    // handler is told the session closed. Safe inside a command handler.
    virtual void close() = 0;

    // Hands the handler no further request, and reads nothing more off the
    // socket, until resumeReading(): what the peer sends meanwhile waits in
    // the socket's buffers, as behind a full receive window, and an end of
    // the connection is noticed once reading resumed. Safe inside a command
    // handler (the request being handed over is the last one).
    virtual void pauseReading() = 0;
    // Hands over the requests read already, in order, then reads on, from a
    // later turn of the loop. Does nothing unless paused.
    virtual void resumeReading() = 0;

protected:
    explicit AbstractMessageSession(MessageHandler& handler);

    MessageHandler& handler_;

private:
    // Atomic because every server in the process draws from it on its own loop thread.
    static std::uint64_t nextId();

    const std::uint64_t id_;
};

class MessageSession final : public AbstractMessageSession {
public:
    using Socket = boost::asio::ip::tcp::socket;
    struct OrderById {
        bool operator()(const std::shared_ptr<AbstractMessageSession>& a,
                        const std::shared_ptr<AbstractMessageSession>& b) const
        {
            return a->getId() < b->getId();
        }
    };
    // Owned by the acceptor: keeps every connected session alive, in the order
    // the connections were accepted.
    using SessionSet = std::set<std::shared_ptr<AbstractMessageSession>, OrderById>;

    // `live` and `handler` must outlive every call into the session on the loop
    // thread (the server destroys the loop, and with it every session, last).
    static std::shared_ptr<MessageSession> Create(Socket socket, MessageHandler& handler, SessionSet& live,
                                                  std::shared_ptr<LoopGate> gate);
    ~MessageSession() override;

    // Joins the live set, tells the handler and starts reading. A socket option
    // that cannot be set is logged and the session is served without it.
    void start();

    void close() override;
    // Closes the socket and leaves at once. For server shutdown, outside handlers.
    void closeNow();
    void pauseReading() override;
    void resumeReading() override;

    // While the replies written but not yet taken by the socket pass this many
    // bytes, no further request is read: a peer that sends and never reads
    // is held back as a real server's full send buffer holds it, instead of
    // its replies piling up here. Reading goes on once half of them left.
    static constexpr std::size_t kMaxUnsentReplyBytes = 4 * 1024 * 1024;

private:
    MessageSession(Socket socket, MessageHandler& handler, SessionSet& live, std::shared_ptr<LoopGate> gate);

    void readSome();
    void readRestOfFrame();
    void onRead(const boost::system::error_code& error, std::size_t size);
    // Hands over the requests complete in the buffers, then reads on, unless
    // paused, closing or gone.
    void serveRead();
    // Splits the buffered bytes into frames and dispatches every complete request.
    // Ends the session on a bad header or a payload that does not decompress.
    void dispatchBuffered();
    void dispatchFrame(Message& frame);
    ReplyFunction makeReply(std::uint32_t messageId);
    void write(Message frame);
    void writeQueued();
    void onWritten(const boost::system::error_code& error);
    // No request is read or handed over: the handler paused the session, or
    // its unsent replies are at their bound.
    bool holdingRequests() const { return paused_ || heldByReplies_; }
    // Reads on from a later turn of the loop once nothing holds requests back.
    void readOnLater();
    void closeSocket();
    void leave();

    Socket socket_;
    SessionSet& live_;
    std::shared_ptr<LoopGate> gate_;

    // Bytes read but not yet dispatched, from readBegin_ to readEnd_.
    std::vector<char> readBuffer_;
    std::size_t readBegin_ = 0;
    std::size_t readEnd_ = 0;
    // The frame whose header was read; a frame larger than the read buffer is read
    // straight into it, its buffer growing as the body arrives. While a body read
    // is in flight, frame_.data is sized to where that read ends.
    Message frame_;
    bool readingFrameBody_ = false;
    // A read is in flight; at most one ever is.
    bool reading_ = false;
    bool paused_ = false;
    // The unsent replies passed kMaxUnsentReplyBytes.
    bool heldByReplies_ = false;

    // Frames waiting for the write in flight, and the frames of that write.
    std::vector<Message> outbox_;
    std::vector<Message> sending_;
    std::vector<boost::asio::const_buffer> sendBuffers_;
    // Bytes of outbox_ and sending_.
    std::size_t unsentBytes_ = 0;
    // A write failed: the peer reads no more. What it sent before it went is
    // still read and handed over (a real server runs it too); replies are
    // dropped, and the session ends when the reading does.
    bool peerStoppedReading_ = false;

    bool closing_ = false;
    bool left_ = false;
};

} // namespace Korbalux::RPC::MessageProtocol
