// The TCP state of a connection planned in closed form, at either end.

#include "sim/tcp/TcpSessionCounters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace sim {
namespace {

using Korbalux::Communication::TCP::SessionInfo::ConnectionState;

constexpr long long kStartNs = 1'700'000'000'000'000'000LL;
constexpr long long kSecond = 1'000'000'000LL;

struct EndlessRow {
    std::string name;
    long long oneWayNs;
};

// A download by duration whose end lies beyond the clock's range: the plan
// reaches its end at the largest time, never.
TEST(TcpSessionCountersTest, AConnectionThatNeverEndsByItselfStaysEstablishedAtBothEnds)
{
    const std::vector<EndlessRow> rows = {
        {"a millisecond each way", 1'000'000},
        {"the longest link", kMaxLinkDelayNs},
    };
    for (const EndlessRow& row : rows) {
        SCOPED_TRACE(row.name);
        TcpTransfer transfer;
        transfer.startNs = kStartNs;
        transfer.path.outcome = PathOutcome::Connected;
        transfer.path.oneWayNs = row.oneWayNs;
        transfer.bySize = false;
        transfer.value = std::numeric_limits<long long>::max();
        ASSERT_EQ(*transfer.endNs(), std::numeric_limits<long long>::max());

        // The server is established once the client's ACK arrived, a one-way
        // trip after the client was.
        const long long nowNs = transfer.connectedNs() + row.oneWayNs + kSecond;
        EXPECT_EQ(TcpStateAt(transfer, true, nowNs), ConnectionState::Established);
        EXPECT_EQ(TcpStateAt(transfer, false, nowNs), ConnectionState::Established);
    }
}

} // namespace
} // namespace sim
