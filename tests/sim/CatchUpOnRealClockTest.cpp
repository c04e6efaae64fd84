// On the real clock, histories whose boundaries fall due faster than a
// catch-up's turns take them: the catch-up of a read ends at the read's own
// moment, and meanwhile another connection is answered, a new connection's
// discovery among its commands.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

constexpr int kHistories = 1000;
constexpr long long kIntervalNs = 10'000;

TEST(CatchUpOnRealClockTest, HistoriesDueFasterThanTakenLetOthersInAndTheReadEnds)
{
    SimConfig config;
    config.clock = ClockMode::Real;
    SimServer server(config);
    std::unique_ptr<Client> maker = Connect(server);
    const RemoteId port = Call<RemoteId>(*maker, WireName<Wire::Port::Create>(), TrafficInterfaces(*maker).at(0),
                                         std::string("histories"));
    std::vector<RemoteId> streams;
    for (int k = 0; k < kHistories; ++k) {
        streams.push_back(Call<RemoteId>(*maker, WireName<Wire::Stream::Create>(), port));
    }
    std::vector<std::future<std::string>> settings;
    for (const RemoteId& stream : streams) {
        settings.push_back(
            Send(*maker, WireName<Wire::Stream::Results::SetIntervalDuration>(), Arguments(stream, kIntervalNs)));
    }
    for (std::future<std::string>& setting : settings) {
        Decode(setting);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Its catch-up takes every boundary due by its moment, while more fall due.
    std::future<std::string> read =
        Send(*maker, WireName<Wire::Stream::Results::GetCounters>(), Arguments(streams.front()));

    std::unique_ptr<Client> newcomer = Connect(server);
    EXPECT_GT(Call<long long>(*newcomer, WireName<Wire::Server::GetCurrentTimestamp>()), 0);
    EXPECT_FALSE(Call<std::string>(*newcomer, WireName<Wire::Server::GetVersion>()).empty());

    // Its catch-up ended.
    EXPECT_NO_THROW(Decode<RecursiveAttribute>(read, "Stream.GetCounters"));
}

} // namespace
} // namespace sim
