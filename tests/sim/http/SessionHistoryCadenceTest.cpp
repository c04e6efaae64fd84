// A single request's HTTP and TCP histories as a script holds them (every
// reply's samples merged as the module merges them: the newest sample updated
// in place where a reply lists its timestamp again, anything else appended),
// read at the start and the end only, or every 100 ms: the same samples
// either way, none before the request's start, each a whole interval, and
// between them everything the requests carried.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/TCPSessionInfo.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace HttpInfo = Korbalux::Communication::HTTP::SessionInfo;
namespace TcpInfo = Korbalux::Communication::TCP::SessionInfo;

constexpr long long kCadenceMs = 1'000'000;
constexpr long long kCadenceIntervalNs = 100 * kCadenceMs;

// One sample as a script holds it: its stamp (ms after the start), what it
// received as payload and every counter it carries.
struct HeldSample {
    long long stampMs = 0;
    long long payload = 0;
    std::vector<long long> values;
    friend bool operator==(const HeldSample&, const HeldSample&) = default;
};

std::ostream& operator<<(std::ostream& out, const HeldSample& sample)
{
    return out << sample.payload << "@" << sample.stampMs << "ms";
}

struct HeldHistory {
    std::vector<HeldSample> interval;
    std::vector<HeldSample> cumulative;
    friend bool operator==(const HeldHistory&, const HeldHistory&) = default;
};

template <typename Counters, typename Id>
void MergeSamples(std::vector<HeldSample>& held, const std::vector<Counters>& received, long long origin, Id stamp,
                  Id payload)
{
    for (const Counters& counters : received) {
        // A session without a request carries no payload counter: -1.
        const long long* received = counters.find(payload);
        const HeldSample sample{(*counters.find(stamp) - origin) / kCadenceMs, received ? *received : -1,
                                counters.values()};
        if (!held.empty() && held.back().stampMs == sample.stampMs) {
            held.back() = sample;
        } else {
            held.push_back(sample);
        }
    }
}

// A scenario: the client's requests (a size each) and when they start, by
// their page-request schedule (the first) or by a command.
struct Requests {
    const char* name;
    std::vector<long long> sizes;
    std::vector<long long> startsMs;
    bool scheduled;
    long long endMs;
    // When a seldom reader reads besides the start and the end.
    std::vector<long long> seldomReadsMs;
};

