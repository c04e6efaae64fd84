#include "rpc/MessageClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "common/Demangle.h"
#include "common/Logger.h"
#include "rpc/Compression.h"
#include "rpc/ReplyWait.h"

namespace Korbalux::RPC::MessageProtocol {

namespace {

using boost::asio::ip::tcp;

// Bounds one gathered write (the system takes at most IOV_MAX buffers per call).
constexpr std::size_t kMaxFramesPerWrite = 64;

// The largest frame buffer a connection keeps between replies: room for the
// compressed reply to a batched refresh of some 50,000 results.
constexpr std::size_t kKeptFrameBufferBytes = 1024 * 1024;

// Formats only when the level passes the threshold.
template <typename Write>
void Log(Logging::LogLevel level, Write&& write)
{
    if (Logging::Detail::IsAllowed(level)) {
        Logging::Detail::LogHelper helper(level);
        write(helper.ss());
    }
}

// Calls a close's callback, if still set, once: it is emptied first.
void CallOnce(std::function<void()>& callback) noexcept
{
    std::function<void()> taken;
    taken.swap(callback);
    if (taken) {
        try {
            taken();
        } catch (...) {
        }
    }
}

// Hands one outcome to a callback. A callback that throws must not end the read
// loop (or the input/output thread): its error is logged and dropped.
void Invoke(const MessageClient::ReplyCallback& callback, Expected<std::string> outcome)
{
    try {
        callback(std::move(outcome));
    } catch (const std::exception& e) {
        Log(Logging::ERROR, [&](std::ostream& os) { os << "Caught exception from the client callback: " << e.what(); });
    } catch (...) {
        Log(Logging::ERROR,
            [](std::ostream& os) { os << "Caught exception from the client callback: unknown exception."; });
    }
}

// The resolver blocks in the system's lookup, which nothing can cut short: it
// runs on a thread of its own, which the caller leaves behind when the limit
// or an interruption comes first (it ends with the lookup, touching only what
// it shares with no one else). Results as tcp::resolver gives them; throws
// ConnectionTimeout when `deadline` passes first, the resolver's error, and
// WaitInterrupted.
tcp::resolver::results_type Resolve(const std::string& host, std::uint16_t port,
                                    std::chrono::steady_clock::time_point deadline)
{
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        boost::system::error_code error;
        tcp::resolver::results_type results;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, service = std::to_string(port)] {
        boost::asio::io_context own;
        tcp::resolver resolver(own);
        boost::system::error_code error;
        tcp::resolver::results_type results = resolver.resolve(host, service, tcp::resolver::address_configured, error);
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->error = error;
        lookup->results = std::move(results);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throw MessageClient::ConnectionTimeout(host, port);
        }
        lookup->done.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kInterruptionSliceMs)));
        if (!lookup->finished && InterruptionRequested()) {
            throw WaitInterrupted();
        }
    }
    if (lookup->error) {
        throw boost::system::system_error(lookup->error);
    }
    return lookup->results;
}

} // namespace

std::shared_ptr<MessageClient> MessageClient::Create(boost::asio::io_context& loop, const std::string& host,
                                                     std::uint16_t port, int seconds)
{
    std::shared_ptr<MessageClient> client(new MessageClient(loop));
    try {
        client->connect(host, port, std::chrono::seconds(seconds));
    } catch (const ConnectionError&) {
        throw;
    } catch (const WaitInterrupted&) {
        throw;
    } catch (...) {
        // The resolver's text is not kept: callers tell failures apart by type.
        throw ConnectionError(host, port);
    }
    return client;
}

MessageClient::MessageClient(boost::asio::io_context& loop) : loop_(loop), socket_(loop), connectTimer_(loop) {}

