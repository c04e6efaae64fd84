#include "sim/traffic/Counters.h"

namespace sim {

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
