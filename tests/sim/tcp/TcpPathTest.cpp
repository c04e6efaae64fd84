// The lines a planned connection's data crosses: out of the sender's
// interface and into the receiver's, whichever end sends; a client that is no
// port (a device's) crosses the server's line only, in the data's direction.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/http/HTTPServer.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpLineShares.h"
#include "sim/tcp/TcpPath.h"
#include "sim/tcp/TcpSessionCounters.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

// Two ports of one trunk, 10.0.0.1 and 10.0.0.2, an HTTP server on the second.
void AddressAndServe(SimFixture& setup)
{
    const char* macs[] = {"00:00:5e:00:53:a1", "00:00:5e:00:53:b2"};
    const char* addresses[] = {"10.0.0.1/24", "10.0.0.2/24"};
    for (int i = 0; i < 2; ++i) {
        setup.ports[i]->Layer2EthIISet()->AddressSet(macs[i]);
        setup.ports[i]->Layer3IPv4Set()->IpSet(addresses[i]);
    }
    setup.ports[1]->ProtocolHttpServerAdd()->Start();
}

SimSetup TwoPorts(sim::SimConfig config) { return {.server = std::move(config), .ports = {"trunk-1-1", "trunk-1-2"}}; }

// The plan of the first port's download from the second.
sim::TcpPathPlan PlanDownload(SimFixture& setup)
{
    sim::TcpPathPlan plan;
    const auto clientPort = setup.ports[0]->getRemoteId();
    setup.sim.withState([&](sim::SimState& state) {
        const sim::TcpOptions options;
        sim::ConnectionRequest request;
        request.clientPort = &state.objects().get<sim::PortObject>(clientPort);
        request.address = "10.0.0.2";
        request.clientTcp = &options;
        request.download = true;
        request.startNs = state.clock().nowNs();
        plan = sim::PlanConnection(state, request);
    });
    return plan;
}

class TcpPathTest : public SimTest {
protected:
    TcpPathTest() : SimTest(TwoPorts(ManualClockConfig())) { AddressAndServe(*this); }
};

struct LinesRow {
    std::string name;
    bool fromDevice;
    bool download;
    // Per line: whether it is the server's interface, and whether it sends.
    std::vector<std::pair<bool, bool>> lines;
};

