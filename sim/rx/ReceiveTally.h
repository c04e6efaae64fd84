#pragma once

// The counters every receive analyser keeps of the packets it took: packets,
// bytes (without CRC, as the port counters count them), first and last arrival
// and the smallest and largest size. Times and sizes are absent while nothing
// was counted.
//
// It also keeps the first arrival and the size range since its history's
// sampler last took an interval boundary (startInterval): an interval's first
// time and sizes are not known from the totals at its two ends.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/traffic/ArrivalFeed.h"

namespace sim {

// A counter as the control commands show it: the printed name of its counter id
// ("PacketCount", "TimestampFirst", ...) and its value.
using NamedCounters = std::vector<std::pair<std::string, long long>>;

struct ReceiveTally {
    long long packets = 0;
    long long bytes = 0;
    std::optional<long long> firstNs;
    std::optional<long long> lastNs;
    std::optional<long long> minimumSize;
    std::optional<long long> maximumSize;
    // The same since the latest startInterval (or since counting began).
    std::optional<long long> intervalFirstNs;
    std::optional<long long> intervalMinimumSize;
    std::optional<long long> intervalMaximumSize;

    void add(const Arrival& arrival);
    // An interval starts: the interval's first time and sizes are forgotten.
    void startInterval();
    // The counters present, in counter-id order.
    void appendTo(NamedCounters& counters) const;
};

} // namespace sim
