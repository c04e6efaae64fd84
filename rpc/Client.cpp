#include "rpc/Client.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/Logger.h"
#include "rpc/AbandonedCreations.h"
#include "rpc/Compression.h"
#include "rpc/DestroyTally.h"
#include "rpc/ServerSilence.h"
#include "rpc/SilenceWaits.h"
#include "rpc/MessageClient.h"
#include "rpc/ReplySlot.h"
#include "rpc/ReplyWait.h"
#include "rpc/PollingLoop.h"
#include "rpc/SpinWindow.h"

namespace Korbalux::RPC {

using MessageProtocol::MessageClient;

namespace {

// Set (to anything but "0") in the environment of tests that check the older
// way of every synchronous call, through the input/output thread.
constexpr const char* kCallsViaLoopVariable = "BURSTMILL_RPC_SYNC_VIA_IO_THREAD";

bool CallsOnCallerThread()
{
    const char* value = std::getenv(kCallsViaLoopVariable);
    return value == nullptr || value[0] == '\0' || std::string(value) == "0";
}

// Applies to the first connect only when the caller gives no usable limit.
constexpr int kDefaultTimeLimitSeconds = 10;

// How long a close whose wait for replies a bound cut short (rpc/ReplyWait.h)
// still gives the loop to write what is queued: the requests sent without
// waiting once the bound ran out (a removal's destroys) then still reach a
// server that is slow rather than stopped. A write waits for nothing but the
// socket's room, so this is no wait for the server.
constexpr std::chrono::milliseconds kWriteAfterBound{kInterruptionSliceMs};

template <typename E>
std::exception_ptr Mapped(const E& error, const ExceptionMapper& mapper)
{
    try {
        try {
            throw error;
        } catch (...) {
            Detail::RethrowMapped(mapper);
        }
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

namespace Detail {

// Timing of one call, logged once at INFO: when the reply arrives, or when the
// last holder lets go of a call whose reply never came.
class Benchmark {
public:
    explicit Benchmark(std::string name) : name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}
    ~Benchmark()
    {
        if (!reported_) {
            report();
        }
    }
    Benchmark(const Benchmark&) = delete;
    Benchmark& operator=(const Benchmark&) = delete;

    // For a call handed on to a path that times it itself.
    void dismiss() noexcept { reported_ = true; }

    void report()
    {
        if (Logging::Detail::IsAllowed(Logging::INFO)) {
            const auto elapsed = std::chrono::steady_clock::now() - start_;
            Logging::Detail::LogHelper helper(Logging::INFO);
            helper.ss() << "RPC: " << name_ << ' '
                        << std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() << " us";
        }
        reported_ = true;
    }

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    bool reported_ = false;
};

} // namespace Detail

namespace {

// The connection's own errors become the client's, mapped like every other
// error of the call: one lost connection is one error class to the caller,
// whether its call was on the wire or came later.
std::exception_ptr AsClientError(const std::exception_ptr& error, const ExceptionMapper& mapper)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageClient::ConnectionTimeout& e) {
        return Mapped(Client::ConnectionTimeout(e.host, e.port), mapper);
    } catch (const MessageClient::ConnectionError& e) {
        return Mapped(Client::ConnectionError(e.host, e.port, e.reason), mapper);
    } catch (...) {
        return std::current_exception();
    }
}

// Where a request's outcome goes: the promise of an asynchronous call, or the
// lighter slot a synchronous caller polls.
class ReplySink {
public:
    explicit ReplySink(std::promise<std::string>& promise) : promise_(&promise) {}
    explicit ReplySink(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}

