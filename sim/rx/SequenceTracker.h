#pragma once

// Sequence analysis of the numbers a sequence-number tag carries (the sender's
// packet index, 32 bits, wrapping): each number is expected to be one more
// than the highest seen so far.
//
//   higher than expected  the numbers skipped count as missing (the biggest
//                         such gap is kept), and are awaited;
//   lower than expected   out of sequence; when it is one still awaited, it
//                         is missing no more (a reordered packet);
//   no tag in the packet  invalid.
//
// So a lost packet counts once as missing as soon as a later one arrives, and
// a packet held back behind its successor counts once as out of sequence and
// not as missing. Awaited numbers further than kAwaitedWindow behind the
// highest stay missing for good, which bounds the memory a lossy link costs.

#include <cstdint>
#include <optional>
#include <set>

namespace sim {

inline constexpr long long kAwaitedWindow = 65536;

struct SequenceCounts {
    long long outOfSequence = 0;
    long long invalid = 0;
    long long missing = 0;
    long long biggestGap = 0;
};

class SequenceTracker {
public:
    // `sequence`: the tag's value (only its low 32 bits count); none when the
    // packet holds no tag.
    void add(std::optional<std::uint64_t> sequence);
    const SequenceCounts& counts() const { return counts_; }

private:
    SequenceCounts counts_;
    // The next number expected, unwrapped to 64 bits; none before the first.
    std::optional<long long> expected_;
    std::set<long long> awaited_;
};

} // namespace sim
