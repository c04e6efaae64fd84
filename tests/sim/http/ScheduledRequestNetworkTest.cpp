// A request started by its page-request schedule is planned at its own
// moment, with the network of that moment: schedules fire in time order
// across clients, whenever and however often anything is read, and a
// setting changed after a firing changes nothing of that request. An address
// resolution's answer serves the other connections of its host only from the
// moment it arrived; until then they wait for it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/IPv6.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::scheduled_network {
namespace {

using namespace sim::testing;

constexpr long long kMs = 1'000'000;
constexpr long long kSecond = 1'000 * kMs;

// A client port and a server port on one segment, the server's single-request
// HTTP server listening on port 80, over a link of `link`.
class ScheduledRequests {
public:
    ScheduledRequests(const LinkImpairment& link, bool ipv6 = false) : server_(Config(link)), ipv6_(ipv6)
    {
        serverPort = host("00:00:5e:00:53:b2", serverAddress());
        clientPort = host("00:00:5e:00:53:a1", ipv6 ? "2001:db8::1" : "10.0.0.1");
        httpServer = call<RemoteId>(WireName<Wire::HTTP::Server::Create>(), serverPort);
        call(WireName<Wire::HTTP::Server::Start>(), httpServer);
    }

    std::string serverAddress() const { return ipv6_ ? "2001:db8::2" : "10.0.0.2"; }

    // A GET of 200 MB to the server, not started.
    RemoteId request()
    {
        const RemoteId client = call<RemoteId>(WireName<Wire::HTTP::Client::Create>(), clientPort);
        call(WireName<Wire::HTTP::Client::SetRemoteAddress>(), client, serverAddress());
        call(WireName<Wire::HTTP::Client::SetRequestSize>(), client, 200'000'000LL);
        clients_.push_back(client);
        return client;
    }
    // A request whose page-request schedule fires `waitNs` from now.
    RemoteId scheduled(long long waitNs)
    {
        const RemoteId client = request();
        const RemoteId schedule = call<RemoteId>(WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), client);
        call(WireName<Wire::HTTP::Client::SetRequestStartType>(), client, std::int32_t{2});
        call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, waitNs);
        call(WireName<Wire::Schedule::Start>(), schedule);
        return client;
    }

    // Moves the clock by `stepNs`; with `poll`, reads the status of every
    // client afterwards.
    void advance(long long stepNs, bool poll = false)
    {
        call<long long>("Sim.Clock.Advance", stepNs);
        if (poll) {
            for (const RemoteId& client : clients_) {
                call<std::int32_t>(WireName<Wire::HTTP::Client::GetRequestStatus>(), client);
            }
        }
    }

    // The request's figures (Sim.Http.Client), by name.
    std::map<std::string, long long> figures(const RemoteId& client)
    {
        std::map<std::string, long long> named;
        for (const auto& [name, value] :
             call<std::vector<std::tuple<std::string, long long>>>("Sim.Http.Client", client)) {
            named[name] = value;
        }
        return named;
    }

    template <typename R = void, typename... Args>
    R call(const std::string& command, Args&&... args)
    {
        return Call<R>(*client_, command, std::forward<Args>(args)...);
    }

    RemoteId clientPort;
    RemoteId serverPort;
    RemoteId httpServer;
    std::map<RemoteId, RemoteId> layer3;

private:
    static SimConfig Config(const LinkImpairment& link)
    {
        SimConfig config = ManualClock();
        config.traffic.link = link;
        return config;
    }

    RemoteId host(const std::string& mac, const std::string& address)
    {
        const RemoteId port =
            call<RemoteId>(WireName<Wire::Port::Create>(), TrafficInterfaces(*client_).at(0), std::string("scheduled"));
        call(WireName<Wire::Port::SetMAC>(), port, mac);
        if (ipv6_) {
            layer3[port] = call<RemoteId>(WireName<Wire::IPv6::AddIPv6Protocol>(), port);
            call(WireName<Wire::IPv6::AddManualIP>(), layer3[port], address, std::int32_t{64});
        } else {
            layer3[port] = call<RemoteId>(WireName<Wire::IPv4::AddIPv4Protocol>(), port);
            call(WireName<Wire::IPv4::SetIP>(), layer3[port], address);
            call(WireName<Wire::IPv4::SetNetmask>(), layer3[port], std::string("255.255.255.0"));
        }
        return port;
    }

    SimServer server_;
    std::unique_ptr<Client> client_ = Connect(server_);
    bool ipv6_;
    std::vector<RemoteId> clients_;
};

