/*
 * Runs a simulated server on a thread of its own and lets other threads look into it. The
 * constructor opens the listeners, then starts one thread that runs the event loop all of them
 * share; the server's state is worked on there. Accessors hand a task to that loop and wait for
 * its result, so they see the state between two handlers and never in the middle of one. Closed
 * connections are the exception: they are noted under a separate mutex, so that a caller can wait
 * for one without occupying the loop. Stopping queues the shutdown on the same loop and joins the
 * thread.
 */
#include "sim/SimServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/Logger.h"
#include "rpc/MessageServer.h"
#include "rpc/PollingLoop.h"
#include "rpc/SpinWindow.h"
#include "sim/CommandTable.h"
#include "sim/Dispatcher.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/HubsteadCommands.h"

namespace sim {

namespace {

// Takes literal addresses only, since make_address() resolves no host names: "localhost" is
// refused as not an IP address. Runs before anything is opened.
void CheckBindAddress(const SimConfig& config)
{
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(config.bindAddress, error);
    if (error) {
        throw std::invalid_argument("Not an IP address: " + config.bindAddress);
    }
    if (!address.is_loopback() && !config.allowRemote) {
        throw std::invalid_argument("Refusing to listen on " + config.bindAddress +
                                    ", which is not a loopback address, without allow-remote");
    }
}

} // namespace

// The listeners of one server: named, not anonymous, since the server's Impl
// holds them (and the simulator's files are compiled in batches).
namespace listeners {

// Accepts and closes at once: all an old server's port has to prove is that
// something listens there.
class ProbeListener {
public:
    ProbeListener(boost::asio::io_context& loop, const std::string& address, std::uint16_t port) : acceptor_(loop)
    {
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(address), port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
    }

    // Asked of the socket rather than the configuration, so that a configured port 0 gives the one
    // the system picked.
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Each accept arms the next one from its own handler, which keeps one accept outstanding until
    // the acceptor is closed. The handler holds a plain `this`, so the listener must live until
    // the loop runs no more handlers.
    void start()
    {
        acceptor_.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            if (error == boost::asio::error::operation_aborted || !acceptor_.is_open()) {
                return;
            }
            // The error_code form keeps a failing close from throwing out of the handler, which
            // would skip the start() below and end the chain.
            boost::system::error_code ignored;
            socket.close(ignored);
            start();
        });
    }

    void close()
    {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }

private:
    boost::asio::ip::tcp::acceptor acceptor_;
};

// One protocol listener with its own commands, its own state or another
// listener's: the Hubstead side shares the traffic side's, so that one clock,
// one id space, one journal and one set of fault rules cover both.
struct Endpoint {
    Endpoint(const SimConfig& config, boost::asio::io_context& loop,
             std::shared_ptr<Korbalux::RPC::MessageProtocol::LoopGate> gate)
        : ownState(std::make_unique<SimState>(config)),
          state(*ownState),
          dispatcher(state, commands, loop),
          acceptor(loop, dispatcher, std::move(gate))
    {
    }
    // ownState stays empty here: `shared` belongs to another endpoint, which must outlive this
    // one.
    Endpoint(SimState& shared, boost::asio::io_context& loop,
             std::shared_ptr<Korbalux::RPC::MessageProtocol::LoopGate> gate)
        : state(shared), dispatcher(state, commands, loop), acceptor(loop, dispatcher, std::move(gate))
    {
    }

    // Declared before `state`, which the first constructor binds to *ownState: members are
    // initialised in the order of declaration, so swapping the two would dereference an empty
    // pointer. The dispatcher likewise needs the state and the commands before it.
    std::unique_ptr<SimState> ownState;
    SimState& state;
    CommandTable commands;
    Dispatcher dispatcher;
    Korbalux::RPC::MessageProtocol::MessageServer acceptor;
};

} // namespace listeners

