#pragma once

// What became of the requests destroying an object (a command whose name holds
// "Destroy") that one thread sent during a scope: the account a removal or a
// teardown gives of what it may have left on its server. The client
// (rpc/Client.h) counts every such request of a thread with a tally in force,
// however it is sent (awaited, read on the calling thread, or not awaited),
// and each reply as it arrives.
//
// Threads: a tally is made and ended on one thread; its outcomes are shared
// with the requests, whose replies arrive on their connection's input/output
// thread, also after the tally's scope.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace Korbalux::RPC {

class DestroyOutcomes {
public:
    // A destroy request sent, or one that failed before it could leave.
    void sent() noexcept;
    // The reply payload of one sent (rpc/Client.h's reply tree). For one its
    // sender waited for (`awaited`), a refusal (any result code but success,
    // or a reply that cannot be read) counts as such: the object stays. One
    // sent without waiting counts as answered whatever the reply: such a
    // destroy may follow its parent's, which took the object with it, and be
    // refused for that alone.
    void answered(const std::string& payload, bool awaited) noexcept;

    // Sent and not answered so far: the connection failed or closed first,
    // or the reply has not come (yet).
    std::size_t unanswered() const noexcept;
    // Awaited and answered with an error: the server refused the destroy.
    std::size_t refused() const noexcept;

private:
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> confirmed_{0};
    std::atomic<std::size_t> refused_{0};
};

class DestroyTally {
public:
    // Counts this thread's destroy requests from now on, unless a tally is in
    // force on the thread already: that one goes on counting them (owns()).
    DestroyTally();
    ~DestroyTally();
    DestroyTally(const DestroyTally&) = delete;
    DestroyTally& operator=(const DestroyTally&) = delete;

    // Whether this tally counts, rather than one in force when it was made.
    bool owns() const noexcept { return owns_; }
    // The outcomes counted (an enclosing tally's where this one does not own).
    const DestroyOutcomes& outcomes() const noexcept { return *outcomes_; }

    // Where a destroy request this thread sends now counts; null without a
    // tally in force.
    static std::shared_ptr<DestroyOutcomes> Current() noexcept;

private:
    std::shared_ptr<DestroyOutcomes> outcomes_;
    bool owns_;
};

} // namespace Korbalux::RPC
