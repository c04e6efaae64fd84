/*
 * Times how long the simulator takes to catch up on many HTTP transfers after one large clock
 * jump, and prints the figures. Two ports on one interface carry a server and 2000 single-request
 * clients, all started before the manual clock moves. The clock then jumps 60 simulated seconds,
 * and only the settling that follows is timed. Server state is touched inside withState, after the
 * last remote call.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "tests/sim/SimTestSupport.h"
namespace sim {
namespace {
using namespace sim::testing;
// Returns the port, not the IPv4 protocol, because the HTTP server and clients are created on a
// port.
RemoteId Host(Client& c, long long iface, const std::string& addr)
{
    const RemoteId port = Call<RemoteId>(c, "Port.Create", RemoteId(iface), std::string("p"));
    const RemoteId ipv4 = Call<RemoteId>(c, "IPv4.AddIPv4Protocol", port);
    Call(c, "IPv4.SetIP", ipv4, addr);
    Call(c, "IPv4.SetNetmask", ipv4, std::string("255.255.255.0"));
    return port;
}
TEST(ProbeCatchup, Singles)
{
    for (int n : {2000}) {
        SimConfig config = ManualClock();
        config.traffic.link.latencyNs = 100000;
        SimServer server(config);
        auto s0 = std::chrono::steady_clock::now();
        auto c = Connect(server);
        RemoteId b = Host(*c, 4, "10.0.0.2");
        RemoteId a = Host(*c, 4, "10.0.0.1");
        RemoteId s = Call<RemoteId>(*c, "HTTP.Server.Create", b);
        Call(*c, "HTTP.Server.Start", s);
        std::vector<RemoteId> hs;
        for (int i = 0; i < n; ++i) {
            RemoteId h = Call<RemoteId>(*c, "HTTP.Client.Create", a);
            Call(*c, "HTTP.Client.SetRemoteAddress", h, std::string("10.0.0.2"));
            Call(*c, "HTTP.Client.SetRemotePort", h, 80);
            // Sizes differ by 1000 bytes, from 1000000 for i = 0 to 2999000 for i = 1999, so no
            // two requests ask for the same amount.
            Call(*c, "HTTP.Client.SetRequestSize", h, 1000000LL + 1000LL * i);
            hs.push_back(h);
        }
        auto st0 = std::chrono::steady_clock::now();
        for (auto& h : hs) Call(*c, "HTTP.Client.StartRequest", h);
        std::printf("starts %.1f ms\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - st0).count());
        std::printf("setup %.1f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count());
        if (getenv("PROBE_PAUSE")) {
            std::printf("pid %d\n", getpid());
            // Without the flush a buffered pid might not show until the pause is over.
            fflush(stdout);
            sleep(3);
        }
        server.withState([&](SimState& state) {
            state.clock().advance(60LL * 1000000000LL);
            // Taken after the advance, so the clock's own move stays out of the settle time.
            auto t0 = std::chrono::steady_clock::now();
            SettleHttpLines(state);
            auto t1 = std::chrono::steady_clock::now();
            long long steps = 0;
            for (auto* cl : state.objects().all<HttpClientObject>())
                if (cl->transfer && cl->transfer->path.stream.laterPaces)
                    steps += cl->transfer->path.stream.laterPaces->size();
            std::printf("steps %lld\n", steps);
            std::printf("n=%d settle %.1f ms\n", n, std::chrono::duration<double, std::milli>(t1 - t0).count());
        });
    }
}
} // namespace
} // namespace sim
