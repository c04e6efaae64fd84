// The simulated Hubstead side's network-information monitors as two clients
// of the wire see them: each connection is listed every closed interval once.

#include <gtest/gtest.h>

#include <string>

#include "communication/commands/MobileDevice.h"
#include "rpc/Client.h"
#include "rpc/Exception.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"

namespace sim {
namespace {

namespace Mobile = Korbalux::Communication::MobileDevice;
using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;

// Two clients read one monitor's history while the test moves a manual clock, which makes every
// interval boundary exact to the nanosecond. A read returns the intervals closed since that same
// client's last read, so the order of reads and clock steps decides each expected count.
constexpr long long kSecond = 1000000000LL;

SimConfig WithHubstead()
{
    SimConfig config;
    // Port 0 leaves the choice of port to the system, so the tests ask the running server which
    // one it got.
    config.hubsteadPort = 0;
    config.clock = ClockMode::Manual;
    return config;
}

TEST(NetworkMonitorCommandsTest, EachConnectionIsListedEveryClosedIntervalOnce)
{
    SimServer server(WithHubstead());
    Client first(server.host(), *server.hubsteadPort(), BurstmillTesting::kPatienceSeconds);
    Client second(server.host(), *server.hubsteadPort(), BurstmillTesting::kPatienceSeconds);
    const RemoteId device = first.send<Mobile::Create>(std::string("sim-laptop-1"), std::string("a@lab"));
    const RemoteId monitor = first.send<Mobile::NetworkInfoMonitorCreate>(device);
    const long long origin = server.clockNs();

    // One nanosecond past the second boundary: the intervals ending at 1 s and 2 s are closed, and
    // the third has only just begun.
    server.advanceClock(2 * kSecond + 1);
    const Mobile::NetworkInfoMonitorResultHistory read = first.send<Mobile::NetworkInfoMonitorHistoryGet>(monitor);
    EXPECT_EQ(read.timestamp, origin + 2 * kSecond + 1);
    ASSERT_EQ(read.intervals.size(), 2U);
    EXPECT_EQ(read.intervals[0].timestamp, origin + kSecond);
    EXPECT_EQ(read.intervals[1].intervalDuration, kSecond);
    ASSERT_EQ(read.intervals[1].networkInfo.interfaces.size(), 2U);
    EXPECT_EQ(read.intervals[1].networkInfo.interfaces[0].name, "eth0");
    // The first client's read used up nothing for the second, which still gets both intervals.
    EXPECT_EQ(second.send<Mobile::NetworkInfoMonitorHistoryGet>(monitor).intervals.size(), 2U);

    server.advanceClock(kSecond);
    const Mobile::NetworkInfoMonitorResultHistory next = first.send<Mobile::NetworkInfoMonitorHistoryGet>(monitor);
    // The clock stands at 3 s + 1 ns; the two intervals already read are not listed again, leaving
    // the one that ended at 3 s.
    ASSERT_EQ(next.intervals.size(), 1U);
    EXPECT_EQ(next.intervals[0].timestamp, origin + 3 * kSecond);

    EXPECT_THROW(first.send<Mobile::NetworkInfoMonitorIntervalDurationSet>(monitor, 0LL), Korbalux::RPC::Exception);
    first.send<Mobile::NetworkInfoMonitorIntervalDurationSet>(monitor, 500000000LL);
    server.advanceClock(kSecond);
    // One second at 500 ms an interval closes two; had the refused 0 or the old duration applied,
    // the count would differ.
    EXPECT_EQ(first.send<Mobile::NetworkInfoMonitorHistoryGet>(monitor).intervals.size(), 2U);
}

} // namespace
} // namespace sim