MessageClient::~MessageClient()
{
    boost::system::error_code ignored;
    if (attached_) {
        socket_.close(ignored);
    } else if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void MessageClient::connect(const std::string& host, std::uint16_t port, std::chrono::seconds limit)
{
    host_ = host;
    port_ = port;
    // The resolver reads a C string: it would look up only the part before the
    // NUL and connect to a host other than the one named.
    if (host.find('\0') != std::string::npos) {
        throw ConnectionError(host_, port_);
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    const tcp::resolver::results_type endpoints = Resolve(host, port, deadline);

    // The handlers below may outlive this frame (the loop keeps them until it
    // runs or drops them), so they share their state instead of pointing here.
    auto self = shared_from_this();
    auto connecting = std::make_shared<bool>(true);
    auto result = std::make_shared<boost::system::error_code>(boost::asio::error::would_block);

    connectTimer_.expires_at(deadline);
    connectTimer_.async_wait([self, connecting](const boost::system::error_code& error) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (error) {
            Log(Logging::ERROR, [&](std::ostream& os) {
                os << "Unexpected error_code in connection timeout handler: " << error.message();
            });
            return;
        }
        // An expiry queued just as the connection completed must not close the
        // connection that was made.
        if (!*connecting) {
            return;
        }
        Log(Logging::INFO, [](std::ostream& os) { os << "Connection timeout detected. Closing the socket!"; });
        boost::system::error_code ignored;
        self->socket_.close(ignored);
    });

    boost::asio::async_connect(
        socket_, endpoints,
        [result](const boost::system::error_code& error, const tcp::endpoint&) { *result = error; });

    // In slices, so that Ctrl-C ends a connect to a host that does not answer.
    bool interrupted = false;
    while (*result == boost::asio::error::would_block) {
        if (loop_.run_one_for(std::chrono::milliseconds(kInterruptionSliceMs)) == 0 && !interrupted &&
            InterruptionRequested()) {
            interrupted = true;
            boost::system::error_code ignored;
            socket_.close(ignored);
        }
    }
    *connecting = false;
    if (interrupted) {
        connectTimer_.cancel();
        throw WaitInterrupted();
    }

    if (*result || !socket_.is_open()) {
        connectTimer_.cancel();
        throw ConnectionTimeout(host_, port_);
    }
    Log(Logging::TRACE, [](std::ostream& os) { os << "Timer: Connection succeeded. Canceling the timer."; });
    connectTimer_.cancel();
    // Requests are small and often pipelined; waiting to coalesce them would add
    // a delayed-acknowledgement pause to calls queued behind one in flight. A
    // socket that refuses the option still works, only slower.
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    protocol_ = socket_.local_endpoint(ignored).protocol();
    descriptor_ = socket_.native_handle();
    attached_ = true;
    // Nothing is read before a request waits for its reply.
    reader_ = Holder::Nobody;
    detachIfIdle();
}

void MessageClient::attach()
{
    if (attached_ || !open()) {
        return;
    }
    boost::system::error_code error;
    socket_.assign(protocol_, descriptor_, error);
    if (error) {
        Log(Logging::ERROR,
            [&](std::ostream& os) { os << "MessageClient: cannot watch the socket: " << error.message(); });
        return;
    }
    attached_ = true;
}

// An idle connection's descriptor leaves the event loop's watch list: a reply
// that a caller reads itself must not wake the input/output thread.
void MessageClient::detachIfIdle()
{
    if (!attached_ || loopReading_ || writing_ != 0 || !outgoing_.empty()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        if (reader_ == Holder::Loop || writer_ == Holder::Loop) {
            return;
        }
    }
    boost::system::error_code ignored;
    socket_.release(ignored);
    attached_ = false;
}

void MessageClient::wantRead()
{
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        if (reader_ == Holder::Caller) {
            loopWantsRead_ = true;
            return;
        }
        if (reader_ == Holder::Loop) {
            return;
        }
        reader_ = Holder::Loop;
    }
    resumeReading();
}

bool MessageClient::releaseReadIfIdle()
{
    if (inboxBegin_ != inboxEnd_ || !pending_.empty() || !persistent_.empty() || draining_ || !open()) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        reader_ = Holder::Nobody;
    }
    detachIfIdle();
    return true;
}

void MessageClient::resumeReading()
{
    if (!open() || loopReading_) {
        return;
    }
    attach();
    if (midBody_) {
        readBody();
    } else {
        readFrames();
    }
}

void MessageClient::resumeWriting()
{
    if (!open()) {
        return;
    }
    if (outgoing_.empty()) {
        {
            const std::lock_guard<std::mutex> lock(socketMutex_);
            writer_ = Holder::Nobody;
        }
        detachIfIdle();
        continueDrain();
        return;
    }
    attach();
    if (writing_ == 0) {
        writeFront();
    }
}

