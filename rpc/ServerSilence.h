#pragma once

// How long one server has owed a connection an answer without a word: the
// measure by which a removal gives up on a server that stopped answering while
// it goes on for as long as one that answers keeps answering, however much it
// has to do.
//
// The server is silent from the later of the last reply it sent and the moment
// it was last asked something while it owed nothing; while it owes nothing it
// is not silent at all.
//
// Threads: requests are counted on the threads that send them, replies on the
// thread that reads them; any thread may ask.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korbalux::RPC {

class ServerSilence {
public:
    using Clock = std::chrono::steady_clock;

    // A request that wants a reply left for the server; returns the moment,
    // for settled().
    Clock::time_point asked() noexcept;
    // The reply to the request asked at `askedAt` came (`heard`) or it ended
    // without one (the connection failed, the request was dropped).
    void settled(bool heard, Clock::time_point askedAt) noexcept;

    // Whether a request sent is still without its reply.
    bool owes() const noexcept;
    // How many requests sent are still without their reply.
    std::int64_t owed() const noexcept;
    // Blocks until fewer than `count` requests are owed or `until` has
    // passed; whether fewer are owed.
    bool AwaitFewerOwed(std::int64_t count, Clock::time_point until) const;
    // Since when the server has said nothing (meaningful while it owes()).
    Clock::time_point silentSince() const noexcept;
    // Whether a reply came after `moment`.
    bool heardAfter(Clock::time_point moment) const noexcept;
    // The longest a request that was answered waited for its reply: how long
    // this server takes, its queue included; zero before any reply.
    Clock::duration slowestReply() const noexcept;

private:
    static std::int64_t Now() noexcept;

    std::atomic<std::int64_t> owed_{0};
    // Waiters for fewer owed requests, woken as replies settle.
    mutable std::mutex mutex_;
    mutable std::condition_variable fewer_;
    mutable std::atomic<int> waiters_{0};
    std::atomic<std::int64_t> heardNs_{0};
    std::atomic<std::int64_t> askedNs_{0};
    std::atomic<std::int64_t> slowestReplyNs_{0};
};

} // namespace Korbalux::RPC