    void setValue(std::string payload)
    {
        if (slot_) {
            slot_->setValue(std::move(payload));
        } else {
            promise_->set_value(std::move(payload));
        }
    }
    void setError(std::exception_ptr error)
    {
        if (slot_) {
            slot_->setError(std::move(error));
        } else {
            promise_->set_exception(std::move(error));
        }
    }

private:
    std::promise<std::string>* promise_ = nullptr;
    std::shared_ptr<ReplySlot> slot_;
};

// The state of one request, shared by the task that sends it and the callback
// that receives its reply (both on the input/output thread). Whoever drops it
// last settles a reply still open: a request that was never sent, or whose
// reply never came because the client went away, fails instead of leaving its
// caller waiting for ever.
class PendingCall {
public:
    // For an asynchronous call: the outcome goes to future(). A request that
    // destroys an object counts in `destroyed` (when given), and so does its
    // reply (rpc/DestroyTally.h), as one not awaited.
    PendingCall(std::string name, const MessageClient& connection, ExceptionMapper mapper,
                std::shared_ptr<DestroyOutcomes> destroyed, std::shared_ptr<ServerSilence> silence)
        : benchmark_(std::move(name)),
          host_(connection.host()),
          port_(connection.port()),
          mapper_(std::move(mapper)),
          sink_(promise_),
          destroyed_(std::move(destroyed)),
          silence_(std::move(silence)),
          awaited_(false)
    {
        if (destroyed_) {
            destroyed_->sent();
        }
        askedAt_ = silence_->asked();
    }
    // For a synchronous call: the outcome goes to `slot`; an awaited request.
    PendingCall(std::string name, const MessageClient& connection, ExceptionMapper mapper,
                std::shared_ptr<DestroyOutcomes> destroyed, std::shared_ptr<ServerSilence> silence,
                std::shared_ptr<ReplySlot> slot)
        : benchmark_(std::move(name)),
          host_(connection.host()),
          port_(connection.port()),
          mapper_(std::move(mapper)),
          sink_(std::move(slot)),
          destroyed_(std::move(destroyed)),
          silence_(std::move(silence)),
          awaited_(true)
    {
        if (destroyed_) {
            destroyed_->sent();
        }
        askedAt_ = silence_->asked();
    }
    ~PendingCall()
    {
        if (!settled_) {
            fail(std::make_exception_ptr(MessageClient::ConnectionError(host_, port_)));
        }
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    std::future<std::string> future() { return promise_.get_future(); }

    // Sees the reply's payload on the thread that reads it, before the reply is
    // handed on.
    void onReply(std::function<void(const std::string&)> hook) { onReply_ = std::move(hook); }

    void complete(Expected<std::string> reply)
    {
        benchmark_.report();
        if (reply.hasValue()) {
            if (!settled_) {
                silence_->settled(true, askedAt_);
            }
            settled_ = true;
            std::string payload = std::move(reply).get();
            if (destroyed_) {
                destroyed_->answered(payload, awaited_);
            }
            if (onReply_) {
                onReply_(payload);
            }
            sink_.setValue(std::move(payload));
        } else {
            fail(reply.error());
        }
    }

    // The connection's errors arrive as the client's, through the call's mapper.
    void fail(const std::exception_ptr& error)
    {
        if (!settled_) {
            silence_->settled(false, askedAt_);
        }
        settled_ = true;
        sink_.setError(AsClientError(error, mapper_));
    }

private:
    std::promise<std::string> promise_;
    Detail::Benchmark benchmark_;
    // Copies, not the connection: the connection holds this call through its
    // reply callback, and a reference back would keep both alive for ever.
    std::string host_;
    int port_;
    ExceptionMapper mapper_;
    ReplySink sink_;
    std::shared_ptr<DestroyOutcomes> destroyed_;
    std::shared_ptr<ServerSilence> silence_;
    ServerSilence::Clock::time_point askedAt_;
    const bool awaited_;
    bool settled_ = false;
    std::function<void(const std::string&)> onReply_;
};

// Whether `command` destroys an object on its server ("Port.Destroy",
// "IGMP.DestroySession", "FrameModifier.DestroyFieldModifier", ...).
bool DestroysAnObject(const std::string& command) { return command.find("Destroy") != std::string::npos; }

// Where a request of `command` sent by this thread counts: its tally
// (rpc/DestroyTally.h) for a destroy while one is in force, null otherwise.
std::shared_ptr<DestroyOutcomes> TallyIfDestroy(const std::string& command)
{
    std::shared_ptr<DestroyOutcomes> destroyed = DestroyTally::Current();
    return destroyed && DestroysAnObject(command) ? destroyed : nullptr;
}

using Detail::CreationReply;
using Detail::OrphanEnder;

std::future<std::string> Failed(std::exception_ptr error)
{
    std::promise<std::string> promise;
    promise.set_exception(std::move(error));
    return promise.get_future();
}

} // namespace

class Client::Impl {
public:
    Impl() : work_(boost::asio::make_work_guard(loop_)) {}