TEST_F(TcpPathTest, TheDataCrossesTheSendersLineOutAndTheReceiversIn)
{
    const std::vector<LinesRow> rows = {
        {"a port's download", false, true, {{true, true}, {false, false}}},
        {"a port's upload", false, false, {{true, false}, {false, true}}},
        {"a device's download", true, true, {{true, true}}},
        {"a device's upload", true, false, {{true, false}}},
    };
    const auto clientPort = ports[0]->getRemoteId();
    const auto serverPort = ports[1]->getRemoteId();
    for (const LinesRow& row : rows) {
        SCOPED_TRACE(row.name);
        sim.withState([&](sim::SimState& state) {
            const sim::PortObject& client = state.objects().get<sim::PortObject>(clientPort);
            const sim::PortObject& server = state.objects().get<sim::PortObject>(serverPort);
            const sim::TcpOptions options;
            sim::ConnectionRequest request;
            request.clientPort = row.fromDevice ? nullptr : &client;
            request.clientAddress = "192.0.2.21";
            request.address = "10.0.0.2";
            request.clientTcp = &options;
            request.download = row.download;
            request.startNs = state.clock().nowNs();
            const sim::TcpPathPlan plan = sim::PlanConnection(state, request);
            ASSERT_EQ(plan.outcome, sim::PathOutcome::Connected);
            ASSERT_EQ(plan.lines.size(), row.lines.size());
            for (std::size_t n = 0; n < row.lines.size(); ++n) {
                const auto [ofServer, transmit] = row.lines[n];
                EXPECT_EQ(plan.lines[n].interface, ofServer ? server.interface : client.interface);
                EXPECT_EQ(plan.lines[n].transmit, transmit);
                EXPECT_EQ(plan.lines[n].speedBps, 1'000'000'000LL);
            }
        });
    }
}

// The configuration refuses such speeds; a server set up with one directly
// must still not divide by it.
TEST(TcpPathSpeedTest, AnInterfaceSetUpWithoutAPositiveSpeedCarriesOneBitPerSecond)
{
    for (const long long speedBps : {0LL, -1000LL}) {
        SCOPED_TRACE(speedBps);
        sim::SimConfig config = ManualClockConfig();
        for (sim::PhysicalInterfaceConfig& setup : config.interfaces) {
            setup.speedBps = speedBps;
        }
        SimFixture setup(TwoPorts(std::move(config)));
        AddressAndServe(setup);

        const sim::TcpPathPlan plan = PlanDownload(setup);
        ASSERT_EQ(plan.outcome, sim::PathOutcome::Connected);
        const long long segmentAtOneBitNs = plan.wireBytes * 8 * 1'000'000'000LL;
        EXPECT_GT(plan.roundTripNs, segmentAtOneBitNs);
        for (const sim::TcpLine& line : plan.lines) {
            EXPECT_EQ(line.speedBps, 1);
        }
        EXPECT_EQ(sim::SharedPaces({sim::LineDemand{plan.lines, 1, plan.wireBytes, plan.ownPaceNs}}),
                  std::vector<long long>{segmentAtOneBitNs});
    }
}

// The longest latency and widest jitter the link takes: every time of a
// connection stays in the clock's range, each step its one-way trips after
// the one before.
TEST(TcpPathLinkTest, TheLongestLinkKeepsEveryTimeOfAConnectionInRange)
{
    constexpr long long kOneWayNs = sim::kMaxLinkDelayNs;
    const sim::LinkImpairment link = sim::CheckedLink({kOneWayNs, sim::kMaxLinkDelayNs, 0, 0});
    sim::SimConfig config = ManualClockConfig();
    config.traffic.link = link;
    SimFixture setup(TwoPorts(std::move(config)));
    AddressAndServe(setup);
    const long long startNs = setup.sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });

    sim::TcpTransfer transfer;
    transfer.startNs = startNs;
    transfer.path = PlanDownload(setup);
    transfer.value = 1'000'000;
    ASSERT_EQ(transfer.path.outcome, sim::PathOutcome::Connected);
    EXPECT_GT(transfer.path.roundTripNs, 2 * kOneWayNs);
    // The jitter, an hour, spreads a round trip of two one-way trips of at
    // least half an hour each by an hour either way.
    const sim::RoundTripExtremes extremes = sim::RoundTripsOf(transfer.path, link.jitterNs);
    EXPECT_EQ(extremes.minimumNs, transfer.path.roundTripNs - kOneWayNs);
    EXPECT_EQ(extremes.maximumNs, transfer.path.roundTripNs + kOneWayNs);

    // Address resolution and the handshake take a round trip each; the
    // request reaches the server a one-way trip later, the first segment the
    // client a pace and a one-way trip after that.
    EXPECT_EQ(transfer.connectedNs(), startNs + 4 * kOneWayNs);
    EXPECT_EQ(transfer.arrivalOf(1), startNs + 6 * kOneWayNs + transfer.path.stream.paceNs);
    const long long endNs = transfer.naturalEndNs();
    EXPECT_EQ(endNs, transfer.arrivalOf(sim::SegmentsFor(1'000'000, transfer.path.segmentBytes)));
    EXPECT_EQ(transfer.countersAt(endNs).bytes, 1'000'000);
    using State = Korbalux::Communication::TCP::SessionInfo::ConnectionState;
    EXPECT_EQ(sim::TcpStateAt(transfer, false, endNs), State::Established);
    EXPECT_EQ(sim::TcpStateAt(transfer, false, endNs + kOneWayNs), State::LastAck);
    EXPECT_EQ(sim::TcpStateAt(transfer, false, endNs + 3 * kOneWayNs), State::Closed);
}

} // namespace
} // namespace API::Testing
