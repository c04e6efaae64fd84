// A port's counters at a past moment count what had arrived by then: a
// stopped, replaced or removed stream's frames at the moments they arrived,
// those still on their way when it stopped later, whenever its history is
// read; and what lies beyond what a history can still ask is folded away.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"

namespace sim::past_receive_counts {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Trigger::CounterId;
namespace Port = Korbalux::Communication::Port;

constexpr long long kUs = 1'000;
constexpr long long kMs = 1'000'000;
const std::string kReceiverMac = "00:00:5e:00:53:b2";

class PastCounts {
public:
    explicit PastCounts(long long latencyNs)
        : server([latencyNs] {
              SimConfig config = ManualClock();
              config.traffic.link.latencyNs = latencyNs;
              return config;
          }())
    {
        const std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
        receiver = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(1), std::string("t@h"));
        Call(*client, WireName<Wire::Port::SetMAC>(), receiver, kReceiverMac);
        sender = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(0), std::string("t@h"));
    }

    // One frame every `gapNs` to the receiver, `count` of them (-1: endless).
    RemoteId stream(long long count, long long gapNs)
    {
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), sender);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, count);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, gapNs);
        std::vector<unsigned char> bytes(60, 0);
        bytes[5] = 0xb2;
        bytes[0] = 0x00;
        bytes[2] = 0x5e;
        bytes[4] = 0x53;
        Call(*client, WireName<Wire::Frame::SetBytes>(), Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), id),
             bytes);
        return id;
    }

    void at(long long offsetNs) { Call<long long>(*client, "Sim.Clock.Advance", kStart + offsetNs - server.clockNs()); }

    // Unicast packets per interval, by the interval's end after the start.
    std::map<long long, long long> history()
    {
        const auto record = Call<Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), receiver);
        std::map<long long, long long> packets;
        for (const Port::Snapshot& sample : record.interval) {
            packets[*sample.unicast.find(CounterId::Timestamp) - kStart] = *sample.unicast.find(CounterId::PacketCount);
        }
        return packets;
    }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    RemoteId receiver;
    RemoteId sender;
};

struct PastRow {
    const char* name;
    long long latencyNs;
    // A stream of one frame every 10 us from the start: endless, stopped at
    // 300 ms and started again at 600 ms; or 30,000 frames, the stream
    // removed at 400 ms.
    bool removed;
    // Moments the history is read at besides the start and 1 s.
    std::vector<long long> readsNs;
    // Packets of the intervals ending at these moments.
    std::map<long long, long long> expected;
};

