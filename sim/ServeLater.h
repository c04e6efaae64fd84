#pragma once

// Thrown by a handler that did one turn's share of a long piece of work and
// kept its progress where its next run finds it (a history's boundary totals,
// say): the dispatcher runs the request again, from the start, on a later turn
// of the server's loop, after whatever else is waiting there, so that one
// client's large request never holds up the others for long. Every run of
// the request carries the same CommandContext::request, and what a run changed
// before throwing must leave the next run's answer what the first run's would
// have been (see IntervalSampler::listedThroughFor).
//
// Threads: the server's loop thread only.

namespace sim {

struct ServeLater {};

} // namespace sim