// Over 1 ms each way: the client made first fires at 300 ms, the other at
// 100 ms. The 100 ms request resolves the server's address (a round trip)
// and then shakes hands (another): connected at 104 ms. The 300 ms one finds
// that answer in the cache and only shakes hands: 302 ms. So whether the
// clock moves once and the figures are read at 1 s, or the clients are
// polled every 100 ms.
TEST(ScheduledRequestNetworkTest, SchedulesFireInTimeOrderAcrossClientsWhateverTheReads)
{
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "polled every 100 ms" : "read once at 1 s");
        ScheduledRequests test({kMs, 0, 0, 0});
        const RemoteId late = test.scheduled(300 * kMs);
        const RemoteId early = test.scheduled(100 * kMs);
        if (polled) {
            for (int step = 0; step < 10; ++step) {
                test.advance(100 * kMs, true);
            }
        } else {
            test.advance(kSecond);
        }
        EXPECT_EQ(test.figures(early)["connectedNs"], kStart + 104 * kMs);
        EXPECT_EQ(test.figures(late)["connectedNs"], kStart + 302 * kMs);
    }
}

// What changes after a request fired changes none of its figures: the
// request planned at 200 ms (or 500 ms) reads at 1 s what it reads where
// nothing changed, though nothing was read between its firing and the change.
TEST(ScheduledRequestNetworkTest, ASettingChangedAfterTheFiringChangesNothingOfTheRequest)
{
    struct Row {
        const char* name;
        long long firesNs;
        long long changeNs;
        std::function<void(ScheduledRequests&)> change;
    };
    const Row rows[] = {
        {"the client port's MDL", 200 * kMs, 500 * kMs,
         [](ScheduledRequests& test) {
             test.call(WireName<Wire::Port::SetMDL>(), test.clientPort, std::int32_t{600});
         }},
        {"the server port's MDL", 200 * kMs, 500 * kMs,
         [](ScheduledRequests& test) {
             test.call(WireName<Wire::Port::SetMDL>(), test.serverPort, std::int32_t{600});
         }},
        {"the link", 500 * kMs, 800 * kMs,
         [](ScheduledRequests& test) { test.call("Sim.Link.Set", 5 * kMs, 0LL, 200'000, 0); }},
        {"the server's address", 200 * kMs, 500 * kMs,
         [](ScheduledRequests& test) {
             test.call(WireName<Wire::IPv4::SetIP>(), test.layer3.at(test.serverPort), std::string("10.0.0.3"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, long long> unchanged;
        for (const bool changed : {false, true}) {
            ScheduledRequests test({kMs, 0, 0, 0});
            const RemoteId client = test.scheduled(row.firesNs);
            // Read as the schedule starts, as a script checks what it set up.
            ASSERT_EQ(test.call<std::int32_t>(WireName<Wire::HTTP::Client::GetRequestStatus>(), client), 110);
            ASSERT_TRUE(test.call<std::vector<std::string>>(WireName<Wire::HTTP::Server::GetClientIdentifiers>(),
                                                            test.httpServer)
                            .empty());
            test.advance(row.changeNs);
            if (changed) {
                row.change(test);
            }
            test.advance(kSecond - row.changeNs);
            const std::map<std::string, long long> figures = test.figures(client);
            if (!changed) {
                ASSERT_EQ(figures.at("startNs"), kStart + row.firesNs);
                ASSERT_EQ(figures.at("segmentBytes"), 1460);
                unchanged = figures;
            } else {
                EXPECT_EQ(figures, unchanged);
            }
        }
    }
}

// A schedule started again fires again: a request of 1 MB fired at 100 ms
// is done by 300 ms; the schedule, stopped and started there with its
// 100 ms wait, starts the next one at 400 ms, whether read between or not.
TEST(ScheduledRequestNetworkTest, AScheduleStartedAgainStartsTheNextRequestAtItsNextFiring)
{
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "polled every 100 ms" : "read at 300 ms and 1 s");
        ScheduledRequests test({kMs, 0, 0, 0});
        const RemoteId client = test.request();
        test.call(WireName<Wire::HTTP::Client::SetRequestSize>(), client, 1'000'000LL);
        const RemoteId schedule =
            test.call<RemoteId>(WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), client);
        test.call(WireName<Wire::HTTP::Client::SetRequestStartType>(), client, std::int32_t{2});
        test.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, 100 * kMs);
        test.call(WireName<Wire::Schedule::Start>(), schedule);
        for (int step = 0; step < 3; ++step) {
            test.advance(100 * kMs, polled);
        }
        ASSERT_EQ(test.figures(client)["startNs"], kStart + 100 * kMs);
        test.call(WireName<Wire::Schedule::Stop>(), schedule);
        test.call(WireName<Wire::Schedule::Start>(), schedule);
        for (int step = 0; step < 7; ++step) {
            test.advance(100 * kMs, polled);
        }
        EXPECT_EQ(test.figures(client)["startNs"], kStart + 400 * kMs);
        EXPECT_EQ(test.call<std::int32_t>(WireName<Wire::HTTP::Client::GetRequestStatus>(), client), 140);
    }
}

// Over an hour each way, a request or a flow started at 0 resolves the
// server's address until 2 h. A request at 1 s waits for that answer rather
// than take it early, then shakes hands: connected at 4 h. One after 2 h
// finds it and only shakes hands. The same for ARP and for neighbour
// discovery.
TEST(ScheduledRequestNetworkTest, AResolutionsAnswerServesOthersOnlyFromItsArrival)
{
    constexpr long long kHour = kMaxLinkDelayNs;
    for (const bool ipv6 : {false, true}) {
        for (const bool flowFirst : {false, true}) {
            SCOPED_TRACE(std::string(ipv6 ? "neighbour discovery" : "ARP") + (flowFirst ? ", a flow" : ", a request"));
            ScheduledRequests test({kHour, 0, 0, 0}, ipv6);
            const RemoteId first = test.request();
            const RemoteId waiting = test.request();
            const RemoteId later = test.request();
            if (flowFirst) {
                const RemoteId flow = test.call<RemoteId>(WireName<Wire::HTTP::MultiClient::Create>(), test.clientPort);
                test.call(WireName<Wire::HTTP::MultiClient::SetRemoteAddress>(), flow, test.serverAddress());
                test.call(WireName<Wire::HTTP::MultiClient::SetRemotePort>(), flow, std::int32_t{80});
                test.call(WireName<Wire::HTTP::MultiClient::Start>(), flow);
            } else {
                test.call(WireName<Wire::HTTP::Client::StartRequest>(), first);
            }
            test.advance(kSecond);
            test.call(WireName<Wire::HTTP::Client::StartRequest>(), waiting);
            test.advance(2 * kHour);
            test.call(WireName<Wire::HTTP::Client::StartRequest>(), later);
            test.advance(3 * kHour);
            if (!flowFirst) {
                EXPECT_EQ(test.figures(first)["connectedNs"], kStart + 4 * kHour);
            }
            EXPECT_EQ(test.figures(waiting)["connectedNs"], kStart + 4 * kHour);
            EXPECT_EQ(test.figures(later)["connectedNs"], kStart + kSecond + 4 * kHour);
        }
    }
}

} // namespace
} // namespace sim::scheduled_network
