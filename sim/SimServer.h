#pragma once

// A simulated traffic server in this process: listens (loopback, port 0 by
// default), serves on a background thread, and lets the C++ test that owns it
// read and steer it directly: journal, faults, hold queue, clock, profile,
// state.
//
// Threads: the accessors may be called from any thread; each runs on the
// server's loop thread, in order with the requests, and returns its result.
// They also work after stop(). The object itself is owned by one thread, which
// constructs and destroys it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/CommandTable.h"
#include "sim/Fault.h"
#include "sim/Journal.h"
#include "sim/SimConfig.h"
#include "sim/SimState.h"

namespace sim {

class SimServer {
public:
    // Opens every listener of `config` and starts serving. Throws
    // std::invalid_argument for a non-loopback bind address without
    // config.allowRemote, and boost::system::system_error when a listener cannot
    // be opened (nothing keeps running then).
    explicit SimServer(SimConfig config = {});
    // stop(), if not done.
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Closes the listeners and every connection (their objects are released),
    // drops held replies and joins the loop thread. Idempotent. Not from a
    // command handler: it waits for the thread that runs them.
    void stop();

    const std::string& host() const;
    std::uint16_t port() const;
    std::optional<std::uint16_t> probePort() const;
    std::optional<std::uint16_t> hubsteadPort() const;

    // ---- Test access -----------------------------------------------------------

    // One connection's requests, or every connection's, in order.
    std::vector<JournalEntry> journal(std::optional<std::uint64_t> connection = std::nullopt);
    void clearJournal();
    // Connections kept (open or closed), in the order they were accepted.
    std::vector<std::uint64_t> connectionIds();
    // Waits, at most `limit`, until the connection has closed and its objects
    // are released; false when the limit passed first.
    bool waitUntilClosed(std::uint64_t connection, std::chrono::milliseconds limit);

    void addFault(Fault fault);
    void clearFaults();
    std::size_t heldReplies();
    std::size_t releaseHeld();

    long long clockNs();
    long long advanceClock(long long stepNs);

    void setProfile(Profile profile);
    void hideCommand(const std::string& command);
    void showCommand(const std::string& command);
    // What "RPC.Server.GetCommands" answers now.
    std::vector<std::string> announcedCommands();

    // Runs `f(SimState&)` on the loop thread and returns its result; for what the
    // accessors above do not cover (objects of later command families).
    template <typename F>
    auto withState(F f) -> std::invoke_result_t<F&, SimState&>;

private:
    void runOnLoop(const std::function<void(SimState&)>& task);

    class Impl;
    std::unique_ptr<Impl> impl_;
};

template <typename F>
auto SimServer::withState(F f) -> std::invoke_result_t<F&, SimState&>
{
    using R = std::invoke_result_t<F&, SimState&>;
    if constexpr (std::is_void_v<R>) {
        runOnLoop([&](SimState& state) { f(state); });
    } else {
        std::optional<R> result;
        runOnLoop([&](SimState& state) { result.emplace(f(state)); });
        return std::move(*result);
    }
}

} // namespace sim
