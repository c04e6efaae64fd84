// The calling thread's own synchronous call (MessageClient::callOnThisThread):
// it writes its frame and reads its reply itself, which saves waking the
// input/output thread twice per call and the hand-off of the reply, and holds
// the socket's sides as the class comment of rpc/MessageClient.h describes.

#include "rpc/MessageClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <boost/asio/post.hpp>

#include "common/Logger.h"
#include "rpc/ReplyWait.h"

namespace Korbalux::RPC::MessageProtocol {

namespace {

using CallerClock = std::chrono::steady_clock;

// Frames longer than this are sent the usual way: a caller writes only what
// the socket takes at once, and a large frame would mostly be handed over.
constexpr std::size_t kLargestCallerFrameBytes = 64 * 1024;

// A look that waits for nothing: one read of what has arrived.
constexpr int kLookFlags = MSG_DONTWAIT;

// Replies on a quiet connection come after a delay that varies little from one
// call to the next: the caller looks only from about that delay on, each look
// being a system call. The estimate follows a shorter delay at once and a
// longer one slowly, so that it settles low in the spread of delays. Between
// two looks that found nothing the caller pauses briefly without a system
// call: a reply is noticed at most that much later, with a few looks per call.
constexpr std::int64_t kQuietShare = 85; // percent of the usual delay
constexpr std::int64_t kQuietShrinkDivisor = 4;
constexpr std::int64_t kQuietGrowthDivisor = 16;
constexpr std::chrono::nanoseconds kLookGap{600};

// A caller that holds its core without a break keeps the server from running
// when the two share a core (a busy machine, or a process confined to few
// cores): measured on two cores, that doubled a call. A gap this long between
// two looks means the caller lost its core meanwhile; the next calls then wait
// without the quiet stretch and yield before every look, which hands the core
// over at once instead of when the scheduler takes it. Without such gaps the
// yields, which are system calls, are left out.
constexpr std::chrono::nanoseconds kLostCoreGap{15'000};
constexpr int kSharedCoreCalls = 256;

void CpuRelax() noexcept { __builtin_ia32_pause(); }

// The reply handler of a request whose caller stopped waiting: drops the
// reply, counting it in `destroyed` (when given) as it comes.
MessageClient::ReplyCallback DroppingReply(std::shared_ptr<DestroyOutcomes> destroyed)
{
    return [destroyed = std::move(destroyed)](Expected<std::string> reply) {
        if (destroyed && reply.hasValue()) {
            destroyed->answered(reply.get(), true);
        }
    };
}

} // namespace

bool MessageClient::takeSocket()
{
    const std::lock_guard<std::mutex> lock(socketMutex_);
    // The loop holds the read side exactly while something waits for a frame,
    // and the write side while frames are queued: both free means nothing is
    // in flight.
    if (failed() || evicted_ || callerInside_ || descriptor_ < 0 || reader_ != Holder::Nobody ||
        writer_ != Holder::Nobody) {
        return false;
    }
    reader_ = Holder::Caller;
    writer_ = Holder::Caller;
    loopWantsRead_ = false;
    loopWantsWrite_ = false;
    callerInside_ = true;
    return true;
}

std::optional<Expected<std::string>> MessageClient::callOnThisThread(std::string& payload, SpinWindow& spin,
                                                                     std::shared_ptr<DestroyOutcomes> destroyed)
{
    if (payload.size() > kLargestCallerFrameBytes || !takeSocket()) {
        return std::nullopt;
    }
    if (destroyed) {
        destroyed->sent();
    }
    // Only this caller touches it until it gives the read side back.
    callerDestroyed_ = std::move(destroyed);
    std::uint32_t id = 0;
    std::string frame;
    try {
        Message message(std::move(payload));
        id = message.id();
        frame = std::move(message.data);
    } catch (...) {
        handBackWrite({});
        releaseRead(std::nullopt);
        throw;
    }

    const bool written = writeOrHandOver(std::move(frame));
    const CallerClock::time_point sent = CallerClock::now();
    std::string reply;
    std::string failure;
    ReadStep step = written ? takeFrames(id, reply, failure) : ReadStep::Failed;

    // Asked before waiting as every wait does (rpc/ReplyWait.h): a loop of
    // quickly answered calls must stop at its next call.
    if (step == ReadStep::NeedMore && InterruptionRequested()) {
        releaseRead(id);
        throw WaitInterrupted();
    }

    const bool sharedCore = sharedCoreCalls_.load(std::memory_order_relaxed) > 0;
    if (sharedCore) {
        sharedCoreCalls_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (step == ReadStep::NeedMore) {
        step = spinForReply(id, sent, spin, sharedCore, reply, failure);
    }
    if (step == ReadStep::NeedMore) {
        step = sleepForReply(id, reply, failure);
    }

    if (step == ReadStep::Reply) {
        if (callerDestroyed_) {
            callerDestroyed_->answered(reply, true);
        }
        releaseRead(std::nullopt);
        return Expected<std::string>(std::move(reply));
    }
    // The connection ended under this call: everything else waiting on it
    // fails on the input/output thread, which closes it once this caller left.
    failFromCaller(failure);
    Expected<std::string> lost = lostConnection();
    releaseRead(std::nullopt);
    return lost;
}

MessageClient::ReadStep MessageClient::spinForReply(std::uint32_t id, std::chrono::steady_clock::time_point sent,
                                                    SpinWindow& spin, bool sharedCore, std::string& reply,
                                                    std::string& failure)
{
    ReadStep step = ReadStep::NeedMore;
    CallerClock::time_point lastLook = sent;
    bool lostCore = false;
    const auto noteLook = [&] {
        const CallerClock::time_point now = CallerClock::now();
        lostCore = lostCore || now - lastLook > kLostCoreGap;
        lastLook = now;
        return now;
    };
    if (!sharedCore && spin.current().count() != 0) {
        // No look before the reply can be there.
        const std::int64_t usual = replyDelayNs_.load(std::memory_order_relaxed);
        const auto quietEnd = sent + std::min(std::chrono::nanoseconds(usual * kQuietShare / 100), spin.current() / 2);
        while (noteLook() < quietEnd) {
            CpuRelax();
        }
    }
    if (spin.poll([&] {
            if (sharedCore) {
                std::this_thread::yield();
            } else {
                const CallerClock::time_point next = lastLook + kLookGap;
                while (CallerClock::now() < next) {
                    CpuRelax();
                }
            }
            noteLook();
            return (step = readOnce(id, reply, failure)) != ReadStep::NeedMore;
        }) &&
        step == ReadStep::Reply) {
        const std::int64_t delay = std::chrono::nanoseconds(CallerClock::now() - sent).count();
        const std::int64_t usual = replyDelayNs_.load(std::memory_order_relaxed);
        replyDelayNs_.store(delay < usual ? usual - (usual - delay) / kQuietShrinkDivisor
                                          : usual + (delay - usual) / kQuietGrowthDivisor,
                            std::memory_order_relaxed);
    }
    if (lostCore) {
        sharedCoreCalls_.store(kSharedCoreCalls, std::memory_order_relaxed);
    }
    return step;
}

MessageClient::ReadStep MessageClient::sleepForReply(std::uint32_t id, std::string& reply, std::string& failure)
{
    const OffTurn offTurn;
    ReadStep step = ReadStep::NeedMore;
    while (step == ReadStep::NeedMore) {
        pollfd readable{descriptor_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, kInterruptionSliceMs);
        if (ready > 0) {
            step = readOnce(id, reply, failure);
        } else if (ready < 0 && errno != EINTR) {
            return ReadStep::Failed;
        }
        // The bound holds also while other calls' replies keep arriving.
        // Read again each time: a bound on the server's silence moves with its replies.
        const std::optional<CallerClock::time_point> bound = WaitBoundEnd();
        const bool outlasted = step == ReadStep::NeedMore && bound && CallerClock::now() >= *bound;
        if (outlasted || (ready <= 0 && InterruptionRequested())) {
            if (outlasted) {
                NoteWaitGaveUp();
            }
            releaseRead(id);
            throw WaitInterrupted();
        }
    }
    return step;
}

bool MessageClient::writeOrHandOver(std::string frame)
{
    std::size_t sent = 0;
    bool lost = false;
    while (sent < frame.size()) {
        const ssize_t wrote =
            ::send(descriptor_, frame.data() + sent, frame.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            lost = !(wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
    }
    if (lost) {
        handBackWrite({});
        return false;
    }
    // What the socket did not take now leaves with the loop's writes, first.
    frame.erase(0, sent);
    handBackWrite(std::move(frame));
    return true;
}

void MessageClient::handBackWrite(std::string rest)
{
    const std::lock_guard<std::mutex> lock(socketMutex_);
    if (rest.empty() && !loopWantsWrite_) {
        writer_ = Holder::Nobody;
        return;
    }
    writer_ = Holder::Loop;
    loopWantsWrite_ = false;
    boost::asio::post(loop_, [self = shared_from_this(), rest = std::move(rest)]() mutable {
        if (!rest.empty()) {
            Message front;
            front.data = std::move(rest);
            self->outgoing_.push_front(std::move(front));
        }
        self->resumeWriting();
    });
}

MessageClient::ReadStep MessageClient::readOnce(std::uint32_t id, std::string& reply, std::string& failure)
{
    ssize_t got = 0;
    if (midBody_) {
        // The rest of a long frame goes straight into it, the buffer growing
        // with what arrived (NextFrameBufferBytes).
        std::string& data = received_.data;
        const std::size_t filled = data.size();
        data.resize(NextFrameBufferBytes(filled, received_.totalLength()));
        got = ::recv(descriptor_, data.data() + filled, data.size() - filled, kLookFlags);
        data.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    } else {
        if (inboxBegin_ > 0) {
            std::memmove(inbox_.data(), inbox_.data() + inboxBegin_, inboxEnd_ - inboxBegin_);
            inboxEnd_ -= inboxBegin_;
            inboxBegin_ = 0;
        }
        got = ::recv(descriptor_, inbox_.data() + inboxEnd_, inbox_.size() - inboxEnd_, kLookFlags);
        if (got > 0) {
            inboxEnd_ += static_cast<std::size_t>(got);
        }
    }
    if (got > 0) {
        return takeFrames(id, reply, failure);
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return ReadStep::NeedMore;
    }
    return ReadStep::Failed;
}

// The same frames as readFrames takes, without waiting: this call's reply is
// kept, every other frame goes to the input/output thread in arrival order.
MessageClient::ReadStep MessageClient::takeFrames(std::uint32_t id, std::string& reply, std::string& failure)
{
    for (;;) {
        if (midBody_) {
            if (received_.data.size() < received_.totalLength()) {
                return ReadStep::NeedMore;
            }
            midBody_ = false;
        } else {
            switch (startFrame()) {
            case FrameStart::NoHeader:
            case FrameStart::PartOfBody:
                return ReadStep::NeedMore;
            case FrameStart::BadHeader:
                failure = kInvalidHeaderReason;
                return ReadStep::Failed;
            case FrameStart::Whole:
                break;
            }
        }
        std::string payload;
        if (!unpackFrame(payload, failure)) {
            return ReadStep::Failed;
        }
        const std::uint32_t frameId = received_.id();
        recycleFrameBuffer();
        if (frameId == id) {
            reply = std::move(payload);
            return ReadStep::Reply;
        }
        boost::asio::post(loop_, [self = shared_from_this(), frameId, payload = std::move(payload)]() mutable {
            self->deliver(frameId, std::move(payload));
        });
    }
}

void MessageClient::releaseRead(std::optional<std::uint32_t> abandoned)
{
    const std::lock_guard<std::mutex> lock(socketMutex_);
    const bool handOver = loopWantsRead_ || abandoned.has_value();
    reader_ = handOver ? Holder::Loop : Holder::Nobody;
    loopWantsRead_ = false;
    std::shared_ptr<DestroyOutcomes> destroyed = std::move(callerDestroyed_);
    callerDestroyed_ = nullptr;
    if (handOver || closeDeferred_ || failed()) {
        ReplyCallback dropping = abandoned ? DroppingReply(std::move(destroyed)) : nullptr;
        boost::asio::post(loop_, [self = shared_from_this(), abandoned, handOver, dropping = std::move(dropping)] {
            if (abandoned) {
                // Its reply, when it comes, is dropped like that of any call
                // nobody waits for any more.
                self->pending_.emplace(*abandoned, dropping);
            }
            self->callerLeft();
            if (handOver) {
                self->resumeReading();
            }
        });
    }
    // Last: evictCaller may let the loop go as soon as this is seen.
    callerInside_ = false;
    callerLeft_.notify_all();
}

void MessageClient::failFromCaller(const std::string& reason)
{
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failed() && failureReason_.empty()) {
            failureReason_ = reason;
        }
    }
    failed_.store(true, std::memory_order_release);
    boost::asio::post(loop_, [self = shared_from_this()] { self->handle_error({}); });
}

Expected<std::string> MessageClient::lostConnection()
{
    if (expired_.load(std::memory_order_acquire)) {
        return Expected<std::string>(ConnectionTimeout(host_, port_, failureReason()));
    }
    return Expected<std::string>(ConnectionError(host_, port_, failureReason()));
}

void MessageClient::evictCaller() noexcept
{
    std::unique_lock<std::mutex> lock(socketMutex_);
    evicted_ = true;
    if (!callerInside_) {
        return;
    }
    if (descriptor_ >= 0) {
        ::shutdown(descriptor_, SHUT_RDWR);
    }
    callerLeft_.wait(lock, [this] { return !callerInside_; });
}

} // namespace Korbalux::RPC::MessageProtocol
