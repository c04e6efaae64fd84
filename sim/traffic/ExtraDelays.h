#pragma once

// How much later than its link's least delay each use of a frame template
// arrives (jitter, reordering), with what a template's uses share worked out
// once: the frame-by-frame paths ask it of every frame.

#include <cstddef>
#include <vector>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {

// How far the jitter spreads the delays beyond the least one: the jitter, or
// twice the latency when half the jitter is more.
Wide JitterSpread(const LinkImpairment& link);

// ExtraDelay (Delivery.h) of one template's uses. Holds on to the run.
class ExtraDelays {
public:
    ExtraDelays(const StreamRun& run, std::size_t index);
    // In nanoseconds, for use `use` of the template.
    Wide of(long long use) const;

private:
    const StreamRun* run_;
    std::size_t index_;
    Wide spread_;
    HashesOf jitter_;
    BelowRange jitterRange_;
    HashesOf reorder_;
};

// Per template of the run, in its order.
std::vector<ExtraDelays> ExtraDelaysOf(const StreamRun& run);

} // namespace sim::traffic
