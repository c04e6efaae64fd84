/*
 * Folds each arrival into two sets of figures, one running since counting began and one since the
 * latest startInterval. Both start out absent, and the first arrival fills them.
 */
#include "sim/rx/ReceiveTally.h"

#include <algorithm>

namespace sim {

void ReceiveTally::add(const Arrival& arrival)
{
    const long long size = arrival.size;
    ++packets;
    bytes += size;
    if (!firstNs) {
        firstNs = arrival.arrivalNs;
    }
    lastNs = arrival.arrivalNs;
    // With no value yet, the size is compared with itself: a first packet of 64 sets both limits
    // to 64, and one of 1500 then raises only the maximum.
    minimumSize = std::min(minimumSize.value_or(size), size);
    maximumSize = std::max(maximumSize.value_or(size), size);
    if (!intervalFirstNs) {
        intervalFirstNs = arrival.arrivalNs;
    }
    intervalMinimumSize = std::min(intervalMinimumSize.value_or(size), size);
    intervalMaximumSize = std::max(intervalMaximumSize.value_or(size), size);
}

// The running totals stay, since interval counts come from subtracting them.
void ReceiveTally::startInterval()
{
    intervalFirstNs.reset();
    intervalMinimumSize.reset();
    intervalMaximumSize.reset();
}

void ReceiveTally::appendTo(NamedCounters& counters) const
{
    counters.emplace_back("PacketCount", packets);
    counters.emplace_back("ByteCount", bytes);
    const std::pair<const char*, const std::optional<long long>*> optional[] = {
        {"TimestampFirst", &firstNs},
        {"TimestampLast", &lastNs},
        {"FramesizeMinimum", &minimumSize},
        {"FramesizeMaximum", &maximumSize},
    };
    for (const auto& [name, value] : optional) {
        if (*value) {
            counters.emplace_back(name, **value);
        }
    }
}

} // namespace sim
