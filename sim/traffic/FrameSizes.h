#pragma once

// Frame sizes: the size of every use of a frame template (fixed, growing or
// random from a table of kRandomSizePeriod) and byte counts over any range of
// uses in closed form.

#include <map>
#include <utility>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {

// Bytes (without CRC) of use `use`.
long long SizeOf(const PlannedFrame& frame, long long use);
// The largest size any use can have.
long long LargestSize(const PlannedFrame& frame);
// The smallest, bytes without CRC.
long long SmallestSize(const PlannedFrame& frame);
// Bytes of the first `uses` uses.
Wide BytesOf(const PlannedFrame& frame, long long uses);
// Smallest and largest size among uses [from, to), to > from.
std::pair<long long, long long> SizeRange(const PlannedFrame& frame, long long from, long long to);
// Adds uses [from, to) to transmit counters (packets, bytes, sizes; not times).
void Merge(TxCounters& into, const PlannedFrame& frame, long long from, long long to);
// Uses [from, to) per size; sizes with none left out.
std::map<long long, long long> SizeCounts(const PlannedFrame& frame, long long from, long long to);

} // namespace sim::traffic
