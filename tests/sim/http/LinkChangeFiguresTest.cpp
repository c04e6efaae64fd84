// A change of the link moves no figure of a moment before it. Round trips
// measured before the jitter widened keep their extremes; those measured
// across the change spread by the widest jitter the link had meanwhile, never
// by more than the connection's own latency each way, so that none is
// negative. An HTTP session's latency figures likewise. So whether a figure
// was first read before the change or long after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/TCPSessionInfo.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::link_change {
namespace {

using namespace sim::testing;

constexpr long long kUs = 1'000;
constexpr long long kMs = 1'000'000;
constexpr long long kSecond = 1'000 * kMs;
constexpr std::int32_t kSinglePort = 8080;

namespace MultiClient = Wire::HTTP::MultiClient;
namespace MultiServer = Wire::HTTP::MultiServer;
namespace HttpInfo = Wire::HTTP::SessionInfo;
namespace TcpInfo = Wire::TCP::SessionInfo;

// Over a link of `link`: a multi-session server on port 80 and a
// single-request server on kSinglePort of 10.0.0.2, a flow and a download by
// duration of 10 s from 10.0.0.1, both started at the clock's start, the
// download measuring latency, with its HTTP and TCP session information.
struct Downloads {
    explicit Downloads(const LinkImpairment& link) : server(Config(link))
    {
        const RemoteId servers = host("10.0.0.2");
        const RemoteId clients = host("10.0.0.1");
        multiServer = client->send<MultiServer::Create>(servers);
        client->send<MultiServer::Start>(multiServer);
        const RemoteId single = client->send<Wire::HTTP::Server::Create>(servers);
        client->send<Wire::HTTP::Server::SetPort>(single, kSinglePort);
        client->send<Wire::HTTP::Server::Start>(single);

        flow = client->send<MultiClient::Create>(clients);
        client->send<MultiClient::SetRemoteAddress>(flow, std::string("10.0.0.2"));
        client->send<MultiClient::SetRemotePort>(flow, 80);
        client->send<MultiClient::SetSessionDuration>(flow, 10 * kSecond);
        client->send<MultiClient::Start>(flow);

        const RemoteId request = client->send<Wire::HTTP::Client::Create>(clients);
        client->send<Wire::HTTP::Client::SetRemoteAddress>(request, std::string("10.0.0.2"));
        client->send<Wire::HTTP::Client::SetRemotePort>(request, kSinglePort);
        client->send<Wire::HTTP::Client::SetRequestDuration>(request, 10 * kSecond);
        client->send<Wire::HTTP::Client::SetLatencyEnabled>(request, true);
        httpInfo = client->send<HttpInfo::CreateClientInfo>(request);
        tcpInfo = client->send<TcpInfo::Create>(httpInfo);
        client->send<Wire::HTTP::Client::StartRequest>(request);
    }

    static SimConfig Config(const LinkImpairment& link)
    {
        SimConfig config = ManualClock();
        config.traffic.link = link;
        return config;
    }

    RemoteId host(const std::string& address)
    {
        const RemoteId port =
            client->send<Wire::Port::Create>(TrafficInterfaces(*client).at(0), std::string("link change"));
        const RemoteId ipv4 = client->send<Wire::IPv4::AddIPv4Protocol>(port);
        client->send<Wire::IPv4::SetIP>(ipv4, address);
        client->send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
        return port;
    }

