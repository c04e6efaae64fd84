#pragma once

// The server's clock, in nanoseconds since the Unix epoch. A real clock reads
// the system clock; a manual one stands still until a test advances it, so
// that timestamps and schedule firing are exact in tests.
//
// Threads: the server's loop thread only (SimServer hands test calls over to it).

#include <functional>
#include <utility>

#include "sim/SimConfig.h"

namespace sim {

class SimClock {
public:
    SimClock(ClockMode mode, long long manualStartNs);

    long long nowNs() const;
    bool isManual() const { return mode_ == ClockMode::Manual; }

    // Moves a manual clock forward and returns the new time. Throws
    // std::logic_error for a real clock and std::invalid_argument for a negative
    // step or one that would overflow.
    long long advance(long long stepNs);

    // Called with the new time after every advance (the traffic engine hands
    // out what arrived meanwhile). One observer; a new one replaces it.
    void onAdvance(std::function<void(long long)> observer) { observer_ = std::move(observer); }

private:
    ClockMode mode_;
    long long manualNs_;
    std::function<void(long long)> observer_;
};

} // namespace sim
