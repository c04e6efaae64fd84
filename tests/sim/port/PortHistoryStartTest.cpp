// A port's history that starts at a moment (its interval set, its counters
// reset) counts in its first interval what arrived at that very moment after
// it, whatever else the same moment holds and whoever reads when: a stream
// started at the same moment, before the change or after it, sends its first
// frame into the first interval, and the interval's first arrival says so.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::port_history_start {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Trigger::CounterId;
namespace Port = Korbalux::Communication::Port;

constexpr long long kUs = 1'000;
constexpr long long kMs = 1'000'000;
// The moment the history starts, away from the clock's start.
constexpr long long kAt = 50 * kMs;
constexpr long long kIntervalNs = 100 * kMs;

// What a script does at kAt, in this order.
enum class Step { SetInterval, Reset, Start, Read };

struct StartCase {
    const char* name;
    // The history is read (and so started) at the clock's start too; its
    // interval is set there in any case.
    bool readBefore;
    std::vector<Step> steps;
    // The interval ending kAt + kIntervalNs: its packets and first arrival.
    long long packets;
    long long firstNs;
};

class Receiver {
public:
    Receiver()
        : server([] {
              SimConfig config = ManualClock();
              config.traffic.link.latencyNs = 0;
              return config;
          }())
    {
        const std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
        port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(1), std::string("t@h"));
        Call(*client, WireName<Wire::Port::SetMAC>(), port, std::string("00:00:5e:00:53:b2"));
        const RemoteId sender =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(0), std::string("t@h"));
        // One frame every 10 us, the first as the stream starts.
        stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), sender);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 10 * kUs);
        std::vector<unsigned char> bytes{0x00, 0x00, 0x5e, 0x00, 0x53, 0xb2};
        bytes.resize(60, 0);
        bytes[12] = 0x08;
        Call(*client, WireName<Wire::Frame::SetBytes>(),
             Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream), bytes);
    }

    void step(Step step)
    {
        switch (step) {
        case Step::SetInterval:
            Call(*client, WireName<Wire::Port::Results::SetIntervalDuration>(), port, kIntervalNs);
            break;
        case Step::Reset:
            Call(*client, WireName<Wire::Port::ResetCounters>(), port);
            break;
        case Step::Start:
            Call(*client, WireName<Wire::Stream::Start>(), stream);
            break;
        case Step::Read:
            history();
            break;
        }
    }

    Port::History history() { return Call<Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), port); }

    void at(long long offsetNs) { Call<long long>(*client, "Sim.Clock.Advance", kStart + offsetNs - server.clockNs()); }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    RemoteId port;
    RemoteId stream;
};

TEST(PortHistoryStartTest, TheFirstIntervalHoldsWhatArrivedAtTheStartsOwnMomentAfterIt)
{
    using enum Step;
    const std::vector<StartCase> cases{
        {"interval set, stream started, read at the end only", false, {SetInterval, Start}, 10'001, kAt},
        {"interval set, read, stream started", false, {SetInterval, Read, Start}, 10'001, kAt},
        {"stream started, then the interval set", false, {Start, SetInterval}, 10'001, kAt},
        {"stream started, interval set, read", false, {Start, SetInterval, Read}, 10'001, kAt},
        {"history running, interval set, stream started", true, {SetInterval, Start}, 10'001, kAt},
        {"history running, counters reset, stream started", true, {Reset, Start}, 10'001, kAt},
        {"counters reset, read, stream started", true, {Reset, Read, Start}, 10'001, kAt},
        {"counters reset, stream started, history never read before", false, {Reset, Start}, 10'001, kAt},
        // The reset clears what arrived before it, the start's first frame
        // among it.
        {"stream started, then the counters reset", true, {Start, Reset}, 10'000, kAt + 10 * kUs},
        {"stream started, read, counters reset", true, {Start, Read, Reset}, 10'000, kAt + 10 * kUs},
    };
    for (const StartCase& each : cases) {
        SCOPED_TRACE(each.name);
        Receiver scene;
        scene.step(Step::SetInterval);
        if (each.readBefore) {
            scene.history();
        }
        scene.at(kAt);
        for (const Step step : each.steps) {
            scene.step(step);
        }
        scene.at(kAt + 3 * kIntervalNs + kIntervalNs / 2);
        const Port::History record = scene.history();
        const long long endNs = kStart + kAt + kIntervalNs;
        bool found = false;
        for (std::size_t n = 0; n < record.interval.size(); ++n) {
            const auto& interval = record.interval[n].unicast;
            if (*interval.find(CounterId::Timestamp) != endNs) {
                continue;
            }
            found = true;
            EXPECT_EQ(*interval.find(CounterId::PacketCount), each.packets);
            ASSERT_NE(interval.find(CounterId::TimestampFirst), nullptr);
            EXPECT_EQ(*interval.find(CounterId::TimestampFirst), kStart + each.firstNs);
            EXPECT_EQ(*interval.find(CounterId::TimestampLast), endNs);
            // Nothing counted before the start: the interval is everything so far.
            EXPECT_EQ(*record.cumulative[n].unicast.find(CounterId::PacketCount), each.packets);
        }
        EXPECT_TRUE(found) << "no interval ends " << kIntervalNs / kMs << " ms after the start";
    }
}

} // namespace
} // namespace sim::port_history_start