    void setLink(const LinkImpairment& link)
    {
        Call(*client, "Sim.Link.Set", link.latencyNs, link.jitterNs, link.lossPpm, link.reorderPpm);
    }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    RemoteId multiServer;
    RemoteId flow;
    RemoteId httpInfo;
    RemoteId tcpInfo;
};

// The sample of `samples` taken at `atNs` (by its time stamp `stamp`), if listed.
template <typename Sample, typename Id>
std::optional<Sample> SampleAt(const std::vector<Sample>& samples, Id stamp, long long atNs)
{
    for (const auto& sample : samples) {
        if (const long long* at = sample.find(stamp); at != nullptr && *at == atNs) {
            return sample;
        }
    }
    return std::nullopt;
}

// Round trips of 2 x 100 us and a segment's and an acknowledgement's wire
// time; from 1 s on the link has 500 us of latency and 1 ms of jitter. The
// connections keep their own latency, so their extremes spread by 2 x 100 us
// at most from then on, and not before.
TEST(LinkChangeFiguresTest, RoundTripsSpreadByTheJitterOfTheirMomentsWithinTheirOwnLatency)
{
    constexpr long long kOneWayNs = 100 * kUs;
    Downloads test({kOneWayNs, 0, 0, 0});
    const auto before = Connect(test.server);
    const auto after = Connect(test.server);
    test.server.advanceClock(kSecond);
    const auto tcpBefore = before->send<TcpInfo::Results::GetCounters>(test.tcpInfo).counters;
    const MultiClient::Counters flowBefore =
        before->send<MultiClient::Results::GetCumulativeSnapshot>(test.flow).counters;
    const auto servedBefore = before->send<MultiServer::Results::GetHistory>(test.multiServer);
    const long long roundTripNs = *tcpBefore.find(TcpInfo::CounterId::CurrentRoundTripTime);
    ASSERT_GT(roundTripNs, 2 * kOneWayNs);
    EXPECT_EQ(*tcpBefore.find(TcpInfo::CounterId::MinimumRoundTripTime), roundTripNs);
    EXPECT_EQ(*flowBefore.find(MultiClient::CounterId::MinimumRoundTripTime), roundTripNs);

    test.setLink({500 * kUs, kMs, 0, 0});
    test.server.advanceClock(1500 * kMs);
    const auto tcp = after->send<TcpInfo::Results::GetCounters>(test.tcpInfo).counters;
    const MultiClient::Counters flow = after->send<MultiClient::Results::GetCumulativeSnapshot>(test.flow).counters;
    const MultiClient::Counters served =
        after->send<MultiServer::Results::GetCumulativeSnapshot>(test.multiServer).counters;
    EXPECT_EQ(*tcp.find(TcpInfo::CounterId::MinimumRoundTripTime), roundTripNs - 2 * kOneWayNs);
    EXPECT_EQ(*tcp.find(TcpInfo::CounterId::MaximumRoundTripTime), roundTripNs + 2 * kOneWayNs);
    for (const MultiClient::Counters* counters : {&flow, &served}) {
        EXPECT_EQ(*counters->find(MultiClient::CounterId::MinimumRoundTripTime), roundTripNs - 2 * kOneWayNs);
        EXPECT_EQ(*counters->find(MultiClient::CounterId::MaximumRoundTripTime), roundTripNs + 2 * kOneWayNs);
    }

    // The server's interval that closed at 1 s reads the same read then as
    // read long after by a connection that never read it before.
    const auto served2 = after->send<MultiServer::Results::GetHistory>(test.multiServer);
    const auto then = SampleAt(servedBefore.interval, MultiClient::CounterId::Timestamp, kStart + kSecond);
    const auto later = SampleAt(served2.interval, MultiClient::CounterId::Timestamp, kStart + kSecond);
    ASSERT_TRUE(then && later);
    EXPECT_EQ(*later, *then);
    EXPECT_EQ(*later->find(MultiClient::CounterId::MinimumRoundTripTime), roundTripNs);
    for (const MultiClient::Counters& sample : served2.interval) {
        EXPECT_GE(*sample.find(MultiClient::CounterId::MinimumRoundTripTime), 0);
    }
}

// An HTTP session's latency over 100 us with 100 us of jitter, the jitter
// 400 us from 1.5 s on: the sample taken at 1 s reads 50 / 150 / 100 us,
// whether the history was read then or first at 2.5 s; the one at 2 s,
// across the change, 0 / 300 / 400 us.
TEST(LinkChangeFiguresTest, AnHttpSessionsLatencyOfAClosedIntervalKeepsTheJitterOfItsMoments)
{
    using Id = HttpInfo::CounterId;
    struct Expected {
        long long atNs;
        long long minimumNs;
        long long maximumNs;
        long long jitterNs;
    };
    const Expected atOne{kStart + kSecond, 50 * kUs, 150 * kUs, 100 * kUs};
    const Expected atTwo{kStart + 2 * kSecond, 0, 300 * kUs, 400 * kUs};
    for (const bool readAtOne : {true, false}) {
        SCOPED_TRACE(readAtOne ? "read at 1 s and at 2.5 s" : "read at 2.5 s only");
        Downloads test({100 * kUs, 100 * kUs, 0, 0});
        test.server.advanceClock(kSecond);
        if (readAtOne) {
            test.client->send<HttpInfo::Results::GetHistory>(test.httpInfo);
        }
        test.server.advanceClock(500 * kMs);
        test.setLink({100 * kUs, 400 * kUs, 0, 0});
        test.server.advanceClock(kSecond);
        const auto later = Connect(test.server)->send<HttpInfo::Results::GetHistory>(test.httpInfo);
        for (const Expected& expected : {atOne, atTwo}) {
            const auto sample = SampleAt(later.cumulative, Id::TimeSnapshotCreated, expected.atNs);
            ASSERT_TRUE(sample);
            EXPECT_EQ(*sample->find(Id::MinimumLatency), expected.minimumNs);
            EXPECT_EQ(*sample->find(Id::MaximumLatency), expected.maximumNs);
            EXPECT_EQ(*sample->find(Id::Jitter), expected.jitterNs);
        }
    }
}

} // namespace
} // namespace sim::link_change
