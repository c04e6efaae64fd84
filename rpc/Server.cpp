/*
 * Serves RPC commands over a single asio loop that one thread at a time drives through run() or
 * poll(). A received payload is decoded into a tree of command name and arguments, the command is
 * looked up and run with the client's session, and a shared PendingRequest sends the first outcome
 * it gets, a result or a failure, back through the reply function. Commands, sessions and
 * listeners have no lock, so they belong to the thread driving the loop; stopping first gets that
 * thread out of the loop and then closes everything. Commands therefore have to be registered
 * before the loop runs, or on its thread.
 */
#include "rpc/Server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/Logger.h"
#include "rpc/Exception.h"
#include "rpc/MessageServer.h"
#include "rpc/MessageSession.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/Serialization.h"
#include "rpc/ServerObject.h"

namespace Korbalux::RPC {

namespace {

using MessageProtocol::AbstractMessageSession;
using MessageProtocol::ReplyFunction;

// Counted from the end of one tick to the start of the next, because the timer is armed again only
// after the listeners ran: a tick that takes 30 ms puts about 130 ms between two starts.
constexpr std::chrono::milliseconds kTickInterval{100};

} // namespace

// Named, not anonymous: the server's Impl captures it, and rpc/ is compiled in batches.
namespace requests {

// One request between its arrival on the loop thread and its answer, which may
// come from any thread. Holds what the answer needs, and no reference to the
// server, so that a late answer touches nothing the server destroyed.
class PendingRequest {
public:
    // Shares the mapper in force on arrival, so a later setExceptionMapper() does not change how
    // this request's failure is translated. The clock starts here too, so the logged duration
    // includes decoding.
    PendingRequest(ReplyFunction reply, std::shared_ptr<const ExceptionMapper> mapper)
        : reply_(std::move(reply)), mapper_(std::move(mapper)), start_(std::chrono::system_clock::now())
    {
    }

    // Called before the command gets its callback, so no other thread can be reading the name yet.
    // Until then it is empty, also in the log.
    void setName(std::string name) { name_ = std::move(name); }

    void complete(std::future<RecursiveAttribute> outcome)
    {
        // The exchange lets exactly one of complete() and fail() answer. A command that answers
        // and then throws reaches fail() with the flag already set, and the client sees only the
        // first answer.
        if (answered_.exchange(true)) {
            return;
        }
        logDuration();
        try {
            // get() rethrows an error the command stored in the future, which leads to the catch
            // below just as a result that cannot be encoded does. It would block on a future that
            // is not ready, so callers pass a finished one.
            reply_(EncodeReply(Server::kResultSuccess, outcome.get()));
        } catch (...) {
            replyFailure(std::current_exception());
        }
    }

    // A failure before the command answered; ignored after it answered.
    void fail(std::exception_ptr failure)
    {
        if (answered_.exchange(true)) {
            return;
        }
        replyFailure(std::move(failure));
    }

private:
    void replyFailure(std::exception_ptr failure)
    {
        try {
            // Translation happens on the thread that answers, which need not be the loop thread.
            reply_(EncodeFailure(translate(std::move(failure))));
            return;
        } catch (const std::exception& error) {
            // The chosen answer could not be framed (too long); say so instead.
            try {
                reply_(EncodeTechnicalError(error.what()));
                return;
            } catch (const std::exception& last) {
                // With both attempts failed, only the log is left; the error is not passed on to
                // whoever completed the request.
                logUnanswered(last.what());
            }
        }
    }

    void logUnanswered(const char* reason) const
    {
        if (Logging::Detail::IsAllowed(Logging::ERROR)) {
            Logging::Detail::LogHelper helper(Logging::ERROR);
            helper.ss() << "RPC: cannot answer " << Logging::EscapeForLog(name_) << ": "
                        << Logging::EscapeForLog(reason);
        }
    }