    ~Impl()
    {
        orphans->detach();
        try {
            try_stop();
        } catch (...) {
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void connect(const std::string& host, std::uint16_t port, int seconds)
    {
        connection_ = MessageClient::Create(loop_, host, port, seconds);
        // The input/output thread polls before it sleeps (rpc/PollingLoop.h).
        thread_ = std::thread([this] { RunPolling(loop_, loopSpin_); });
    }

    // Closes the connection on the input/output thread once the requests sent
    // so far have left and been answered (a destroy sent just before the client
    // goes must reach the server, which keeps a closed connection's objects),
    // waits for that as long as the server keeps answering: until it has owed
    // a reply and said nothing for the connection's time limit (counted from
    // the close at the earliest), or the WaitBound in force (a removal's) runs
    // out; then stops the loop. A wait given up so gives the loop
    // kWriteAfterBound more to write what is queued. Requests still
    // unanswered then are dropped with the loop, which fails their futures
    // (PendingCall).
    void try_stop()
    {
        if (loop_.stopped() || !thread_.joinable()) {
            evictCaller();
            loop_.stop();
            return;
        }
        auto written = std::make_shared<std::promise<void>>();
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> allWritten = written->get_future();
        std::future<void> done = closed->get_future();
        // Posted behind every request sent before: the loop runs them in order.
        boost::asio::post(loop_, [connection = connection_, written, closed] {
            connection->closeAfterQueued([written] { written->set_value(); }, [closed] { closed->set_value(); });
        });
        {
            const OffTurn offTurn;
            if (!ClosedWhileAnswered(done, allWritten, *silence, timeLimit)) {
                NoteWaitGaveUp();
                allWritten.wait_until(std::chrono::steady_clock::now() + kWriteAfterBound);
            }
        }
        // A caller reading its own reply uses the loop to hand frames over.
        evictCaller();
        loop_.stop();
    }

    void evictCaller() noexcept
    {
        if (connection_) {
            connection_->evictCaller();
        }
    }

    // `onReply` (if given) sees the reply's payload where it is read, before
    // the future holds it.
    std::future<std::string> send(const std::string& name, const RecursiveAttribute& arguments,
                                  const ExceptionMapper& mapper,
                                  std::function<void(const std::string&)> onReply = nullptr)
    {
        if (connection_->failed()) {
            countIfDestroy(name);
            return Failed(connectionError(mapper));
        }
        std::shared_ptr<DestroyOutcomes> destroyed = TallyIfDestroy(name);
        if (destroyed) {
            KeepRemovalWindow(*silence, timeLimit);
        }
        auto call = std::make_shared<PendingCall>(name, *connection_, mapper, std::move(destroyed), silence);
        std::future<std::string> reply = call->future();
        call->onReply(std::move(onReply));
        post(Encode(name, arguments), std::move(call));
        return reply;
    }

    // The same for a caller that waits at once: the reply comes through a slot,
    // and the caller polls it within callerSpin before it sleeps. Throws the
    // mapped connection error when the connection has failed.
    std::shared_ptr<ReplySlot> sendAwaited(const std::string& name, std::string payload, const ExceptionMapper& mapper)
    {
        if (connection_->failed()) {
            countIfDestroy(name);
            std::rethrow_exception(connectionError(mapper));
        }
        auto slot = std::make_shared<ReplySlot>();
        post(std::move(payload),
             std::make_shared<PendingCall>(name, *connection_, mapper, TallyIfDestroy(name), silence, slot));
        return slot;
    }

    // The call made on the calling thread, when nothing else is in flight on
    // the connection (MessageClient::callOnThisThread): the reply payload, or
    // throws the call's error mapped by `mapper`, or WaitInterrupted; nullopt,
    // with `payload` untouched, for a call that must go the way of sendAwaited.
    std::optional<std::string> callHere(const std::string& name, std::string& payload, const ExceptionMapper& mapper)
    {
        // A request this thread posted before must leave first: while one is on
        // its way to the loop, the loop is about to take the socket.
        if (!callsOnCallerThread_ || connection_->failed() || onTheirWay_.load(std::memory_order_acquire) != 0) {
            return std::nullopt;
        }
        Detail::Benchmark benchmark(name);
        const ServerSilence::Clock::time_point askedAt = silence->asked();
        std::optional<Expected<std::string>> outcome;
        try {
            outcome = connection_->callOnThisThread(payload, callerLooks_, TallyIfDestroy(name));
        } catch (...) {
            silence->settled(false, askedAt);
            throw;
        }
        silence->settled(outcome && outcome->hasValue(), askedAt);
        if (!outcome) {
            benchmark.dismiss();
            return std::nullopt;
        }
        benchmark.report();
        if (outcome->hasValue()) {
            return std::move(*outcome).get();
        }
        std::rethrow_exception(AsClientError(outcome->error(), mapper));
    }

    // A request destroying an object that fails before it can leave: counted
    // unanswered in the thread's tally (rpc/DestroyTally.h), if any.
    static void countIfDestroy(const std::string& command)
    {
        if (const std::shared_ptr<DestroyOutcomes> destroyed = TallyIfDestroy(command)) {
            destroyed->sent();
        }
    }

    static std::string Encode(const std::string& name, const RecursiveAttribute& arguments)
    {
        return Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(name), arguments}));
    }