void MessageClient::readMore()
{
    // Unread bytes move to the front so that the read has the rest of the buffer.
    if (inboxBegin_ > 0) {
        std::memmove(inbox_.data(), inbox_.data() + inboxBegin_, inboxEnd_ - inboxBegin_);
        inboxEnd_ -= inboxBegin_;
        inboxBegin_ = 0;
    }
    auto self = shared_from_this();
    loopReading_ = true;
    socket_.async_read_some(
        boost::asio::buffer(inbox_.data() + inboxEnd_, inbox_.size() - inboxEnd_),
        [self](const boost::system::error_code& error, std::size_t bytes) { self->handle_read(error, bytes); });
}

void MessageClient::handle_read(const boost::system::error_code& error, std::size_t bytes)
{
    loopReading_ = false;
    if (error) {
        handle_error({});
        return;
    }
    inboxEnd_ += bytes;
    readFrames();
}

// Takes every complete frame out of the inbox. Replies that arrive together are
// handled with one read; a body longer than what the inbox holds is read
// straight into its frame.
void MessageClient::readFrames()
{
    for (;;) {
        switch (startFrame()) {
        case FrameStart::NoHeader:
            if (!releaseReadIfIdle()) {
                readMore();
            }
            return;
        case FrameStart::BadHeader:
            handle_error(kInvalidHeaderReason);
            return;
        case FrameStart::PartOfBody:
            readBody();
            return;
        case FrameStart::Whole:
            break;
        }
        if (!completeFrame()) {
            return;
        }
    }
}

MessageClient::FrameStart MessageClient::startFrame()
{
    if (inboxEnd_ - inboxBegin_ < kHeaderBytes) {
        return FrameStart::NoHeader;
    }
    received_.data.assign(inbox_.data() + inboxBegin_, kHeaderBytes);
    inboxBegin_ += kHeaderBytes;
    if (!received_.check_header()) {
        return FrameStart::BadHeader;
    }
    const std::size_t body = received_.totalLength() - kHeaderBytes;
    const std::size_t buffered = std::min(body, inboxEnd_ - inboxBegin_);
    received_.data.append(inbox_.data() + inboxBegin_, buffered);
    inboxBegin_ += buffered;
    if (buffered < body) {
        midBody_ = true;
        return FrameStart::PartOfBody;
    }
    return FrameStart::Whole;
}

// The buffer grows as the body arrives, never straight to the length the header
// claims (NextFrameBufferBytes).
void MessageClient::readBody()
{
    const std::size_t filled = received_.data.size();
    received_.data.resize(NextFrameBufferBytes(filled, received_.totalLength()));
    auto self = shared_from_this();
    loopReading_ = true;
    boost::asio::async_read(
        socket_, boost::asio::buffer(received_.data.data() + filled, received_.data.size() - filled),
        [self](const boost::system::error_code& error, std::size_t) { self->handle_read_body(error); });
}

void MessageClient::handle_read_body(const boost::system::error_code& error)
{
    loopReading_ = false;
    if (error) {
        handle_error({});
        return;
    }
    if (received_.data.size() < received_.totalLength()) {
        readBody();
        return;
    }
    midBody_ = false;
    if (completeFrame()) {
        readFrames();
    }
}

bool MessageClient::completeFrame()
{
    std::string payload;
    std::string failure;
    if (!unpackFrame(payload, failure)) {
        handle_error(failure);
        return false;
    }
    deliver(received_.id(), std::move(payload));
    recycleFrameBuffer();
    return true;
}

bool MessageClient::unpackFrame(std::string& payload, std::string& failure)
{
    // A compressed body is decompressed straight into the payload handed on:
    // for a batched reply of megabytes, a copy less into the frame and out again.
    try {
        if (received_.isCompressed()) {
            const std::string_view body = received_.payload();
            payload = Uncompress(body.data(), body.data() + body.size());
        } else {
            payload.assign(received_.payload());
        }
    } catch (const std::exception& e) {
        Log(Logging::CRITICAL,
            [&](std::ostream& os) { os << "RPC Error: Message decompression failed. Reason: " << e.what(); });
        failure =
            std::string("connection lost: the server sent a frame that cannot be decompressed (") + e.what() + ")";
        return false;
    }
    return true;
}

