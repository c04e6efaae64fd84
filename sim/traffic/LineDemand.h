#pragma once

// What senders ask of a line, summed exactly. A sender of b bits every g ns
// asks b * 10^9 / g bits per second, seldom a whole number: rounded one by one
// before the sum, three senders of a third of a line each would ask more than
// the line and the third be refused, or two just over half each would both be
// let in. The sum is kept as one fraction over a common denominator, both
// unbounded natural numbers, so that no set of gaps overflows it, and compared
// with a line's speed without rounding.
//
// A value type. Its size grows with the gaps that share no factor with those
// added before, not with the number of senders; it allocates nothing until
// the common denominator passes 64 bits.

#include <cstdint>
#include <vector>

namespace sim::traffic {

class LineDemand {
public:
    // Adds a sender of `bits` bits (a frame with what the line adds to it)
    // every `gapNs` ns. `gapNs` is at least 1.
    void add(std::uint64_t bits, std::uint64_t gapNs);

    // Whether the senders added ask at most `speedBps` bits per second.
    bool within(long long speedBps) const;

    // A natural number of any size: 64-bit words, least significant first,
    // without leading zero words (zero is no word at all).
    struct Natural {
        std::vector<std::uint64_t> words;
    };

private:
    // The bits per second asked, times the denominator, and the least common
    // multiple of the gaps added (as far as their bits left a factor; 1 while
    // nothing was added): in plain integers while they fit, which equal gaps
    // or gaps that divide one another always do...
    unsigned __int128 numerator_ = 0;
    std::uint64_t denominator_ = 1;
    // ...and as natural numbers of any size from the first sum that does not.
    bool large_ = false;
    Natural largeNumerator_;
    Natural largeDenominator_;
};

} // namespace sim::traffic
