// Histories refreshed again and again while traffic runs, as a script polls
// them once per sampling interval: the stream, frame and port histories each
// hold every interval once, whether refreshed alone or in one batch.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "api/core/RefreshableResult.h"
#include "api/results/BurstmillPortResultData.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "api/results/BurstmillPortResultRxData.h"
#include "api/results/FrameResultData.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/StreamResultData.h"
#include "api/results/StreamResultHistory.h"
#include "tests/support/SenderReceiver.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/StreamResults.h"

namespace API::Testing {
namespace {

// kMs is in nanoseconds, so this is one second in the unit the sample timestamps and the simulated
// clock use.
constexpr long long kSecondNs = 1000 * kMs;

// What a history holds, read through its public accessors.
struct Held {
    // Untyped because the three histories have different sample classes; the addresses are only
    // compared for identity. The first cumulative sample sits at index intervalTimes.size().
    std::vector<const void*> samples; // interval samples, then cumulative ones
    std::vector<long long> intervalTimes;
    std::vector<long long> cumulativeTimes;
    std::vector<long long> intervalPackets;
    std::vector<long long> cumulativePackets;
};

// The caller supplies the packet count accessor because the classes differ: stream and frame
// samples have the count themselves, port samples reach it through RxAllGet.
template <typename History, typename Packets>
Held Read(const History& history, Packets packets)
{
    Held held;
    for (auto* sample : history.IntervalGet()) {
        held.samples.push_back(sample);
        held.intervalTimes.push_back(sample->TimestampGet());
        held.intervalPackets.push_back(packets(*sample));
    }
    for (auto* sample : history.CumulativeGet()) {
        held.samples.push_back(sample);
        held.cumulativeTimes.push_back(sample->TimestampGet());
        held.cumulativePackets.push_back(packets(*sample));
    }
    return held;
}

// Lets one loop handle three unrelated history types: refreshing goes through the common base
// pointer, reading through the stored callable.
struct Polled {
    const char* name;
    AbstractRefreshableResult* history;
    std::function<Held()> read;
};

// Both modes run the same test body, so the histories must end up the same whichever way they are
// refreshed.
enum class Refresh { EachAlone, OneBatch };

class ResultHistoryRefreshTest : public SenderReceiver, public ::testing::WithParamInterface<Refresh> {
protected:
    void RefreshAll(const std::vector<Polled>& polled)
    {
        if (GetParam() == Refresh::EachAlone) {
            for (const Polled& entry : polled) {
                entry.history->Refresh();
            }
            return;
        }
        std::vector<AbstractRefreshableResult*> histories;
        for (const Polled& entry : polled) {
            histories.push_back(entry.history);
        }
        // The three histories are of different classes, so one call yields a batch for each class;
        // every pending result has to be accepted before the histories are read.
        for (auto& pending : Detail::RefreshResults(connection->client, histories)) {
            pending->AcceptResults();
        }
    }
};

// 3000 frames at 1 ms from 0.5 ms on; the histories sample every second from 0
// and are refreshed at every whole second, for six seconds: the traffic fills
// three intervals and the last three stay empty.
TEST_P(ResultHistoryRefreshTest, EveryIntervalIsHeldOnceAfterEachRefresh)
{
    // Sent 1 ms apart, 3000 frames last three seconds, half of the six that are polled. The empty
    // intervals after them show that idle time is recorded as well.
    Stream* stream = AddStream(3000, 1 * kMs);
    StreamResultHistory* streamHistory = stream->ResultHistoryGet();
    FrameResultHistory* frameHistory = stream->FrameGet().front()->ResultHistoryGet();
    BurstmillPortResultHistory* portHistory = receiver->ResultHistoryGet();
    const std::vector<Polled> polled{
        {"stream", streamHistory,
         [&] { return Read(*streamHistory, [](const StreamResultData& s) { return s.PacketCountGet(); }); }},
        {"frame", frameHistory,
         [&] { return Read(*frameHistory, [](const FrameResultData& s) { return s.PacketCountGet(); }); }},
        {"receiving port", portHistory, [&] {
             return Read(*portHistory, [](const BurstmillPortResultData& s) { return s.RxAllGet()->PacketCountGet(); });
         }}};
    std::vector<Held> before;
    for (const Polled& entry : polled) {
        // Taken before any traffic, this gives the start time and the sample addresses that later
        // reads are compared with. Exactly one interval is required because samples[1] is taken
        // further down as the first cumulative sample.
        before.push_back(entry.read());
        ASSERT_EQ(before.back().intervalTimes.size(), 1u) << entry.name << ": only the running interval";
    }

    sim.clearJournal();
    // Starting half a millisecond in keeps frames off the interval borders: they fall at 0.5, 1.5,
    // up to 999.5 ms, giving exactly 1000 in the first second.
    sim.advanceClock(kMs / 2);
    StartPorts();
    // Adds the remaining 999.5 ms, so the first refresh happens at exactly 1 s and the later ones
    // at whole seconds.
    sim.advanceClock(kSecondNs - kMs / 2);
    const std::vector<long long> perInterval{1000, 1000, 1000, 0, 0, 0};
    // closed is the number of finished intervals at this refresh. A history then holds closed + 1
    // samples of each kind, counting the running one.
    for (std::size_t closed = 1; closed <= 6; ++closed) {
        SCOPED_TRACE("refresh at " + std::to_string(closed) + " s");
        RefreshAll(polled);
        for (std::size_t i = 0; i < polled.size(); ++i) {
            SCOPED_TRACE(polled[i].name);
            const Held held = polled[i].read();
            const Held& start = before[i];

            // The closed intervals, then the running one that has sent nothing yet.
            std::vector<long long> expected(perInterval.begin(), perInterval.begin() + closed);
            // At closed = 2 the intervals are 1000, 1000, 0 and the running sums 1000, 2000, 2000.
            // At closed = 4 the sums stay at 3000 from the third entry on.
            expected.push_back(0);
            EXPECT_EQ(held.intervalPackets, expected);
            std::vector<long long> sums(expected.size());
            std::partial_sum(expected.begin(), expected.end(), sums.begin());
            EXPECT_EQ(held.cumulativePackets, sums);

            std::vector<long long> times;
            // Runs up to and including closed to cover the running interval. At closed = 2 it
            // gives the start time, then one and two seconds after it; comparing whole vectors
            // exposes a repeated or skipped interval.
            for (std::size_t k = 0; k <= closed; ++k) {
                times.push_back(start.intervalTimes.front() + static_cast<long long>(k) * kSecondNs);
            }
            EXPECT_EQ(held.intervalTimes, times);
            EXPECT_EQ(held.cumulativeTimes, times);

            // Samples are updated in place: what was held before is still held.
            EXPECT_EQ(held.samples[0], start.samples[0]);
            // The first cumulative sample moves along as intervals are added: at closed = 2 there
            // are three interval samples, so it is at index 3, while in the baseline it was at
            // index 1.
            EXPECT_EQ(held.samples[held.intervalTimes.size()], start.samples[1]);
        }
        // Placed after the checks so that the refresh and the reads of one pass share the same
        // instant.
        sim.advanceClock(kSecondNs);
    }
    connection->Sync();
    for (const std::string& command :
         {WireName<Wire::Stream::Results::GetHistory>(), WireName<Wire::Frame::Results::GetHistory>(),
          WireName<Wire::Port::Results::GetHistory>()}) {
        // Six passes must give six commands per history class in the form the mode uses: the plain
        // name when refreshed alone, the name with the suffix when batched.
        const std::string batched = command + "/Batch";
        EXPECT_EQ(journal().count(GetParam() == Refresh::OneBatch ? batched : command), 6u) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Refreshes, ResultHistoryRefreshTest, ::testing::Values(Refresh::EachAlone, Refresh::OneBatch),
                         [](const ::testing::TestParamInfo<Refresh>& info) {
                             // The returned text becomes part of the test name, which GoogleTest
                             // requires to be unique and free of spaces and punctuation.
                             return std::string(info.param == Refresh::EachAlone ? "EachAlone" : "OneBatch");
                         });

} // namespace
} // namespace API::Testing
