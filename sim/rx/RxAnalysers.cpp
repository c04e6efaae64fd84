/*
 * Implements what each analyser kind counts for a packet that passed the filter, and how its
 * counters are listed by name. Each kind feeds the shared tally first and then its own figures,
 * and clearing resets both together so that they cover the same packets.
 */
#include "sim/rx/RxAnalysers.h"

namespace sim {

NamedCounters TriggerObject::counters() const
{
    NamedCounters named;
    tally_.appendTo(named);
    return named;
}

void SizeDistributionObject::clearCounters()
{
    tally_ = {};
    sizes_.clear();
}

NamedCounters SizeDistributionObject::counters() const
{
    NamedCounters named;
    tally_.appendTo(named);
    return named;
}

void SizeDistributionObject::onArrival(const Arrival& arrival)
{
    tally_.add(arrival);
    // A size seen for the first time starts at zero.
    ++sizes_[arrival.size];
}

// Leaves countingSinceNs alone; the clear command sets it afterwards.
void OutOfSequenceObject::clearCounters()
{
    tally_ = {};
    sequence_ = {};
}

NamedCounters OutOfSequenceObject::counters() const
{
    NamedCounters named;
    tally_.appendTo(named);
    const SequenceCounts& counts = sequence_.counts();
    named.emplace_back("OutOfSequenceCount", counts.outOfSequence);
    named.emplace_back("InvalidSequenceCount", counts.invalid);
    named.emplace_back("MissingPacketCount", counts.missing);
    named.emplace_back("BiggestSequenceGap", counts.biggestGap);
    return named;
}

// With counting since 100, a run begun at 150 hands over its packet number, one begun at 50 hands
// over 0.
void OutOfSequenceObject::onArrival(const Arrival& arrival)
{
    tally_.add(arrival);
    // A run that began while counting is expected from its first packet on.
    const long long before = arrival.runStartNs >= countingSinceNs ? arrival.packet : 0;
    sequence_.add(arrival.run, before, tag_.read(arrival));
}

} // namespace sim
