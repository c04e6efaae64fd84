/*
 * Combines receive statistics gathered apart. Counts add up and subtract field by field, with no
 * check for a negative result, while merge widens times and sizes through Keep.
 */
#include "sim/traffic/Counters.h"

#include <algorithm>

namespace sim {

namespace {

// An absent `other` changes nothing, and an absent `into` takes the other's value without asking
// `pick`. Absence thus never acts as zero: merging an absent first time with 500 gives 500.
template <typename Pick>
void Keep(std::optional<long long>& into, const std::optional<long long>& other, Pick pick)
{
    if (other) {
        into = into ? pick(*into, *other) : *other;
    }
}

} // namespace

void ReceiveExtremes::merge(const ReceiveExtremes& other)
{
    const auto lower = [](long long a, long long b) { return std::min(a, b); };
    const auto higher = [](long long a, long long b) { return std::max(a, b); };
    Keep(firstNs, other.firstNs, lower);
    Keep(lastNs, other.lastNs, higher);
    Keep(minimumSize, other.minimumSize, lower);
    Keep(maximumSize, other.maximumSize, higher);
}

RxCounters& RxCounters::operator+=(const RxCounters& other)
{
    unicastPackets += other.unicastPackets;
    unicastBytes += other.unicastBytes;
    broadcastPackets += other.broadcastPackets;
    broadcastBytes += other.broadcastBytes;
    return *this;
}

RxCounters& RxCounters::operator-=(const RxCounters& other)
{
    unicastPackets -= other.unicastPackets;
    unicastBytes -= other.unicastBytes;
    broadcastPackets -= other.broadcastPackets;
    broadcastBytes -= other.broadcastBytes;
    return *this;
}

} // namespace sim
