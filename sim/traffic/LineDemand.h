#pragma once

// What senders ask of a line, summed exactly. A sender of b bits every g ns
// asks b * 10^9 / g bits per second, seldom a whole number: rounded one by one
// before the sum, three senders of a third of a line each would ask more than
// the line and the third be refused, or two just over half each would both be
// let in.
//
// The sum is kept in fixed point, each share rounded down and up to 2^-64 bit/s,
// which settles any sum farther than that from the line's speed at once; a sum
// that close (a line filled exactly) is settled by the exact fraction of the
// senders' shares over their common denominator, natural numbers of any size,
// so that no set of gaps overflows it.
//
// A value type holding its senders (for that exact sum): adding one costs a
// few 128-bit divisions, whatever the gaps.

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
    // Whether they would, with one more of `bits` bits every `gapNs` ns.
    bool withinWith(std::uint64_t bits, std::uint64_t gapNs, long long speedBps) const;

    // A natural number of any size: 64-bit words, least significant first,
    // without leading zero words (zero is no word at all).
    struct Natural {
        std::vector<std::uint64_t> words;
    };

private:
    struct Sender {
        std::uint64_t bits;
        std::uint64_t gapNs;
    };
    // One sender's share in fixed point: its whole bits per second, and the
    // rest in units of 2^-64 bit/s rounded down (up: one more unless exact).
    struct Share {
        __int128 whole;
        unsigned __int128 rest;
        bool exact;
    };
    static Share ShareOf(std::uint64_t bits, std::uint64_t gapNs);
    bool exactlyWithin(long long speedBps, const Sender* extra) const;

    __int128 whole_ = 0;
    unsigned __int128 restDown_ = 0;
    unsigned __int128 restUp_ = 0;
    std::vector<Sender> senders_;
};

} // namespace sim::traffic