    // Gives the mapper its chance and returns the error to send: what the mapper threw, or the
    // original when there is no mapper or it returned normally.
    std::exception_ptr translate(std::exception_ptr failure) const
    {
        // The server starts with an empty function rather than a null pointer, so both are tested.
        // Calling an empty one would throw std::bad_function_call, which would then replace the
        // real error.
        if (!mapper_ || !*mapper_) {
            return failure;
        }
        try {
            // Rethrown only to make it the current exception, which is where the mapper looks for
            // it.
            std::rethrow_exception(failure);
        } catch (const ResultCodeReply&) {
            return failure; // a deliberate answer, not an error to translate
        } catch (...) {
            try {
                (*mapper_)();
            } catch (...) {
                return std::current_exception();
            }
        }
        return failure;
    }

    void logDuration() const
    {
        if (Logging::Detail::IsAllowed(Logging::INFO)) {
            // Integer division drops the fraction of a microsecond: 1,234,567 ns is logged as 1234
            // us.
            const auto elapsed = std::chrono::system_clock::now() - start_;
            Logging::Detail::LogHelper helper(Logging::INFO);
            helper.ss() << "RPC: " << Logging::EscapeForLog(name_) << ' '
                        << std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000 << " us";
        }
    }

    ReplyFunction reply_;
    std::shared_ptr<const ExceptionMapper> mapper_;
    std::chrono::system_clock::time_point start_;
    std::string name_;
    // Atomic because the command may answer from another thread while the loop thread is still in
    // handleRequest().
    std::atomic<bool> answered_{false};
};

} // namespace requests

namespace Detail {

std::future<RecursiveAttribute> MakeFailedFuture(std::exception_ptr error)
{
    // The error is stored before the promise goes, so the future is ready at once and keeps it,
    // instead of reporting a broken promise.
    std::promise<RecursiveAttribute> promise;
    promise.set_exception(std::move(error));
    return promise.get_future();
}

} // namespace Detail

class Server::Impl final : public AbstractMessageSession::MessageHandler {
public:
    // The work guard keeps run() from returning while the loop is idle. The first tick is
    // scheduled here but cannot fire until somebody drives the loop.
    Impl()
        : work_(loop_.get_executor()),
          gate_(std::make_shared<MessageProtocol::LoopGate>(loop_)),
          tickTimer_(loop_),
          acceptor_(loop_, *this, gate_),
          mapper_(std::make_shared<const ExceptionMapper>())
    {
        startTimer();
    }

    // Closes the connections without calling the clients' cleanup(), unlike stop(). The gate is
    // shared and may have other owners, so it is closed while loop_ still exists.
    ~Impl()
    {
        shutdown(false);
        gate_->close();
    }

    std::uint16_t open(std::uint16_t port, const std::string& address)
    {
        if (stopped_) {
            throw std::logic_error("Server is stopped");
        }
        const std::uint16_t bound = acceptor_.open(address, port);
        port_ = bound;
        acceptor_.start_accept();
        return bound;
    }

    void run()
    {
        // An exception from a handler leaves loop_.run() and reaches the caller; the driver slot
        // is freed on the way, so run() may be called again.
        drive([this] { loop_.run(); });
    }

    // Runs the handlers that are ready, without waiting, and returns their number, 0 for a stopped
    // server. The work guard also matters here: without it, a poll that ran out of work would put
    // the loop in its stopped state.
    std::size_t poll()
    {
        std::size_t handlers = 0;
        drive([&] { handlers = loop_.poll(); });
        return handlers;
    }

