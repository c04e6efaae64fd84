#include "rpc/MessageSession.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "common/Logger.h"

namespace Korbalux::RPC::MessageProtocol {

namespace {

// One read usually brings several pipelined requests; a frame larger than this is
// read straight into its own buffer instead of growing this one.
constexpr std::size_t kReadBufferBytes = 64 * 1024;

void log(Logging::LogLevel level, const std::string& text)
{
    if (Logging::Detail::IsAllowed(level)) {
        Logging::Detail::LogHelper helper(level);
        helper.ss() << text;
    }
}

} // namespace

AbstractMessageSession::AbstractMessageSession(MessageHandler& handler) : handler_(handler), id_(nextId())
{
    if (Logging::Detail::IsAllowed(Logging::INFO)) {
        Logging::Detail::LogHelper helper(Logging::INFO);
        helper.ss() << "Session " << id_ << " created";
    }
}

AbstractMessageSession::~AbstractMessageSession()
{
    if (Logging::Detail::IsAllowed(Logging::INFO)) {
        Logging::Detail::LogHelper helper(Logging::INFO);
        helper.ss() << "Session " << id_ << " destroyed";
    }
}

std::uint64_t AbstractMessageSession::nextId()
{
    static std::atomic<std::uint64_t> fId{0};
    return fId.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<MessageSession> MessageSession::Create(Socket socket, MessageHandler& handler, SessionSet& live,
                                                       std::shared_ptr<LoopGate> gate)
{
    return std::shared_ptr<MessageSession>(new MessageSession(std::move(socket), handler, live, std::move(gate)));
}

MessageSession::MessageSession(Socket socket, MessageHandler& handler, SessionSet& live, std::shared_ptr<LoopGate> gate)
    : AbstractMessageSession(handler),
      socket_(std::move(socket)),
      live_(live),
      gate_(std::move(gate)),
      readBuffer_(kReadBufferBytes)
{
    log(Logging::TRACE, "Creating MessageSession");
}

MessageSession::~MessageSession() { log(Logging::TRACE, "Destroying MessageSession"); }

void MessageSession::start()
{
    handler_.notifySessionCreated(*this);
    boost::system::error_code error;
    socket_.set_option(boost::asio::socket_base::keep_alive(true), error);
    if (error) {
        log(Logging::WARNING, "MessageSession: cannot enable keep-alive: " + error.message());
    }
    // Replies are written whole; waiting for the peer's acknowledgement before
    // sending the next one would only add latency to pipelined calls.
    socket_.set_option(boost::asio::ip::tcp::no_delay(true), error);
    if (error) {
        log(Logging::WARNING, "MessageSession: cannot disable send coalescing: " + error.message());
    }
    live_.insert(shared_from_this());
    readSome();
}

void MessageSession::close()
{
    if (closing_) {
        return;
    }
    // Stop dispatching at once, but tear down only after the running handler
    // returned, so that cleanup actions never run in the middle of a command.
    closing_ = true;
    boost::asio::post(socket_.get_executor(),
                      [self = shared_from_this()] { static_cast<MessageSession&>(*self).closeNow(); });
}

void MessageSession::closeNow()
{
    closing_ = true;
    outbox_.clear();
    unsentBytes_ = 0;
    closeSocket();
    leave();
}

void MessageSession::closeSocket()
{
    boost::system::error_code ignored;
    socket_.shutdown(Socket::shutdown_both, ignored);
    socket_.close(ignored);
}

void MessageSession::readSome()
{
    if (readBegin_ > 0) {
        std::memmove(readBuffer_.data(), readBuffer_.data() + readBegin_, readEnd_ - readBegin_);
        readEnd_ -= readBegin_;
        readBegin_ = 0;
    }
    reading_ = true;
    socket_.async_read_some(boost::asio::buffer(readBuffer_.data() + readEnd_, readBuffer_.size() - readEnd_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                                static_cast<MessageSession&>(*self).onRead(error, size);
                            });
}

void MessageSession::readRestOfFrame()
{
    const std::size_t filled = frame_.data.size();
    frame_.data.resize(NextFrameBufferBytes(filled, frame_.totalLength()));
    reading_ = true;
    boost::asio::async_read(socket_, boost::asio::buffer(frame_.data.data() + filled, frame_.data.size() - filled),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
                                static_cast<MessageSession&>(*self).onRead(error, size);
                            });
}

void MessageSession::onRead(const boost::system::error_code& error, std::size_t size)
{
    reading_ = false;
    if (error) {
        leave();
        return;
    }
    if (closing_) {
        return;
    }
    if (!readingFrameBody_) {
        readEnd_ += size;
    }
    serveRead();
}

void MessageSession::serveRead()
{
    if (readingFrameBody_ && frame_.data.size() >= frame_.totalLength()) {
        if (holdingRequests()) {
            return;
        }
        readingFrameBody_ = false;
        dispatchFrame(frame_);
        if (frame_.data.capacity() > kReadBufferBytes) {
            frame_ = Message();
        }
    }
    if (!readingFrameBody_) {
        dispatchBuffered();
    }
    if (closing_ || left_ || holdingRequests()) {
        return;
    }
    if (readingFrameBody_) {
        readRestOfFrame();
    } else {
        readSome();
    }
}

void MessageSession::pauseReading() { paused_ = true; }

void MessageSession::resumeReading()
{
    if (!paused_) {
        return;
    }
    paused_ = false;
    readOnLater();
}

void MessageSession::readOnLater()
{
    // From a turn of its own: the caller may be a handler this session called,
    // which must not be handed the next request before it returned.
    boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
        auto& session = static_cast<MessageSession&>(*self);
        if (!session.holdingRequests() && !session.reading_ && !session.closing_ && !session.left_) {
            session.serveRead();
        }
    });
}