// The client's HTTP and TCP histories as a script holds them, made at the
// start and read at the end and at `readsMs`.
std::pair<HeldHistory, HeldHistory> HeldHistories(const Requests& requests, const std::vector<long long>& readsMs)
{
    SimConfig config = ManualClock();
    config.traffic.link = LinkImpairment{100'000, 0, 0, 0};
    SimServer server(config);
    const auto client = Connect(server);
    const std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    const auto host = [&](std::size_t interface, const std::string& mac, const std::string& address) {
        const RemoteId port =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(interface), std::string("cadence"));
        Call(*client, WireName<Wire::Port::SetMAC>(), port, mac);
        const RemoteId ipv4 = Call<RemoteId>(*client, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
        Call(*client, WireName<Wire::IPv4::SetIP>(), ipv4, address);
        Call(*client, WireName<Wire::IPv4::SetNetmask>(), ipv4, std::string("255.255.255.0"));
        return port;
    };
    const RemoteId servers = host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId httpServer = Call<RemoteId>(*client, WireName<Wire::HTTP::Server::Create>(), servers);
    Call(*client, WireName<Wire::HTTP::Server::SetPort>(), httpServer, 8080);
    Call(*client, WireName<Wire::HTTP::Server::Start>(), httpServer);
    const RemoteId request = Call<RemoteId>(*client, WireName<Wire::HTTP::Client::Create>(), clients);
    Call(*client, WireName<Wire::HTTP::Client::SetRemoteAddress>(), request, std::string("10.0.0.2"));
    Call(*client, WireName<Wire::HTTP::Client::SetRemotePort>(), request, 8080);
    Call(*client, WireName<Wire::HTTP::Client::SetMethod>(), request, std::string("GET"));
    Call(*client, WireName<Wire::HTTP::Client::SetRequestSize>(), request, requests.sizes.at(0));
    const RemoteId http = Call<RemoteId>(*client, WireName<HttpInfo::CreateClientInfo>(), request);
    const RemoteId tcp = Call<RemoteId>(*client, WireName<TcpInfo::Create>(), http);
    Call(*client, WireName<HttpInfo::Results::SetIntervalDuration>(), http, kCadenceIntervalNs);
    Call(*client, WireName<TcpInfo::Results::SetIntervalDuration>(), tcp, kCadenceIntervalNs);
    const long long origin = server.clockNs();
    if (requests.scheduled) {
        const RemoteId schedule =
            Call<RemoteId>(*client, WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), request);
        Call(*client, WireName<Wire::HTTP::Client::SetRequestStartType>(), request, 2);
        Call(*client, WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, requests.startsMs.at(0) * kCadenceMs);
        Call(*client, WireName<Wire::Schedule::Start>(), schedule);
    }

    std::pair<HeldHistory, HeldHistory> held;
    const auto read = [&] {
        const auto httpHistory = Call<HttpInfo::History>(*client, WireName<HttpInfo::Results::GetHistory>(), http);
        MergeSamples(held.first.interval, httpHistory.interval, origin, HttpInfo::CounterId::TimeSnapshotCreated,
                     HttpInfo::CounterId::RxPayloadBytes);
        MergeSamples(held.first.cumulative, httpHistory.cumulative, origin, HttpInfo::CounterId::TimeSnapshotCreated,
                     HttpInfo::CounterId::RxPayloadBytes);
        const auto tcpHistory = Call<TcpInfo::History>(*client, WireName<TcpInfo::Results::GetHistory>(), tcp);
        MergeSamples(held.second.interval, tcpHistory.interval, origin, TcpInfo::CounterId::TimeSnapshotCreated,
                     TcpInfo::CounterId::RxPayloadBytes);
        MergeSamples(held.second.cumulative, tcpHistory.cumulative, origin, TcpInfo::CounterId::TimeSnapshotCreated,
                     TcpInfo::CounterId::RxPayloadBytes);
    };
    read();
    std::size_t started = requests.scheduled ? 1 : 0;
    for (long long atMs = 0; atMs <= requests.endMs; atMs += 50) {
        server.advanceClock(origin + atMs * kCadenceMs - server.clockNs());
        if (atMs == requests.endMs || std::find(readsMs.begin(), readsMs.end(), atMs) != readsMs.end()) {
            read();
        }
        if (started < requests.startsMs.size() && requests.startsMs[started] == atMs) {
            Call(*client, WireName<Wire::HTTP::Client::SetRequestSize>(), request, requests.sizes[started]);
            Call(*client, WireName<Wire::HTTP::Client::StartRequest>(), request);
            ++started;
        }
    }
    return held;
}

class SessionHistoryCadenceTest : public ::testing::TestWithParam<Requests> {};

TEST_P(SessionHistoryCadenceTest, AScriptHoldsTheSameWholeIntervalsHoweverOftenItReads)
{
    const Requests& requests = GetParam();
    std::vector<long long> everyTenth;
    for (long long atMs = 100; atMs < requests.endMs; atMs += 100) {
        everyTenth.push_back(atMs);
    }
    const auto once = HeldHistories(requests, requests.seldomReadsMs);
    const auto often = HeldHistories(requests, everyTenth);
    for (const auto& [kind, seldom, polled] :
         {std::tuple{"HTTP", once.first, often.first}, std::tuple{"TCP", once.second, often.second}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(seldom.interval, polled.interval);
        EXPECT_EQ(seldom.cumulative, polled.cumulative);
        ASSERT_FALSE(seldom.interval.empty());
        // On the grid of the first request's start, nothing before it.
        const long long firstMs = requests.startsMs.front();
        long long carried = 0;
        for (std::size_t n = 0; n < seldom.interval.size(); ++n) {
            EXPECT_EQ(seldom.interval[n].stampMs, firstMs + 100 * static_cast<long long>(n + 1));
            EXPECT_GE(seldom.interval[n].payload, 0);
            carried += seldom.interval[n].payload;
        }
        // What the requests carried: each one's last cumulative sample
        // before the next one's start, and the last one's.
        long long expected = seldom.cumulative.back().payload;
        for (std::size_t n = 0; n + 1 < seldom.cumulative.size(); ++n) {
            if (seldom.cumulative[n + 1].payload < seldom.cumulative[n].payload) {
                expected += seldom.cumulative[n].payload;
            }
        }
        EXPECT_EQ(carried, expected);
    }
}

const Requests kCadenceRequests[] = {
    {"ARequestFiredByItsScheduleBetweenTwoBoundaries", {20'000'000}, {250}, true, 1000, {}},
    {"ALargeGetReplacedByTheClientsNextRequest", {50'000'000, 3'000'000}, {0, 750}, false, 1500, {50}},
};

INSTANTIATE_TEST_SUITE_P(Requests, SessionHistoryCadenceTest, ::testing::ValuesIn(kCadenceRequests),
                         [](const ::testing::TestParamInfo<Requests>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sim