    // Stops the loop, waits until no other thread runs it, then closes everything
    // on this thread, which from then on is the only one touching the server.
    void shutdown(bool runCleanup)
    {
        {
            std::unique_lock<std::mutex> lock(stateMutex_);
            // Set under the mutex that drive() takes, so no thread can enter the loop after this
            // point.
            stopped_ = true;
            work_.reset();
            loop_.stop();
            // A command or listener may stop the server from inside the loop. Waiting there would
            // never end, since the driver slot is freed only after that handler has returned.
            if (!onLoopThread()) {
                driverLeft_.wait(lock, [this] { return !driver_.has_value(); });
            }
        }
        // Written once the driver has left, and before closeAll(), so that a session reported
        // closed from there already finds the right value.
        discardCleanup_ = !runCleanup;
        tickTimer_.cancel();
        acceptor_.closeAcceptor();
        port_ = 0;
        acceptor_.closeAll();
        // Sessions that never reached the table are not expected, but nothing
        // may outlive the stop.
        sessions_.clear();
        // Clearing the table bypasses the decrement in notifySessionClosed(), so the count is
        // reset by hand.
        sessionCount_ = 0;
    }

    // True from construction until shutdown, whether or not a thread is driving the loop.
    bool isRunning() const { return !stopped_; }
    std::size_t sessionCount() const { return sessionCount_; }
    std::uint16_t port() const { return port_; }

    void registerCommand(const std::string& name, TypeErasedCommand&& function)
    {
        if (Logging::Detail::IsAllowed(Logging::TRACE)) {
            Logging::Detail::LogHelper helper(Logging::TRACE);
            helper.ss() << "Register RPC Command: " << name;
        }
        // Checked explicitly because emplace() would silently keep the first command and drop the
        // new one.
        if (commands_.count(name) != 0) {
            if (Logging::Detail::IsAllowed(Logging::ERROR)) {
                Logging::Detail::LogHelper helper(Logging::ERROR);
                helper.ss() << "RPC Command already registered: " << name;
            }
            throw std::logic_error("Command already registered: " + name);
        }
        // Refused at registration, where the mistake is made, rather than at the first request for
        // the command.
        if (!function) {
            throw std::logic_error("Invalid ExecuteFunction.");
        }
        commands_.emplace(name, std::move(function));
    }

    std::vector<std::string> commandNames() const
    {
        std::vector<std::string> names;
        names.reserve(commands_.size());
        for (const auto& entry : commands_) {
            names.push_back(entry.first);
        }
        return names;
    }

    void setExceptionMapper(const ExceptionMapper& mapper)
    {
        // Puts a new object in place instead of changing the shared one, which pending requests
        // still hold.
        mapper_ = std::make_shared<const ExceptionMapper>(mapper);
    }

    // The task runs later, on the thread driving the loop, and never inside this call. One posted
    // after the stop is not run.
    void post(const std::function<void()>& task) { boost::asio::post(loop_, task); }

    void adopt(int connectedSocket)
    {
        boost::asio::ip::tcp::socket socket(loop_);
        boost::system::error_code error;
        socket.assign(boost::asio::ip::tcp::v4(), connectedSocket, error);
        // The socket object does not own the descriptor when assign() fails, so it has to be
        // closed here.
        if (error) {
            ::close(connectedSocket);
            throw boost::system::system_error(error, "assign");
        }
        // Tested only after the descriptor was assigned: the throw then closes it through the
        // socket's destructor, and the caller has nothing left to release.
        if (stopped_) {
            throw std::logic_error("Server is stopped");
        }
        acceptor_.adopt(std::move(socket));
    }

    TimerTickListenerSet& globalListeners() { return globalListeners_; }
    ServerObjectRegistry& objects() { return objects_; }
    const ServerObjectRegistry& objects() const { return objects_; }

    // ---- MessageHandler, on the loop thread ------------------------------------

