// A Roamling's HTTP client run by its scenario, as the wire sees it: a
// scenario started again ends the download of the one before at that moment,
// whether it was running or had not left the device yet, so that the new
// download has the server's line to itself.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/MobileDevice.h"
#include "communication/commands/Port.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr long long kDeviceSecond = 1'000'000'000LL;
// The default set's first non-trunk traffic interface, 10 Gbit/s.
constexpr long long kServerInterface = 6;

// A port server on the traffic side and a laptop's HTTP client downloading
// from it for ten seconds, locked by the scenario's client.
struct DeviceDownload {
    SimServer server{Config()};
    std::unique_ptr<Client> traffic = testing::Connect(server);
    std::unique_ptr<Client> hub =
        std::make_unique<Client>(server.host(), *server.hubsteadPort(), BurstmillTesting::kPatienceSeconds);
    RemoteId device;
    RemoteId client;

    DeviceDownload()
    {
        const RemoteId port = traffic->send<Wire::Port::Create>(RemoteId(kServerInterface), std::string("servers"));
        const RemoteId ipv4 = traffic->send<Wire::IPv4::AddIPv4Protocol>(port);
        traffic->send<Wire::IPv4::SetIP>(ipv4, std::string("192.0.2.10"));
        traffic->send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
        traffic->send<Wire::HTTP::Server::Start>(traffic->send<Wire::HTTP::Server::Create>(port));
        device = hub->send<Wire::MobileDevice::Create>(std::string("sim-laptop-1"), std::string("a@lab"));
        hub->send<Wire::MobileDevice::Lock>(device, true);
        client = hub->send<Wire::HTTP::Client::Create>(device);
        hub->send<Wire::HTTP::Client::SetRemoteAddress>(client, std::string("192.0.2.10"));
        hub->send<Wire::HTTP::Client::SetRequestDuration>(client, 10 * kDeviceSecond);
    }

    static SimConfig Config()
    {
        SimConfig config = testing::ManualClock();
        config.hubsteadPort = 0;
        return config;
    }

    long long start() { return hub->send<Wire::MobileDevice::Start>(device); }

    void advanceTo(long long atNs) { server.advanceClock(atNs - server.clockNs()); }

    // What "Sim.Http.Client" (a traffic-side control) tells of the device's current request.
    std::map<std::string, long long> carried()
    {
        std::map<std::string, long long> named;
        for (const auto& [name, value] :
             testing::Call<std::vector<std::tuple<std::string, long long>>>(*traffic, "Sim.Http.Client", client)) {
            named[name] = value;
        }
        return named;
    }
};

struct Restart {
    const char* name;
    // When the scenario starts again, after the first one's start time.
    long long afterStartNs;
};

class DeviceScenarioStartedAgain : public ::testing::TestWithParam<Restart> {};

TEST_P(DeviceScenarioStartedAgain, EndsTheDownloadBeforeSoThatTheNewOneHasTheLineToItself)
{
    DeviceDownload alone;
    const long long aloneStart = alone.start();
    alone.advanceTo(aloneStart + kDeviceSecond);
    const long long alonePace = alone.carried().at("paceNs");
    ASSERT_GT(alonePace, 0);

    DeviceDownload twice;
    const long long first = twice.start();
    twice.advanceTo(first + GetParam().afterStartNs);
    const long long second = twice.start();
    ASSERT_GT(second, first);
    twice.advanceTo(second + kDeviceSecond);
    const std::map<std::string, long long> now = twice.carried();
    EXPECT_EQ(now.at("startNs"), second);
    EXPECT_EQ(now.at("paceNs"), alonePace);
}

const Restart kRestarts[] = {
    {"WhileTheDownloadRuns", 3 * kDeviceSecond},
    {"BeforeTheDownloadLeft", -kDeviceSecond / 2},
};

INSTANTIATE_TEST_SUITE_P(Restarts, DeviceScenarioStartedAgain, ::testing::ValuesIn(kRestarts),
                         [](const ::testing::TestParamInfo<Restart>& info) { return info.param.name; });

} // namespace
} // namespace sim