void MessageClient::recycleFrameBuffer()
{
    // The next frame is read into this one's buffer: a script that refreshes
    // large batches would otherwise grow a fresh buffer for every reply (twice
    // the time per result at 10,000 results). A buffer beyond kKeptFrameBufferBytes
    // is handed back, so that one huge reply does not stay with the connection;
    // assigning an empty string would keep it (a short source is copied into
    // the target's own buffer, whatever its size).
    if (received_.data.capacity() > kKeptFrameBufferBytes) {
        std::string().swap(received_.data);
    } else {
        received_.data.clear();
    }
}

void MessageClient::deliver(std::uint32_t id, std::string payload)
{
    if (auto it = pending_.find(id); it != pending_.end()) {
        ReplyCallback callback = std::move(it->second);
        pending_.erase(it);
        Invoke(callback, std::move(payload));
    } else if (auto kept = persistent_.find(id); kept != persistent_.end()) {
        // A copy, so that the entry may go while its callback runs.
        ReplyCallback callback = kept->second;
        Invoke(callback, std::move(payload));
    } else if (!draining_) {
        // While closing, a frame for a dropped persistent callback is expected.
        Log(Logging::ERROR,
            [&](std::ostream& os) { os << "Client received response with unknown message id: " << id; });
    }
    continueDrain();
}

std::uint32_t MessageClient::send(std::string payload, ReplyCallback callback, bool persistent)
{
    if (!open() || failed()) {
        Log(Logging::ERROR, [](std::ostream& os) {
            os << "RPC::MessageProtocol::MessageClient: send failed because socket is not open.";
        });
        throw ConnectionError(host_, port_);
    }
    Message frame(std::move(payload));
    const std::uint32_t id = frame.id();
    (persistent ? persistent_ : pending_).emplace(id, std::move(callback));
    do_write(std::move(frame));
    wantRead();
    return id;
}

void MessageClient::removePersistentCallback(std::uint32_t id) { persistent_.erase(id); }

void MessageClient::do_write(Message frame)
{
    outgoing_.push_back(std::move(frame));
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        if (writer_ == Holder::Caller) {
            // Behind the caller's frame, which it hands back when written.
            loopWantsWrite_ = true;
            return;
        }
        if (writer_ == Holder::Loop) {
            return;
        }
        writer_ = Holder::Loop;
    }
    attach();
    writeFront();
}

void MessageClient::writeFront()
{
    // Frames queued while the previous write was in flight leave together in one
    // gathered write; they stay in the queue, unmoved, until it completed, since
    // the write reads straight from them.
    writing_ = std::min(outgoing_.size(), kMaxFramesPerWrite);
    std::vector<boost::asio::const_buffer> frames;
    frames.reserve(writing_);
    for (std::size_t i = 0; i < writing_; ++i) {
        frames.push_back(boost::asio::buffer(outgoing_[i].data));
    }
    auto self = shared_from_this();
    boost::asio::async_write(
        socket_, frames, [self](const boost::system::error_code& error, std::size_t) { self->handle_write(error); });
}

void MessageClient::handle_write(const boost::system::error_code& error)
{
    if (error) {
        handle_error({});
        return;
    }
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(writing_));
    writing_ = 0;
    if (!outgoing_.empty()) {
        writeFront();
    } else {
        {
            const std::lock_guard<std::mutex> lock(socketMutex_);
            writer_ = Holder::Nobody;
        }
        detachIfIdle();
    }
    continueDrain();
}

void MessageClient::handle_error(const std::string& reason)
{
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failed() && failureReason_.empty()) {
            failureReason_ = reason;
        }
    }
    failPending<ConnectionError>();
    continueDrain();
}

std::string MessageClient::failureReason() const
{
    const std::lock_guard<std::mutex> lock(failureMutex_);
    return failureReason_;
}

void MessageClient::closeAfterQueued(std::function<void()> written, std::function<void()> closed) noexcept
{
    failed_.store(true, std::memory_order_release);
    draining_ = true;
    written_ = std::move(written);
    drained_ = std::move(closed);
    // Their owner is going away with the connection: nothing may call them now.
    persistent_.clear();
    continueDrain();
}