    // Shared with every creation still pending.
    const std::shared_ptr<OrphanEnder> orphans =
        std::make_shared<OrphanEnder>([this](const std::string& command, const RecursiveAttribute& arguments) {
            send(command, arguments, &Client::DefaultExceptionMapper);
        });

    // Shared with every waiting caller: a caller may still be polling when the
    // client is destroyed by another thread.
    const std::shared_ptr<SpinWindow> callerSpin = std::make_shared<SpinWindow>();

    std::uint32_t sendPersistent(const std::string& name, const RecursiveAttribute& arguments, ReplyCallback callback)
    {
        if (connection_->failed()) {
            throw Client::ConnectionError(connection_->host(), connection_->port(), connection_->failureReason());
        }
        std::string payload = Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(name), arguments}));
        // Settled by the task, or by its destruction when the loop stops first.
        auto queued = std::shared_ptr<std::promise<std::uint32_t>>(
            new std::promise<std::uint32_t>(), [host = connection_->host(), port = connection_->port()](auto* p) {
                try {
                    p->set_exception(std::make_exception_ptr(Client::ConnectionError(host, port)));
                } catch (const std::future_error&) {
                }
                delete p;
            });
        std::future<std::uint32_t> id = queued->get_future();
        // Moved into the task, so that a task dropped with the loop settles it.
        boost::asio::post(loop_, [connection = connection_, queued = std::move(queued), payload = std::move(payload),
                                  callback = std::move(callback), onItsWay = OnItsWay(onTheirWay_)]() mutable {
            try {
                queued->set_value(connection->send(std::move(payload), std::move(callback), true));
            } catch (const MessageClient::ConnectionError& e) {
                queued->set_exception(std::make_exception_ptr(Client::ConnectionError(e.host, e.port, e.reason)));
            } catch (...) {
                queued->set_exception(std::current_exception());
            }
        });
        return id.get();
    }

    // Ends the connection at once, failing what is still unanswered, so that
    // closing it waits for nothing. Any thread.
    void abandon()
    {
        boost::asio::post(loop_, [connection = connection_] { connection->expire(); });
    }

    void closeAt(std::chrono::steady_clock::time_point deadline)
    {
        closeState_.store(CloseState::Armed, std::memory_order_release);
        boost::asio::post(loop_, [this, connection = connection_, deadline] {
            closeTimer_.expires_at(deadline);
            closeTimer_.async_wait([this, connection](const boost::system::error_code& error) {
                CloseState armed = CloseState::Armed;
                // Only the deadline that beat the cancellation closes: a set-up
                // that was through in time keeps its connection.
                if (!error && closeState_.compare_exchange_strong(armed, CloseState::Expired)) {
                    connection->expire();
                }
            });
        });
    }

    // False when the deadline came first and closed the connection.
    bool cancelClose()
    {
        CloseState armed = CloseState::Armed;
        const bool cancelled = closeState_.compare_exchange_strong(armed, CloseState::Cancelled);
        if (cancelled) {
            boost::asio::post(loop_, [this] { closeTimer_.cancel(); });
        }
        return armed != CloseState::Expired;
    }

    void removePersistent(std::uint32_t id)
    {
        boost::asio::post(loop_, [connection = connection_, id] { connection->removePersistentCallback(id); });
    }

    ExceptionMapper mapper() const
    {
        std::lock_guard<std::mutex> lock(mapperMutex_);
        return mapper_;
    }

    ExceptionMapper exchangeMapper(ExceptionMapper next)
    {
        std::lock_guard<std::mutex> lock(mapperMutex_);
        std::swap(mapper_, next);
        return next;
    }

    std::set<std::string> commands;
    // The constructor's time limit, and when it runs out.
    std::chrono::seconds timeLimit{kDefaultTimeLimitSeconds};
    // Shared with every request still pending, which may outlive the client.
    const std::shared_ptr<ServerSilence> silence = std::make_shared<ServerSilence>();
    std::chrono::steady_clock::time_point setUpDeadline;

    const MessageClient& connection() const { return *connection_; }