    void handleRequest(AbstractMessageSession& session, const std::string& payload, ReplyFunction reply) override
    {
        // Made before decoding, so that a malformed payload is answered as a failure too.
        auto request = std::make_shared<requests::PendingRequest>(std::move(reply), mapper_);
        try {
            const RecursiveAttribute tree = Deserialize(payload);
            const std::vector<RecursiveAttribute>& children = tree.values<RecursiveAttribute>();
            std::string name;
            // A request is a list with the command's name first and its arguments second. For a
            // shorter list at() throws std::out_of_range, which is answered like any other
            // failure.
            Unpack(children.at(0), name);
            request->setName(name);
            RecursiveAttribute arguments = children.at(1);

            const auto command = commands_.find(name);
            if (command == commands_.end()) {
                throw UnknownCommand(name);
            }
            const auto client = sessions_.find(session.getId());
            if (client == sessions_.end()) {
                return; // the connection has left: nobody to answer
            }
            // Held for the call: a command that stops the server drops the table entry.
            const std::shared_ptr<ClientSession> clientSession = client->second;
            // The callback holds the request and not the server, so the command may return first
            // and answer later from any thread. What it throws before answering goes to fail()
            // below.
            command->second(*clientSession, std::move(arguments), [request](std::future<RecursiveAttribute> outcome) {
                request->complete(std::move(outcome));
            });
        } catch (...) {
            request->fail(std::current_exception());
        }
    }

    void notifySessionClosed(AbstractMessageSession& session) override
    {
        const auto found = sessions_.find(session.getId());
        // A session already removed is ignored, so a repeated notice neither lowers the count
        // twice nor repeats the cleanup.
        if (found == sessions_.end()) {
            return;
        }
        // Keeps the client alive past the erase. It leaves the table first, so that code run by
        // cleanup() no longer finds it there.
        const std::shared_ptr<ClientSession> client = found->second;
        sessions_.erase(found);
        --sessionCount_;
        if (!discardCleanup_) {
            client->cleanup();
        }
    }

    void notifySessionCreated(AbstractMessageSession& session) override
    {
        // The client gets only a weak reference to its connection and so does not keep it alive.
        sessions_.emplace(session.getId(), std::make_shared<ClientSession>(session.weak_from_this(), session.getId()));
        ++sessionCount_;
    }

private:
    // Call with stateMutex_ held, which guards driver_. An empty driver_ equals no thread id.
    bool onLoopThread() const { return driver_ == std::this_thread::get_id(); }

    // Runs the loop through `body` on this thread, one thread at a time.
    template <typename Body>
    void drive(Body body)
    {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            if (stopped_) {
                return;
            }
            // Also refuses a nested call, such as poll() from within a handler.
            if (driver_.has_value()) {
                throw std::logic_error("Server loop is already running");
            }
            driver_ = std::this_thread::get_id();
        }
        struct Release {
            Impl& impl;
            // Runs when a handler throws as well; otherwise shutdown() would wait forever for a
            // driver that is gone.
            ~Release()
            {
                std::lock_guard<std::mutex> lock(impl.stateMutex_);
                impl.driver_.reset();
                // Notified with the lock held: a destructor waiting in shutdown() cannot go on,
                // and destroy the condition variable, before the lock is released.
                impl.driverLeft_.notify_all();
            }
        } release{*this};
        body();
    }

    void startTimer()
    {
        tickTimer_.expires_after(kTickInterval);
        tickTimer_.async_wait([this](const boost::system::error_code& error) {
            // A cancelled wait arrives with an error and ends the chain of ticks.
            if (!error) {
                tick();
            }
        });
    }

    void tick()
    {
        // Re-armed also when a listener throws, so that an error that ends run()
        // does not end the tick for good.
        struct Rearm {
            Impl& impl;
            ~Rearm()
            {
                // A listener may have stopped the server during this tick.
                if (!impl.stopped_) {
                    impl.startTimer();
                }
            }
        } rearm{*this};
        // A listener may close connections or change the listener sets.
        std::vector<std::shared_ptr<ClientSession>> clients;
        // The copied pointers keep each client alive and the iteration valid while listeners
        // change sessions_.
        clients.reserve(sessions_.size());
        for (const auto& entry : sessions_) {
            clients.push_back(entry.second);
        }
        for (const std::shared_ptr<ClientSession>& client : clients) {
            // Skips a client that an earlier listener closed in this same round.
            if (client->isOpen()) {
                client->getTimerTickListeners().tickAll();
            }
        }
        globalListeners_.tickAll();
    }