void MessageClient::continueDrain() noexcept
{
    if (!draining_ || drainFinished_) {
        return;
    }
    bool callerInside = false;
    bool callerWrites = false;
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        callerInside = callerInside_;
        callerWrites = writer_ == Holder::Caller;
    }
    if (open() && outgoing_.empty() && !callerWrites && !sendShut_) {
        // The end of the stream follows the last frame: the peer reads every
        // request before it learns that no more come.
        sendShut_ = true;
        ::shutdown(descriptor_, SHUT_WR);
    }
    if (sendShut_ || !open()) {
        CallOnce(written_);
    }
    // A caller reading its own reply is a request still unanswered.
    if (open() && (!outgoing_.empty() || !pending_.empty() || callerInside)) {
        return;
    }
    close();
    drainFinished_ = true;
    CallOnce(written_);
    CallOnce(drained_);
}

void MessageClient::expire() noexcept { failPending<ConnectionTimeout>(); }

template <typename E>
void MessageClient::failPending() noexcept
{
    if (std::is_same_v<E, ConnectionTimeout> && !failed()) {
        expired_.store(true, std::memory_order_release);
    }
    std::map<std::uint32_t, ReplyCallback> taken;
    taken.swap(pending_);
    close();
    for (auto& [id, callback] : taken) {
        try {
            callback(Expected<std::string>(E(host_, port_, failureReason())));
        } catch (const std::exception& e) {
            Log(Logging::ERROR, [&](std::ostream& os) {
                os << "MessageClient::handle_error: caught exception from the client callback. Reason: " << e.what();
            });
        } catch (...) {
            Log(Logging::ERROR, [](std::ostream& os) {
                os << "MessageClient::handle_error: caught exception from the client callback. Reason: unknown "
                      "exception.";
            });
        }
    }
}

void MessageClient::close() noexcept
{
    failed_.store(true, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        if (descriptor_ < 0) {
            return;
        }
        if (reader_ == Holder::Caller || writer_ == Holder::Caller) {
            // The caller's wait ends with the end of the stream; the
            // descriptor stays valid until it left (callerLeft).
            ::shutdown(descriptor_, SHUT_RDWR);
            closeDeferred_ = true;
            return;
        }
    }
    closeDescriptor(false);
}

void MessageClient::callerLeft() noexcept
{
    bool deferred = false;
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        deferred = std::exchange(closeDeferred_, false);
    }
    if (deferred) {
        closeDescriptor(true);
    }
    continueDrain();
}

void MessageClient::closeDescriptor(bool alreadyShut) noexcept
{
    const int descriptor = descriptor_;
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        descriptor_ = -1;
    }
    if (alreadyShut && attached_) {
        boost::system::error_code ignored;
        socket_.close(ignored);
        attached_ = false;
        return;
    }
    if (!attached_) {
        if (!alreadyShut) {
            ::shutdown(descriptor, SHUT_RDWR);
        }
        ::close(descriptor);
        return;
    }
    attached_ = false;
    try {
        socket_.shutdown(tcp::socket::shutdown_both);
    } catch (const boost::system::system_error& e) {
        // A peer that closed the connection first leaves nothing to shut
        // down: no error to report.
        if (e.code() != boost::asio::error::not_connected) {
            Log(Logging::ERROR, [&](std::ostream& os) {
                os << "MessageClient::close: socket::shutdown: caught " << Demangle(typeid(e).name()) << ": "
                   << e.what();
            });
        }
    } catch (const std::exception& e) {
        Log(Logging::ERROR, [&](std::ostream& os) {
            os << "MessageClient::close: socket::shutdown: caught " << Demangle(typeid(e).name()) << ": " << e.what();
        });
    } catch (...) {
        Log(Logging::ERROR,
            [](std::ostream& os) { os << "MessageClient::close: socket::shutdown: caught unknown exception"; });
    }
    if (!socket_.is_open()) {
        Log(Logging::WARNING,
            [](std::ostream& os) { os << "MessageClient::close: Socket is no longer open after shutdown."; });
        return;
    }
    try {
        socket_.close();
    } catch (const std::exception& e) {
        Log(Logging::ERROR, [&](std::ostream& os) {
            os << "MessageClient::close: socket::close: caught " << Demangle(typeid(e).name()) << ": " << e.what();
        });
    } catch (...) {
        Log(Logging::ERROR,
            [](std::ostream& os) { os << "MessageClient::close: socket::close: caught unknown exception"; });
    }
}

} // namespace Korbalux::RPC::MessageProtocol