private:
    enum class CloseState { Unarmed, Armed, Cancelled, Expired };

    std::exception_ptr connectionError(const ExceptionMapper& mapper) const
    {
        return Mapped(Client::ConnectionError(connection_->host(), connection_->port(), connection_->failureReason()),
                      mapper);
    }

    // Encodes the request on the calling thread and hands it to the input/output
    // thread, which alone touches the socket.
    void post(std::string payload, std::shared_ptr<PendingCall> call)
    {
        OnItsWay onItsWay(onTheirWay_);
        // The frame is built there at the sender's compression level.
        boost::asio::post(loop_, [connection = connection_, call = std::move(call), payload = std::move(payload),
                                  onItsWay = std::move(onItsWay), level = CurrentCompressionLevel()]() mutable {
            try {
                const CompressionLevelScope compression(level);
                connection->send(
                    std::move(payload), [call](Expected<std::string> outcome) { call->complete(std::move(outcome)); },
                    false);
            } catch (...) {
                call->fail(std::current_exception());
            }
        });
    }

    // Counts a request from its posting until the loop queued it (or dropped
    // it): a count of zero means every request posted so far is in the
    // connection's hands.
    class OnItsWay {
    public:
        explicit OnItsWay(std::atomic<int>& count) : count_(&count) { count_->fetch_add(1, std::memory_order_acq_rel); }
        OnItsWay(OnItsWay&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
        OnItsWay& operator=(OnItsWay&&) = delete;
        ~OnItsWay()
        {
            if (count_ != nullptr) {
                count_->fetch_sub(1, std::memory_order_acq_rel);
            }
        }

    private:
        std::atomic<int>* count_;
    };
    std::atomic<int> onTheirWay_{0};

    SpinWindow loopSpin_{SpinWindow::kSystemCallLooksPerYield};
    // A caller reading its own reply looks with system calls.
    SpinWindow callerLooks_{SpinWindow::kSystemCallLooksPerYield};
    const bool callsOnCallerThread_ = CallsOnCallerThread();

    // Copied out under the lock by every request: the lock is held only for the
    // copy, never while a mapper runs.
    mutable std::mutex mapperMutex_;
    ExceptionMapper mapper_ = &Client::DefaultExceptionMapper;

    boost::asio::io_context loop_;
    // Keeps the loop running after a connection failure until the client goes, so
    // that a request posted in that moment still runs and fails rather than
    // waiting in a stopped loop.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::shared_ptr<MessageClient> connection_;
    // Touched on the input/output thread only; declared after the loop, so that
    // it is destroyed before it.
    boost::asio::steady_timer closeTimer_{loop_};
    std::atomic<CloseState> closeState_{CloseState::Unarmed};
    std::thread thread_;
};