    // Declared first: destroyed last, after everything that refers to it.
    boost::asio::io_context loop_;
    // Optional so that shutdown() can drop the guard while the loop object lives on.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::shared_ptr<MessageProtocol::LoopGate> gate_;
    boost::asio::steady_timer tickTimer_;
    MessageProtocol::MessageServer acceptor_;
    std::map<std::string, TypeErasedCommand, std::less<>> commands_;
    // By session id, that is in the order the connections were accepted.
    std::map<std::uint64_t, std::shared_ptr<ClientSession>> sessions_;
    std::shared_ptr<const ExceptionMapper> mapper_;
    TimerTickListenerSet globalListeners_;
    ServerObjectRegistry objects_;

    // Read from any thread.
    std::atomic<bool> stopped_{false};
    std::atomic<std::size_t> sessionCount_{0};
    std::atomic<std::uint16_t> port_{0};
    bool discardCleanup_ = false;

    // Guards driver_ and the step to stopped. It is not held while the loop runs, so shutdown()
    // can get in and stop it.
    std::mutex stateMutex_;
    std::condition_variable driverLeft_;
    // The thread inside run() or poll(), if any.
    std::optional<std::thread::id> driver_;
};

Server::Server() : impl_(std::make_unique<Impl>())
{
    // The raw pointer stays valid because the command is stored inside the Impl it points to. The
    // list is in name order, as the map keeps it, and includes this command.
    auto listCommands = [impl = impl_.get()](ClientSession&) { return impl->commandNames(); };
    do_register<Detail::GetCommands>(GetTypeName(Identity<Detail::GetCommands>{}), listCommands,
                                     Detail::ArgumentTypeIsVoid<true>{},
                                     Detail::ResultTypeTag<Detail::GetCommands::result_type>{});
}

// Defined here, where Impl is a complete type, as unique_ptr needs to destroy it.
Server::~Server() = default;

std::uint16_t Server::open(std::uint16_t port, const std::string& address) { return impl_->open(port, address); }

void Server::run() { impl_->run(); }

// Blocks the calling thread until the server is stopped or a handler throws.
void Server::listen(std::uint16_t port, const std::string& address)
{
    open(port, address);
    run();
}

std::uint16_t Server::getPort() const { return impl_->port(); }

// Runs the cleanup() of clients whose closing is reported. From another thread it returns only
// after the driving thread has left the loop.
void Server::stop() { impl_->shutdown(true); }

bool Server::is_running() const { return impl_->isRunning(); }

std::size_t Server::getNumberOfSessions() const { return impl_->sessionCount(); }

void Server::registerCommandImpl(const std::string& name, TypeErasedCommand&& function)
{
    impl_->registerCommand(name, std::move(function));
}

void Server::setExceptionMapper(const ExceptionMapper& mapper) { impl_->setExceptionMapper(mapper); }

void Server::post_task(const std::function<void()>& task) { impl_->post(task); }

void Server::addGlobalTimerTickListener(TimerTickListener& listener) { impl_->globalListeners().add(listener); }

void Server::removeGlobalTimerTickListener(TimerTickListener& listener) { impl_->globalListeners().remove(listener); }

ServerObjectRegistry& Server::getObjects() { return impl_->objects(); }

const ServerObjectRegistry& Server::getObjects() const { return impl_->objects(); }

void Server::adopt(int connectedSocket) { impl_->adopt(connectedSocket); }

std::size_t Server::poll() { return impl_->poll(); }

void PostTask(Server& server, const std::function<void()>& task) { server.post_task(task); }

} // namespace Korbalux::RPC
