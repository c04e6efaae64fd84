#pragma once

// The server's clock, in nanoseconds since the Unix epoch. A real clock reads
// the system clock; a manual one stands still until a test advances it, so
// that timestamps and schedule firing are exact in tests.
//
// A command takes effect at the moment it reached the server, however long
// the work before it took: while a command is served, a real clock is held at
// that moment (ClockHold), and every figure it reads or change it makes stands
// there. Moments never go back: a command that arrived before the latest
// moment another command took effect at takes effect at that one instead.
//
// Threads: the server's loop thread only (SimServer hands test calls over to it).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimConfig.h"

namespace sim {

class SimClock {
public:
    SimClock(ClockMode mode, long long manualStartNs);

    // The time, in ns: a held real clock reads the moment it is held at.
    long long nowNs() const;
    bool isManual() const { return mode_ == ClockMode::Manual; }

    // The moment, in ns, a command that reached the server at `arrivedNs`
    // takes effect at: that one, unless another command took effect later
    // already. A manual clock's command takes effect at its now.
    long long momentFor(long long arrivedNs) const;
    // Holds a real clock at `atNs` (nowNs() reads it) until release(); a
    // manual clock is left alone. `effect`: a command that reads or changes
    // figures takes effect there, so that no later command takes effect
    // before it.
    void hold(long long atNs, bool effect);
    void release() { held_ = false; }

    // The commands of a real clock whose catch-up (the lazy work brought up
    // to their moment, sim/SimState.h) goes on in turns, by moment: no lazy
    // work goes past the earliest, so that a command's effects stand where it
    // arrived, and a later command takes effect only once it did. A manual
    // clock's commands take effect in the order served, and keep none.
    void beginCatchUp(long long momentNs);
    void endCatchUp(long long momentNs);
    // How far the catch-up of a command at `momentNs` may go now, in ns: its
    // moment, or the earliest moment another command's catch-up goes to; a
    // manual clock's now.
    long long catchUpTarget(long long momentNs) const;

    // The commands that go on in turns (their catch-up or their own work),
    // until they answered: each by its moment and `request`, its place in the
    // order served, and whom it holds back. What a reader may ask of their
    // moments is kept meanwhile (the receive lines fold nothing past the
    // earliest; on a manual clock every moment is its now).
    enum class Holds {
        // Every later command that reads or changes figures: a change not
        // made yet (its catch-up under way, or its work asked to hold them).
        Figures,
        // The same but reads of what commands fix: a change of what only
        // the lazy work decides, not made yet.
        LazyFigures,
        // Later changes: a read, whose figures must not move under it.
        Changes,
        // Nobody: a change going on in turns of its own work.
        Nothing,
    };
    // Who waits: a change, a read of what the lazy work decides, a read of
    // what commands fix.
    enum class Waiter { Change, LazyRead, CommandRead };
    // `lines`: the traffic interfaces whose receive lines a command reads or
    // changes, where it can tell (CommandTable::Entry::lines); none: any. A
    // read of what commands fix is not held by a change whose lines it does
    // not read.
    using Lines = std::optional<std::vector<Korbalux::RPC::RemoteId>>;
    void beginPending(long long momentNs, std::uint64_t request, Holds holds, Lines lines);
    void endPending(long long momentNs, std::uint64_t request);
    // Whether the command (`momentNs`, `request`) waits for one of them
    // before it that holds it.
    bool waitsForPending(long long momentNs, std::uint64_t request, Waiter who, const Lines& lines) const;
    // The earliest moment of them; none while no command goes on in turns.
    std::optional<long long> earliestReadableNs() const;

    // Who brings the lazy work up to a clock move: the observer at once, or
    // the catch-up of the commands served after it, in turns, so that a long
    // move keeps no other connection waiting.
    enum class Work { Now, InLaterTurns };
    // Moves a manual clock forward and returns the new time. Throws
    // std::logic_error for a real clock and std::invalid_argument for a negative
    // step or one that would overflow.
    long long advance(long long stepNs, Work work = Work::Now);

    // Called with the new time after every advance (the traffic engine hands
    // out what arrived meanwhile). One observer; a new one replaces it.
    void onAdvance(std::function<void(long long)> observer) { observer_ = std::move(observer); }

private:
    ClockMode mode_;
    long long manualNs_;
    bool held_ = false;
    long long heldNs_ = 0;
    // The latest moment a command took effect at.
    long long latestEffectNs_ = 0;
    std::multiset<long long> catchingUp_;
    struct Pending {
        Holds holds;
        Lines lines;
    };
    // By moment, then request.
    std::map<std::pair<long long, std::uint64_t>, Pending> pending_;
    std::function<void(long long)> observer_;
};

// Holds the clock for one run of a command (SimClock::hold), released as it
// goes out of scope, whichever way the run ends.
class ClockHold {
public:
    ClockHold(SimClock& clock, long long atNs, bool effect) : clock_(clock) { clock_.hold(atNs, effect); }
    ~ClockHold() { clock_.release(); }
    ClockHold(const ClockHold&) = delete;
    ClockHold& operator=(const ClockHold&) = delete;

private:
    SimClock& clock_;
};

} // namespace sim
