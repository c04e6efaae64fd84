// What senders ask of a line is summed without rounding, whatever their gaps:
// sums that fill a line exactly fit it, and a fraction of a bit per second
// more does not, also where only the exact fraction, over a common
// denominator past 64 bits, tells them apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/LineDemand.h"

namespace sim::traffic {
namespace {

struct Sender {
    std::uint64_t bits;
    std::uint64_t gapNs;
};

struct Row {
    std::string name;
    std::vector<Sender> senders;
    long long speedBps;
    bool within;
};

// Primes just below 2^32: the product of any three passes 64 bits. A sender of
// as many bits as its gap's nanoseconds asks exactly 10^9 bit/s.
constexpr std::uint64_t kP1 = 4294967291ULL;
constexpr std::uint64_t kP2 = 4294967279ULL;
constexpr std::uint64_t kP3 = 4294967231ULL;

TEST(LineDemandTest, SumsFillALineExactlyAndNotABitPerSecondMore)
{
    // A 60-byte frame with preamble, CRC and the least gap: 672 bits.
    constexpr std::uint64_t kFrame = 672;
    const std::vector<Row> rows{
        {"nothing fits any line", {}, 0, true},
        {"three thirds of 1 Gbit/s", {{kFrame, 2016}, {kFrame, 2016}, {kFrame, 2016}}, 1'000'000'000, true},
        {"three thirds of a line 1 bit/s slower", {{kFrame, 2016}, {kFrame, 2016}, {kFrame, 2016}}, 999'999'999, false},
        {"a third beside two thirds", {{kFrame, 2016}, {kFrame, 1008}}, 1'000'000'000, true},
        {"a seventh beside six sevenths", {{kFrame, 4704}, {kFrame, 784}}, 1'000'000'000, true},
        {"two senders each just over half", {{kFrame, 1343}, {kFrame, 1343}}, 1'000'000'000, false},
        {"three primes' worth past 64 bits", {{kP1, kP1}, {kP2, kP2}, {kP3, kP3}}, 3'000'000'000, true},
        {"three primes' worth past 64 bits on a slower line",
         {{kP1, kP1}, {kP2, kP2}, {kP3, kP3}},
         2'999'999'999,
         false},
        {"a fraction of a bit per second more past 64 bits",
         {{kP1, kP1}, {kP2, kP2}, {kP3 + 1, kP3}},
         3'000'000'000,
         false},
        {"that fraction within the next bit per second", {{kP1, kP1}, {kP2, kP2}, {kP3 + 1, kP3}}, 3'000'000'001, true},
        // Shares whose fractions sum to 1/(kP1 kP2 kP3) below (above) a whole
        // number: closer than fixed point tells, so only the exact sum can.
        {"a hair below a whole number of bits per second",
         {{3788145628, kP1}, {14385737, kP2}, {2729515725, kP3}},
         1'520'860'739,
         true},
        {"a hair above a whole number of bits per second",
         {{506821663, kP1}, {4280581542, kP2}, {1565451506, kP3}},
         1'479'139'261,
         false},
        {"equal gaps stay exact however many", std::vector<Sender>(1000, Sender{kFrame, 672'000}), 1'000'000'000, true},
        {"equal gaps past the line", std::vector<Sender>(1001, Sender{kFrame, 672'000}), 1'000'000'000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LineDemand demand;
        for (const Sender& sender : row.senders) {
            demand.add(sender.bits, sender.gapNs);
        }
        EXPECT_EQ(demand.within(row.speedBps), row.within);
        if (!row.senders.empty()) {
            // The last sender weighed before it is added.
            LineDemand before;
            for (std::size_t n = 0; n + 1 < row.senders.size(); ++n) {
                before.add(row.senders[n].bits, row.senders[n].gapNs);
            }
            EXPECT_EQ(before.withinWith(row.senders.back().bits, row.senders.back().gapNs, row.speedBps), row.within);
        }
    }
}

} // namespace
} // namespace sim::traffic