class SimServer::Impl {
public:
    // Everything up to the thread's start happens on the constructing thread, with no handler
    // running yet, so no lock is needed. Commands are registered before the ports open, and all
    // ports open before any accepts, so a failure on the way leaves no thread to join.
    explicit Impl(SimConfig config)
        : config_(std::move(config)),
          work_(loop_.get_executor()),
          gate_(std::make_shared<Korbalux::RPC::MessageProtocol::LoopGate>(loop_))
    {
        CheckBindAddress(config_);

        traffic_ = std::make_unique<listeners::Endpoint>(config_, loop_, gate_);
        RegisterTrafficServerCommands(traffic_->commands, config_.testControl);
        for (const CommandFamily& family : config_.extraCommands) {
            family(traffic_->commands);
        }
        traffic_->dispatcher.setTurnUnits(config_.turnUnits);
        traffic_->dispatcher.setConnectionObserver(
            [this](std::uint64_t id, bool open) { connectionChanged(id, open); });
        port_ = traffic_->acceptor.open(config_.bindAddress, config_.port);

        // Built on the traffic side's state, so the traffic endpoint must exist first. The
        // configuration's extra commands are registered on the traffic side only.
        if (config_.hubsteadPort) {
            hubstead_ = std::make_unique<listeners::Endpoint>(traffic_->state, loop_, gate_);
            RegisterHubsteadServerCommands(hubstead_->commands, config_.testControl);
            hubstead_->dispatcher.setTurnUnits(config_.turnUnits);
            hubstead_->dispatcher.setConnectionObserver(
                [this](std::uint64_t id, bool open) { connectionChanged(id, open); });
            hubsteadPort_ = hubstead_->acceptor.open(config_.bindAddress, *config_.hubsteadPort);
        }
        // A probe port that cannot be bound throws here, before any listener has begun to accept.
        if (config_.probePort) {
            probe_ = std::make_unique<listeners::ProbeListener>(loop_, config_.bindAddress, *config_.probePort);
            probePort_ = probe_->port();
        }

        traffic_->acceptor.start_accept();
        if (hubstead_) {
            hubstead_->acceptor.start_accept();
        }
        if (probe_) {
            probe_->start();
        }
        // Set before the thread exists, so that the first task it runs already finds the server
        // running.
        running_ = true;
        thread_ = std::thread([this] { serve(); });
    }

    ~Impl()
    {
        stop();
        gate_->close();
    }

    // A second call finds running_ false and returns, so the destructor may follow an explicit
    // stop(). Not for the loop's own thread, which cannot join itself.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            if (!running_) {
                return;
            }
            running_ = false;
            // Queued behind every accessor already posted, so those still run.
            boost::asio::post(loop_, [this] { shutdownOnLoop(); });
        }
        // Joined with runMutex_ released: a task still on the loop may call runOnLoop(), which
        // takes that mutex, and the two would otherwise wait for each other.
        thread_.join();
    }

    // Runs `task` with the state and returns once it is done. The packaged task carries an
    // exception from the loop thread to the caller through done.get(), so a failing accessor does
    // not end up in serve()'s log.
    void runOnLoop(const std::function<void(SimState&)>& task)
    {
        std::unique_lock<std::mutex> lock(runMutex_);
        // On the loop's thread, waiting for a posted job would be waiting for itself, so a nested
        // call runs its task directly. A stopped server has no loop to take the job, so the
        // caller's thread runs it.
        if (!running_ || loop_.get_executor().running_in_this_thread()) {
            lock.unlock();
            task(traffic_->state);
            return;
        }
        std::packaged_task<void()> job([&] { task(traffic_->state); });
        std::future<void> done = job.get_future();
        // Posted while runMutex_ is still held: stop() needs the same mutex to queue the shutdown,
        // so a job accepted here is always ahead of it and done.get() cannot wait for a job that
        // was never run.
        boost::asio::post(loop_, [&job] { job(); });
        lock.unlock();
        done.get();
    }

    Dispatcher& dispatcher() { return traffic_->dispatcher; }
    // The Hubstead side's, when it listens.
    Dispatcher* hubsteadDispatcher() { return hubstead_ ? &hubstead_->dispatcher : nullptr; }
    const CommandTable& commands() const { return traffic_->commands; }

    // The predicate looks at the recorded ids, so a connection that closed before the call gives
    // true at once. An id that never closes, or never existed, takes the whole `limit` and gives
    // false.
    bool waitUntilClosed(std::uint64_t connection, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(observedMutex_);
        return observedChange_.wait_for(lock, limit, [&] { return closed_.count(connection) != 0; });
    }

    const std::string& host() const { return config_.bindAddress; }
    std::uint16_t port() const { return port_; }
    std::optional<std::uint16_t> probePort() const { return probePort_; }
    std::optional<std::uint16_t> hubsteadPort() const { return hubsteadPort_; }

