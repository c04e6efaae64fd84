// Connections sharing the lines their data crosses: equal shares, what a
// connection held back by its own pace leaves going to the others, the slower
// end of a connection bounding it, the two directions of an interface apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/tcp/TcpLineShares.h"

namespace sim {
namespace {

constexpr long long kGigabit = 1'000'000'000LL;
// A full segment of 1460 bytes with 54 of headers and 24 of FCS, preamble and gap.
constexpr long long kWireBytes = 1460 + 54 + 24;
// Its time on a 1 Gbit/s line.
constexpr long long kPaceNs = kWireBytes * 8;

TcpLine Sending(long long interface, long long speedBps = kGigabit)
{
    return {Korbalux::RPC::RemoteId(interface), true, speedBps};
}

TcpLine Receiving(long long interface, long long speedBps = kGigabit)
{
    return {Korbalux::RPC::RemoteId(interface), false, speedBps};
}

LineDemand Demand(std::vector<TcpLine> lines, long long connections = 1, long long ownPaceNs = 0)
{
    return {std::move(lines), connections, kWireBytes, ownPaceNs};
}

struct ShareRow {
    std::string name;
    std::vector<LineDemand> demands;
    std::vector<long long> paces;
};

TEST(TcpLineSharesTest, ConnectionsShareTheirLinesWithoutExceedingThem)
{
    const std::vector<ShareRow> rows = {
        {"one connection alone", {Demand({Sending(1), Receiving(2)})}, {kPaceNs}},
        {"64 connections of one flow", {Demand({Sending(1), Receiving(2)}, 64)}, {64 * kPaceNs}},
        {"a request beside a flow of three slots",
         {Demand({Sending(1), Receiving(2)}), Demand({Sending(1), Receiving(2)}, 3)},
         {4 * kPaceNs, 4 * kPaceNs}},
        // 123.04 Mbit/s for the limited one, the rest of the gigabit for the other.
        {"what a rate-limited connection leaves goes to the other",
         {Demand({Sending(1), Receiving(2)}, 1, 100'000), Demand({Sending(1), Receiving(2)})},
         {100'000, (kPaceNs * kGigabit + 876'960'000 - 1) / 876'960'000}},
        {"the slower end bounds a connection, the rest of the faster line goes to another",
         {Demand({Sending(1, 10 * kGigabit), Receiving(2)}), Demand({Sending(1, 10 * kGigabit)})},
         {kPaceNs, (kPaceNs + 8) / 9}},
        {"an interface's two directions are lines of their own",
         {Demand({Sending(1), Receiving(2)}), Demand({Sending(2), Receiving(1)})},
         {kPaceNs, kPaceNs}},
        {"a connection alone on its lines is not slowed by others elsewhere",
         {Demand({Sending(1), Receiving(2)}, 5), Demand({Sending(3), Receiving(4)})},
         {5 * kPaceNs, kPaceNs}},
        {"no connections: its own pace", {Demand({Sending(1)}, 0, 7)}, {7}},
    };
    for (const ShareRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<long long> paces = SharedPaces(row.demands);
        EXPECT_EQ(paces, row.paces);
        // However they share, no line carries more than its speed.
        for (const LineDemand& demand : row.demands) {
            for (const TcpLine& line : demand.lines) {
                long double carried = 0;
                for (std::size_t n = 0; n < row.demands.size(); ++n) {
                    for (const TcpLine& other : row.demands[n].lines) {
                        if (!(other < line) && !(line < other)) {
                            carried += static_cast<long double>(row.demands[n].connections) * kWireBytes * 8 *
                                       kGigabit / static_cast<long double>(paces[n]);
                        }
                    }
                }
                EXPECT_LE(carried, static_cast<long double>(line.speedBps));
            }
        }
    }
}

} // namespace
} // namespace sim