TEST(PastReceiveCountsTest, APortsHistoryCountsEachFrameInTheIntervalItArrivedInWhateverEndedItsRun)
{
    // The frame leaving at the start arrives at the history's origin without
    // latency, after the interval was set there: the first interval holds it.
    const std::vector<PastRow> rows{
        {"stopped and started again, read at the end",
         0,
         false,
         {},
         {{100 * kMs, 10'001}, {200 * kMs, 10'000}, {300 * kMs, 10'000}, {400 * kMs, 0}}},
        {"stopped and started again, read between",
         0,
         false,
         {150 * kMs, 450 * kMs},
         {{100 * kMs, 10'001}, {200 * kMs, 10'000}, {300 * kMs, 10'000}, {400 * kMs, 0}}},
        {"stopped over a link of 50 ms, frames still arriving",
         50 * kMs,
         false,
         {320 * kMs},
         {{100 * kMs, 5'001}, {200 * kMs, 10'000}, {300 * kMs, 10'000}, {400 * kMs, 5'000}, {500 * kMs, 0}}},
        {"removed after it sent its frames",
         0,
         true,
         {},
         {{100 * kMs, 10'001}, {200 * kMs, 10'000}, {300 * kMs, 9'999}, {400 * kMs, 0}}},
        {"removed while its frames are on their way",
         150 * kMs,
         true,
         {},
         {{100 * kMs, 0}, {200 * kMs, 5'001}, {300 * kMs, 10'000}, {400 * kMs, 10'000}, {500 * kMs, 4'999}}},
    };
    for (const PastRow& row : rows) {
        SCOPED_TRACE(row.name);
        PastCounts scene(row.latencyNs);
        Call(*scene.client, WireName<Wire::Port::Results::SetIntervalDuration>(), scene.receiver, 100 * kMs);
        const RemoteId stream = scene.stream(row.removed ? 30'000 : -1, 10 * kUs);
        Call(*scene.client, WireName<Wire::Stream::Start>(), stream);
        scene.history(); // sampling begins at the start
        std::vector<long long> moments = row.readsNs;
        moments.push_back(row.removed ? 400 * kMs : 300 * kMs);
        if (!row.removed) {
            moments.push_back(600 * kMs);
        }
        std::sort(moments.begin(), moments.end());
        for (const long long moment : moments) {
            scene.at(moment);
            if (moment == 300 * kMs && !row.removed) {
                Call(*scene.client, WireName<Wire::Stream::Stop>(), stream);
            } else if (moment == 600 * kMs) {
                Call(*scene.client, WireName<Wire::Stream::Start>(), stream);
            } else if (moment == 400 * kMs && row.removed) {
                Call(*scene.client, WireName<Wire::Stream::Destroy>(), stream);
            } else {
                scene.history();
            }
        }
        scene.at(1'000 * kMs);
        const std::map<long long, long long> intervals = scene.history();
        for (const auto& [endNs, packets] : row.expected) {
            ASSERT_TRUE(intervals.contains(endNs)) << endNs;
            EXPECT_EQ(intervals.at(endNs), packets) << "interval ending " << endNs / kMs << " ms";
        }
    }
}

TEST(PastReceiveCountsTest, RunsEndedLongAgoAreFoldedIntoTotalsBeyondWhatTheHistoryCanStillAsk)
{
    PastCounts scene(0);
    Call(*scene.client, WireName<Wire::Port::Results::SetIntervalDuration>(), scene.receiver, 1 * kMs);
    Call(*scene.client, WireName<Wire::Port::Results::SetBufferLength>(), scene.receiver, 5LL);
    const RemoteId stream = scene.stream(10, 10 * kUs);
    scene.history();
    // A run every millisecond, 2,000 of them, the history read now and then.
    for (long long run = 0; run < 2'000; ++run) {
        scene.at(run * kMs);
        Call(*scene.client, WireName<Wire::Stream::Start>(), stream);
        if (run % 97 == 0) {
            scene.history();
        }
    }
    scene.at(2'000 * kMs);
    const std::map<long long, long long> intervals = scene.history();
    // A boundary comes before the start at its moment: each interval holds
    // the ten frames of the run started as it began, none after the last run.
    ASSERT_FALSE(intervals.empty());
    for (const auto& [endNs, packets] : intervals) {
        EXPECT_EQ(packets, endNs <= 2'000 * kMs ? 10 : 0) << "interval ending " << endNs / kMs << " ms";
    }
    const std::size_t spans =
        scene.server.withState([&](SimState& state) { return state.traffic().receiveLine(scene.receiver)->spans(); });
    EXPECT_LE(spans, 10U) << "a few milliseconds of runs, not two thousand";
    const RxCounters total = scene.server.withState(
        [&](SimState& state) { return state.traffic().receiveCounters(scene.receiver, state.clock().nowNs()); });
    EXPECT_EQ(total.unicastPackets, 20'000);
}

TEST(PastReceiveCountsTest, APortResetButNeverReadFoldsItsRunsAsItsHistoryFallsDue)
{
    PastCounts scene(0);
    Call(*scene.client, WireName<Wire::Port::Results::SetIntervalDuration>(), scene.receiver, 1 * kMs);
    Call(*scene.client, WireName<Wire::Port::Results::SetBufferLength>(), scene.receiver, 5LL);
    const RemoteId stream = scene.stream(10, 10 * kUs);
    // The reset begins the history: nobody reads it until the end.
    Call(*scene.client, WireName<Wire::Port::ResetCounters>(), scene.receiver);
    for (long long run = 0; run < 3'000; ++run) {
        scene.at(run * kMs);
        Call(*scene.client, WireName<Wire::Stream::Start>(), stream);
    }
    const std::size_t spans =
        scene.server.withState([&](SimState& state) { return state.traffic().receiveLine(scene.receiver)->spans(); });
    EXPECT_LE(spans, 10U) << "a few milliseconds of runs, not three thousand";
    scene.at(3'000 * kMs);
    const std::map<long long, long long> intervals = scene.history();
    ASSERT_EQ(intervals.size(), 5U);
    for (const auto& [endNs, packets] : intervals) {
        EXPECT_EQ(packets, endNs <= 3'000 * kMs ? 10 : 0) << "interval ending " << endNs / kMs << " ms";
    }
    const RxCounters total = scene.server.withState(
        [&](SimState& state) { return state.traffic().receiveCounters(scene.receiver, state.clock().nowNs()); });
    EXPECT_EQ(total.unicastPackets, 30'000);
}

} // namespace
} // namespace sim::past_receive_counts