private:
    // An exception leaving a handler ends RunPolling(), and the loop around it enters again with
    // the remaining handlers still queued. A normal return ends the thread.
    void serve()
    {
        for (;;) {
            try {
                // Polling before it sleeps (rpc/PollingLoop.h): an idle simulator costs nothing.
                Korbalux::RPC::RunPolling(loop_, spin_);
                return;
            } catch (const std::exception& error) {
                // A test server that stops answering helps nobody: report and go on.
                if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::ERROR)) {
                    Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
                    helper.ss() << "burstmill-sim: " << Korbalux::Logging::EscapeForLog(error.what());
                }
            }
        }
    }

    // Runs on the loop's thread, so no handler is in progress while connections are closed. Each
    // endpoint stops accepting before its connections are closed, so that none joins in between.
    void shutdownOnLoop()
    {
        // The Hubstead side first: it uses the traffic side's state.
        for (listeners::Endpoint* endpoint : {hubstead_.get(), traffic_.get()}) {
            if (endpoint != nullptr) {
                endpoint->acceptor.closeAcceptor();
                endpoint->acceptor.closeAll();
                endpoint->dispatcher.dropPending();
            }
        }
        if (probe_) {
            probe_->close();
        }
        work_.reset();
        // Returns from the loop without working off what is still queued, which is why accessors'
        // jobs must stand ahead of this one.
        loop_.stop();
    }

    void connectionChanged(std::uint64_t id, bool open)
    {
        if (open) {
            return;
        }
        // Written on the loop's thread and read by waiting ones, hence the lock. All waiters are
        // woken, as each may wait for another id.
        std::lock_guard<std::mutex> lock(observedMutex_);
        closed_.insert(id);
        observedChange_.notify_all();
    }

    SimConfig config_;
    // Declared before everything that posts to it or waits on it, so that it
    // is destroyed last.
    boost::asio::io_context loop_;
    // Keeps the loop from returning when it has nothing to do. Optional, so that the shutdown can
    // let go of it.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::shared_ptr<Korbalux::RPC::MessageProtocol::LoopGate> gate_;
    std::unique_ptr<listeners::Endpoint> traffic_;
    // Declared after traffic_ and so destroyed before it, while the state it refers to still
    // exists.
    std::unique_ptr<listeners::Endpoint> hubstead_;
    std::unique_ptr<listeners::ProbeListener> probe_;
    Korbalux::RPC::SpinWindow spin_{Korbalux::RPC::SpinWindow::kSystemCallLooksPerYield};
    std::uint16_t port_ = 0;
    std::optional<std::uint16_t> probePort_;
    std::optional<std::uint16_t> hubsteadPort_;

    // Guards running_, and with it the order in which jobs and the shutdown are posted.
    std::mutex runMutex_;
    bool running_ = false;
    std::thread thread_;

    std::mutex observedMutex_;
    std::condition_variable observedChange_;
    std::set<std::uint64_t> closed_;
};

SimServer::SimServer(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
SimServer::~SimServer() = default;

void SimServer::stop() { impl_->stop(); }

const std::string& SimServer::host() const { return impl_->host(); }
std::uint16_t SimServer::port() const { return impl_->port(); }
std::optional<std::uint16_t> SimServer::probePort() const { return impl_->probePort(); }
std::optional<std::uint16_t> SimServer::hubsteadPort() const { return impl_->hubsteadPort(); }

void SimServer::runOnLoop(const std::function<void(SimState&)>& task) { impl_->runOnLoop(task); }

std::vector<JournalEntry> SimServer::journal(std::optional<std::uint64_t> connection)
{
    return withState([&](SimState& state) { return state.journal(connection); });
}

void SimServer::clearJournal()
{
    withState([](SimState& state) { state.clearJournals(); });
}

std::vector<std::uint64_t> SimServer::connectionIds()
{
    return withState([](SimState& state) { return state.connectionIds(); });
}

bool SimServer::waitUntilClosed(std::uint64_t connection, std::chrono::milliseconds limit)
{
    return impl_->waitUntilClosed(connection, limit);
}

void SimServer::addFault(Fault fault)
{
    withState([&](SimState& state) { state.faults().add(std::move(fault)); });
}

void SimServer::clearFaults()
{
    withState([](SimState& state) { state.faults().clear(); });
}

std::size_t SimServer::heldReplies()
{
    // With 2 replies held on the traffic side and 1 on the Hubstead side this gives 3; without a
    // Hubstead listener that side counts 0.
    return withState([this](SimState&) {
        Dispatcher* hubstead = impl_->hubsteadDispatcher();
        return impl_->dispatcher().heldCount() + (hubstead ? hubstead->heldCount() : 0);
    });
}

std::size_t SimServer::releaseHeld()
{
    return withState([this](SimState&) {
        Dispatcher* hubstead = impl_->hubsteadDispatcher();
        return impl_->dispatcher().releaseHeld() + (hubstead ? hubstead->releaseHeld() : 0);
    });
}

long long SimServer::clockNs()
{
    return withState([](SimState& state) { return state.clock().nowNs(); });
}

long long SimServer::advanceClock(long long stepNs)
{
    // Leaves advance() its default Work::Now, so the observer has run with the new time before
    // this returns.
    return withState([&](SimState& state) { return state.clock().advance(stepNs); });
}

void SimServer::setProfile(Profile profile)
{
    withState([&](SimState& state) { state.setProfile(profile); });
}

void SimServer::hideCommand(const std::string& command)
{
    // True only when the name starts with "Sim.", since rfind() from position 0 cannot match
    // further in. Refused before the state is touched.
    if (command.rfind("Sim.", 0) == 0) {
        throw std::invalid_argument("Control commands cannot be hidden: " + command);
    }
    withState([&](SimState& state) { state.hide(command); });
}

void SimServer::showCommand(const std::string& command)
{
    withState([&](SimState& state) { state.show(command); });
}

std::vector<std::string> SimServer::announcedCommands()
{
    // Lists the traffic side's table only. Profile and hidden commands are read in one task, so
    // the list never mixes two settings.
    return withState(
        [this](SimState& state) { return impl_->commands().announced(state.profile(), state.hiddenCommands()); });
}

} // namespace sim
