#pragma once

// Sequence analysis of the numbers a sequence-number tag carries (the sender's
// packet index, 32 bits, wrapping), one sequence space per run of a sender:
// a stream started again numbers its packets from 0 in a space of its own, so
// its new numbers are never taken for the old run's late packets.
//
// In its space each number is expected to be one more than the highest seen:
//
//   higher than expected  the numbers skipped are missing (the biggest such
//                         gap is kept): a packet is missing once a later one
//                         of its run has arrived and it has not, counted at
//                         that arrival;
//   lower than expected   out of sequence: it arrived after a later one of its
//                         run, so it was counted missing then, and stays so;
//   no tag in the packet  invalid.
//
// The rule is one whatever made a packet late or lost (the link's loss or
// reordering, jitter, a full queue, a restart), and every count only grows, so
// no interval of a history is negative. A run that began while the analyser
// was counting is expected from its first packet on, so its packets before the
// first to arrive are missing then too; one that began earlier is taken up
// from the first of its packets to arrive. Once a run's last packet has
// arrived, what it sent since it was taken up is received + missing - out of
// sequence; packets after the last of a run to arrive are known to nobody.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace sim {

struct SequenceCounts {
    long long outOfSequence = 0;
    long long invalid = 0;
    long long missing = 0;
    long long biggestGap = 0;
};

// Sequence spaces kept at most: beyond it the one heard from least recently is
// forgotten (its next packet starts it afresh), which bounds what many
// restarts cost.
inline constexpr std::size_t kSequenceSpaces = 4096;

class SequenceTracker {
public:
    SequenceTracker() = default;
    // It points into its own spaces: a copy would point into the original's.
    SequenceTracker(const SequenceTracker&) = delete;
    SequenceTracker& operator=(const SequenceTracker&) = delete;
    SequenceTracker(SequenceTracker&&) = default;
    SequenceTracker& operator=(SequenceTracker&&) = default;

    // `run`: the sequence space (Arrival::run); `before`: how many packets of
    // the run, sent before this one, were expected here (its index in the run
    // when the run began while this tracker was counting, else 0), which only
    // the run's first packet to arrive uses. `sequence`: the tag's value (only
    // its low 32 bits count); none when the packet holds no tag (by
    // reference: an optional passed by value stalls the call per packet).
    void add(std::uint64_t run, long long before, const std::optional<std::uint64_t>& sequence);
    const SequenceCounts& counts() const { return counts_; }

private:
    struct Space {
        // The next number expected, unwrapped to 64 bits.
        long long expected = 0;
        // When it was last heard from, in packets this tracker took.
        std::uint64_t heard = 0;
    };
    Space& space(std::uint64_t run, long long expected);

    SequenceCounts counts_;
    std::map<std::uint64_t, Space> spaces_;
    // The space of the last packet, which the next one most likely shares.
    std::uint64_t lastRun_ = 0;
    Space* last_ = nullptr;
    std::uint64_t heard_ = 0;
};

} // namespace sim
