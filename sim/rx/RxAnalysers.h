#pragma once

// The analyser kinds of the simulator's receive engine (RxAnalyserObject.h),
// one per command family: what each keeps of the packets that pass its filter.
// Every kind counts the common receive counters (ReceiveTally.h); the names
// its counters go by are the printed names of the family's counter ids.

#include <map>
#include <string_view>

#include "sim/rx/ReceiveTally.h"
#include "sim/rx/RxAnalyserObject.h"
#include "sim/rx/SequenceTracker.h"
#include "sim/rx/TagSettings.h"

namespace sim {

// "Trigger.*": counts the packets that pass.
class TriggerObject : public RxAnalyserObject {
public:
    static constexpr std::string_view kKind = "trigger";
    using RxAnalyserObject::RxAnalyserObject;

    NamedCounters counters() const override;
    const ReceiveTally& tally() const { return tally_; }
    // Called by the history's sampler when it takes the totals at a boundary.
    void startInterval() { tally_.startInterval(); }

protected:
    void onArrival(const Arrival& arrival) override { tally_.add(arrival); }
    void clearCounters() override { tally_ = {}; }

private:
    ReceiveTally tally_;
};

// "SizeDistribution.*": counts them, and per size (bytes without CRC, as the
// transmit side's frame size counts go), so the sizes follow the senders' size
// modifiers.
class SizeDistributionObject : public RxAnalyserObject {
public:
    static constexpr std::string_view kKind = "size-distribution";
    using RxAnalyserObject::RxAnalyserObject;

    NamedCounters counters() const override;
    const ReceiveTally& tally() const { return tally_; }
    // Packets per size, sizes with none left out.
    const std::map<long long, long long>& sizes() const { return sizes_; }

protected:
    void onArrival(const Arrival& arrival) override;
    void clearCounters() override;

private:
    ReceiveTally tally_;
    std::map<long long, long long> sizes_;
};

// "OutOfSequence.*": counts them and analyses their sequence-number tags.
// Clearing forgets the sequences too: a run under way is taken up afresh from
// its next packet, one started since from its first packet.
class OutOfSequenceObject : public RxAnalyserObject {
public:
    static constexpr std::string_view kKind = "out-of-sequence";
    using RxAnalyserObject::RxAnalyserObject;

    NamedCounters counters() const override;
    const ReceiveTally& tally() const { return tally_; }
    const SequenceCounts& sequence() const { return sequence_.counts(); }
    // Called by the history's sampler when it takes the totals at a boundary.
    void startInterval() { tally_.startInterval(); }
    TagSettings& tag() { return tag_; }
    const TagSettings& tag() const { return tag_; }
    // Server clock; a run started then or later is expected from its first
    // packet on, one started earlier from the first of its packets to arrive.
    // Set at creation and by every clear (by the commands, which know the clock).
    long long countingSinceNs = 0;

protected:
    void onArrival(const Arrival& arrival) override;
    void clearCounters() override;

private:
    ReceiveTally tally_;
    SequenceTracker sequence_;
    TagSettings tag_{packet::SequenceNumber};
};

} // namespace sim