void MessageSession::dispatchBuffered()
{
    while (!closing_ && !left_ && !readingFrameBody_ && !holdingRequests()) {
        const std::size_t available = readEnd_ - readBegin_;
        if (available < kHeaderBytes) {
            break;
        }
        frame_.data.assign(readBuffer_.data() + readBegin_, kHeaderBytes);
        if (!frame_.check_header()) {
            leave();
            return;
        }
        const std::size_t total = frame_.totalLength();
        if (available >= total) {
            frame_.data.append(readBuffer_.data() + readBegin_ + kHeaderBytes, total - kHeaderBytes);
            readBegin_ += total;
            dispatchFrame(frame_);
            continue;
        }
        if (total > readBuffer_.size()) {
            // Move what arrived of this frame into it and read the rest in place.
            frame_.data.append(readBuffer_.data() + readBegin_ + kHeaderBytes, available - kHeaderBytes);
            readBegin_ = readEnd_;
            readingFrameBody_ = true;
        }
        break;
    }
    if (readBegin_ == readEnd_) {
        readBegin_ = readEnd_ = 0;
    }
}

void MessageSession::dispatchFrame(Message& frame)
{
    try {
        frame.decode_payload();
    } catch (const std::exception& error) {
        log(Logging::CRITICAL,
            std::string("RPC Error: Message decompression failed. Reason: ") + Logging::EscapeForLog(error.what()));
        leave();
        return;
    }
    const std::uint32_t messageId = frame.id();
    // The payload alone, in the frame's own buffer: no copy per request. The
    // buffer is refilled for the next frame only after the handler returned.
    frame.data.erase(0, kHeaderBytes);
    handler_.handleRequest(*this, frame.data, makeReply(messageId));
}

ReplyFunction MessageSession::makeReply(std::uint32_t messageId)
{
    return [weak = weak_from_this(), gate = gate_, messageId](std::string encodedReply) {
        Message frame(std::move(encodedReply));
        frame.setId(messageId);
        // The session is looked up on the loop thread only, so that no other thread
        // ever holds the last reference to it.
        gate->dispatch([weak, frame = std::move(frame)]() mutable {
            if (const std::shared_ptr<AbstractMessageSession> self = weak.lock()) {
                static_cast<MessageSession&>(*self).write(std::move(frame));
            }
        });
    };
}

void MessageSession::write(Message frame)
{
    if (closing_ || peerStoppedReading_) {
        return;
    }
    unsentBytes_ += frame.data.size();
    if (unsentBytes_ > kMaxUnsentReplyBytes) {
        heldByReplies_ = true;
    }
    outbox_.push_back(std::move(frame));
    if (sending_.empty()) {
        writeQueued();
    }
}

void MessageSession::writeQueued()
{
    // Everything queued goes out in one gathered write, in queue order.
    sending_.swap(outbox_);
    sendBuffers_.clear();
    for (const Message& frame : sending_) {
        sendBuffers_.emplace_back(boost::asio::buffer(frame.data));
    }
    boost::asio::async_write(socket_, sendBuffers_,
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                 static_cast<MessageSession&>(*self).onWritten(error);
                             });
}

void MessageSession::onWritten(const boost::system::error_code& error)
{
    for (const Message& frame : sending_) {
        unsentBytes_ -= frame.data.size();
    }
    sending_.clear();
    if (error) {
        // The peer went without reading its replies; what it sent before it
        // went may still wait in the socket. Reading goes on until the socket
        // reports the end, unless nothing is read (or is to be read) any more.
        outbox_.clear();
        unsentBytes_ = 0;
        peerStoppedReading_ = true;
        heldByReplies_ = false;
        if (closing_) {
            leave();
        } else if (!reading_ && !paused_) {
            readOnLater();
        }
        return;
    }
    if (heldByReplies_ && unsentBytes_ <= kMaxUnsentReplyBytes / 2) {
        heldByReplies_ = false;
        if (!paused_ && !reading_) {
            readOnLater();
        }
    }
    if (!outbox_.empty() && !closing_) {
        writeQueued();
    }
}

void MessageSession::leave()
{
    if (left_) {
        return;
    }
    left_ = true;
    const std::shared_ptr<AbstractMessageSession> self = shared_from_this();
    handler_.notifySessionClosed(*this);
    live_.erase(self);
}

} // namespace Korbalux::RPC::MessageProtocol
