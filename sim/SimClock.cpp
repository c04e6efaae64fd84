/*
 * Decides which time a command sees and which other commands it must wait for. A manual clock has
 * one value that only advance() moves, so holds and catch-ups leave it alone; a real clock reads
 * the system time unless it is held. Commands that take several turns register with a begin call
 * and must be taken out by the matching end call, or later commands may go on waiting and later
 * catch-ups stay capped.
 */
#include "sim/SimClock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace sim {

SimClock::SimClock(ClockMode mode, long long manualStartNs) : mode_(mode), manualNs_(manualStartNs) {}

long long SimClock::nowNs() const
{
    if (mode_ == ClockMode::Manual) {
        return manualNs_;
    }
    if (held_) {
        return heldNs_;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long long SimClock::momentFor(long long arrivedNs) const
{
    if (mode_ == ClockMode::Manual) {
        return manualNs_;
    }
    // An arrival at 100 after an effect at 130 gives 130; one at 140 stays 140.
    return std::max(arrivedNs, latestEffectNs_);
}

void SimClock::hold(long long atNs, bool effect)
{
    if (mode_ == ClockMode::Manual) {
        return;
    }
    held_ = true;
    heldNs_ = atNs;
    if (effect) {
        latestEffectNs_ = std::max(latestEffectNs_, atNs);
    }
}

void SimClock::beginCatchUp(long long momentNs)
{
    if (mode_ != ClockMode::Manual) {
        catchingUp_.insert(momentNs);
    }
}

void SimClock::endCatchUp(long long momentNs)
{
    // Erased by iterator, not by value: two commands may share a moment, and the other one's entry
    // must stay.
    const auto found = catchingUp_.find(momentNs);
    if (found != catchingUp_.end()) {
        catchingUp_.erase(found);
    }
}

void SimClock::beginPending(long long momentNs, std::uint64_t request, Holds holds, Lines lines)
{
    pending_[{momentNs, request}] = Pending{holds, std::move(lines)};
}

void SimClock::endPending(long long momentNs, std::uint64_t request) { pending_.erase({momentNs, request}); }

bool SimClock::waitsForPending(long long momentNs, std::uint64_t request, Waiter who, const Lines& lines) const
{
    // Lines are apart only when both sides named theirs and none is shared; an unknown set counts
    // as overlapping.
    const auto apart = [&lines](const Lines& theirs) {
        return lines && theirs && std::none_of(lines->begin(), lines->end(), [&theirs](const auto& line) {
                   return std::find(theirs->begin(), theirs->end(), line) != theirs->end();
               });
    };
    const auto holds = [who, &apart](const Pending& pending) {
        switch (pending.holds) {
        case Holds::Figures:
            return who != Waiter::CommandRead || !apart(pending.lines);
        case Holds::LazyFigures:
            return who != Waiter::CommandRead;
        case Holds::Changes:
            return who == Waiter::Change;
        case Holds::Nothing:
            return false;
        }
        return true;
    };
    // Entries before this key only, so a command never waits for itself; at an equal moment the
    // lower request number goes first.
    const auto before = pending_.lower_bound({momentNs, request});
    return std::any_of(pending_.begin(), before, [&holds](const auto& each) { return holds(each.second); });
}

std::optional<long long> SimClock::earliestReadableNs() const
{
    return pending_.empty() ? std::nullopt : std::optional<long long>(pending_.begin()->first.first);
}

long long SimClock::catchUpTarget(long long momentNs) const
{
    if (mode_ == ClockMode::Manual) {
        return manualNs_;
    }
    // With catch-ups to 100 and 150 under way, the command at 150 may go to 100 for now.
    return catchingUp_.empty() ? momentNs : std::min(momentNs, *catchingUp_.begin());
}

long long SimClock::advance(long long stepNs, Work work)
{
    if (mode_ != ClockMode::Manual) {
        throw std::logic_error("The clock is not manual");
    }
    if (stepNs < 0) {
        throw std::invalid_argument("A clock step cannot be negative: " + std::to_string(stepNs));
    }
    // Compared by subtraction, since adding first could overflow.
    if (stepNs > std::numeric_limits<long long>::max() - manualNs_) {
        throw std::invalid_argument("A clock step beyond the end of time: " + std::to_string(stepNs));
    }
    manualNs_ += stepNs;
    if (observer_ && work == Work::Now) {
        observer_(manualNs_);
    }
    return manualNs_;
}

} // namespace sim