Client::Client(const std::string& host, std::uint16_t port, int seconds) : impl_(std::make_unique<Impl>())
{
    const int limit = seconds > 0 ? seconds : kDefaultTimeLimitSeconds;
    impl_->timeLimit = std::chrono::seconds(limit);
    impl_->setUpDeadline = std::chrono::steady_clock::now() + impl_->timeLimit;
    try {
        impl_->connect(host, port, limit);
    } catch (const MessageClient::ConnectionTimeout& e) {
        throw Client::ConnectionTimeout(e.host, e.port);
    } catch (const MessageClient::ConnectionError& e) {
        throw Client::ConnectionError(e.host, e.port, e.reason);
    }

    try {
        readCommands(host, port);
    } catch (...) {
        // Nothing is left worth waiting for: the destructor must not wait for
        // the command list's reply past the time limit.
        impl_->abandon();
        throw;
    }
}

void Client::readCommands(const std::string& host, std::uint16_t port)
{
    const ExceptionMapper mapper = currentMapper();
    std::future<std::string> reply = impl_->send(GetTypeName(Identity<Detail::GetCommands>{}),
                                                 RecursiveAttribute(std::vector<RecursiveAttribute>{}), mapper);
    // A server that accepts but never lists its commands would otherwise hold the
    // caller for ever; it is treated like one that dropped the connection. The
    // connect and this wait share one time limit.
    if (!AwaitReply(reply, impl_->setUpDeadline)) {
        throw MessageClient::ConnectionError(host, port);
    }
    std::string payload;
    try {
        payload = reply.get();
    } catch (const Client::ConnectionError&) {
        // The connection failed before the request left: to the caller this is
        // the same loss as one that happens while the reply is awaited.
        throw MessageClient::ConnectionError(host, port);
    }
    std::vector<std::string> names =
        DecodeReply<std::vector<std::string>>(GetTypeName(Identity<Detail::GetCommands>{}), payload, mapper);
    impl_->commands.insert(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}

Client::~Client() = default;

bool Client::hasCommandImpl(const std::string& name) const { return impl_->commands.count(name) != 0; }

std::chrono::steady_clock::time_point Client::setUpDeadline() const noexcept { return impl_->setUpDeadline; }

std::chrono::seconds Client::timeLimit() const noexcept { return impl_->timeLimit; }

std::shared_ptr<const ServerSilence> Client::silence() const noexcept { return impl_->silence; }

std::string Client::peer() const
{
    return impl_->connection().host() + ":" + std::to_string(impl_->connection().port());
}

void Client::closeAt(std::chrono::steady_clock::time_point deadline) const { impl_->closeAt(deadline); }

void Client::cancelClose() const
{
    if (impl_->cancelClose()) {
        return;
    }
    try {
        throw Client::ConnectionTimeout(impl_->connection().host(), impl_->connection().port());
    } catch (...) {
        rethrow_mapped_exception();
    }
}

std::future<std::string> Client::sendImpl(const std::string& name, const RecursiveAttribute& arguments) const
{
    return sendMapped(name, arguments, currentMapper());
}

std::future<std::string> Client::sendMapped(const std::string& name, const RecursiveAttribute& arguments,
                                            const ExceptionMapper& mapper) const
{
    if (!hasCommandImpl(name)) {
        return Failed(Mapped(UnknownCommand(name), mapper));
    }
    return impl_->send(name, arguments, mapper);
}

void Client::sendDiscardingReply(const std::string& command, const RecursiveAttribute& tree) const
{
    // The future is dropped: the reply is discarded when it comes.
    sendMapped(command, tree, &Client::DefaultExceptionMapper);
}

std::pair<std::future<std::string>, Client::DropHook> Client::sendCreating(
    const std::string& command, const RecursiveAttribute& tree, std::string destroyCommand, NamedObjects named,
    const ReplyListBound* bound, const ExceptionMapper& mapper) const
{
    if (!hasCommandImpl(command)) {
        return {Failed(Mapped(UnknownCommand(command), mapper)), nullptr};
    }
    auto state = std::make_shared<CreationReply>(command, std::move(destroyCommand), named, bound, impl_->orphans);
    return {impl_->send(command, tree, mapper, [state](const std::string& payload) { state->replied(payload); }),
            [state](std::future<std::string>& untaken) { state->abandon(untaken); }};
}

std::string Client::call(const std::string& name, const RecursiveAttribute& arguments,
                         const ExceptionMapper& mapper) const
{
    if (!hasCommandImpl(name)) {
        std::rethrow_exception(Mapped(UnknownCommand(name), mapper));
    }
    std::string payload = Impl::Encode(name, arguments);
    if (std::optional<std::string> reply = impl_->callHere(name, payload, mapper)) {
        return std::move(*reply);
    }
    const std::shared_ptr<SpinWindow> spin = impl_->callerSpin;
    const std::shared_ptr<ReplySlot> reply = impl_->sendAwaited(name, std::move(payload), mapper);
    // From here on nothing of the client is touched: it may be destroyed while
    // this caller waits, which fails the reply.
    AwaitReply(*reply, *spin);
    return reply->take();
}

void Client::rethrow_mapped_exception() const { Detail::RethrowMapped(currentMapper()); }

void Client::refuseReply(const std::string& command, const std::string& problem) const
{
    try {
        throw ClientErrors::MalformedReply(command, problem);
    } catch (...) {
        rethrow_mapped_exception();
    }
}

ExceptionMapper Client::setExceptionMapper(ExceptionMapper mapper) const
{
    return impl_->exchangeMapper(std::move(mapper));
}

void Client::setDefaultExceptionMapper() const { setExceptionMapper(&Client::DefaultExceptionMapper); }

void Client::DefaultExceptionMapper() { throw; }

ExceptionMapper Client::currentMapper() const { return impl_->mapper(); }

std::uint32_t Client::sendImplWithPersistentCallback(const std::string& name, const RecursiveAttribute& arguments,
                                                     ReplyCallback callback)
{
    return impl_->sendPersistent(name, arguments, std::move(callback));
}

void Client::removePersistentCallback(std::uint32_t id) { impl_->removePersistent(id); }

Client::ScopedExceptionMapper::ScopedExceptionMapper(const Client& client, ExceptionMapper mapper)
    : client_(client), previous_(client.setExceptionMapper(std::move(mapper)))
{
}

Client::ScopedExceptionMapper::~ScopedExceptionMapper() { client_.setExceptionMapper(std::move(previous_)); }

namespace Detail {

void RethrowMapped(const ExceptionMapper& mapper)
{
    mapper();
    throw;
}

std::pair<ResultCode, RecursiveAttribute> SplitReply(const RecursiveAttribute& reply)
{
    const std::vector<RecursiveAttribute>& elements = reply.values<RecursiveAttribute>();
    ResultCode code = 0;
    Unpack(elements.at(0), code);
    RecursiveAttribute value;
    Unpack(elements.at(1), value);
    return {code, value};
}

} // namespace Detail

} // namespace Korbalux::RPC
