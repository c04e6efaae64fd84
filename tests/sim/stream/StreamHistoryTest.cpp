// A stream's and a frame's history across a new run, a clear of their
// counters and a start at exactly an interval boundary, as a script holds it:
// the samples of every reply merged as the module merges them (the newest
// sample updated in place when the reply lists it again, anything else
// appended; all of them dropped as it clears the counters). Read at the start
// and the end only, or also in between, the script holds the same samples,
// none negative.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

constexpr long long kHistoryMs = 1'000'000;

// What a script holds of one history: (timestamp, packets) per sample.
struct Held {
    std::vector<std::pair<long long, long long>> interval;
    std::vector<std::pair<long long, long long>> cumulative;
    friend bool operator==(const Held&, const Held&) = default;
};

std::ostream& operator<<(std::ostream& out, const std::vector<std::pair<long long, long long>>& samples)
{
    for (const auto& [at, packets] : samples) {
        out << " " << packets << "@" << at / kHistoryMs << "ms";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Held& held)
{
    return out << "intervals" << held.interval << ", cumulative" << held.cumulative;
}

// Merges a list of samples as the module does: the newest one held is
// updated where the reply lists its timestamp again; others are appended.
template <typename Map>
void Merge(std::vector<std::pair<long long, long long>>& held, const std::vector<Map>& received, long long origin)
{
    using CounterId = typename Map::key_type;
    for (const Map& sample : received) {
        const std::pair<long long, long long> value{*sample.find(CounterId::Timestamp) - origin,
                                                    *sample.find(CounterId::PacketCount)};
        if (!held.empty() && held.back().first == value.first) {
            held.back() = value;
        } else {
            held.push_back(value);
        }
    }
}

enum class Act { Start, Stop, Clear };

struct Case {
    const char* name;
    long long intervalNs;
    // What the script does, and when (after the start).
    std::vector<std::pair<long long, Act>> acts;
    // When the reading script reads besides the start and the end.
    std::vector<long long> readsBetween;
    long long endNs;
    // Each sample's stamp (after the start) and the packets of its interval
    // and cumulative samples, the stream's and its only frame's alike.
    struct Expected {
        long long stampNs;
        long long interval;
        long long cumulative;
    };
    std::vector<Expected> samples;
};

class StreamHistoryTest : public ::testing::TestWithParam<Case> {
protected:
    // The stream's and the frame's histories as a script holds them, read at
    // the start, at `reads` and at the end.
    std::pair<Held, Held> Run(const Case& c, const std::vector<long long>& reads)
    {
        SimServer server(ManualClock());
        const auto client = Connect(server);
        const RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                                             std::string("tester@host"));
        const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, 100'000LL);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, kHistoryMs);
        const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
        Call(*client, WireName<Wire::Stream::Results::SetIntervalDuration>(), stream, c.intervalNs);
        Call(*client, WireName<Wire::Frame::Results::SetIntervalDuration>(), frame, c.intervalNs);
        const long long origin = server.clockNs();

        std::pair<Held, Held> held;
        const auto read = [&] {
            const auto sent = Call<Korbalux::Communication::Stream::History>(
                *client, WireName<Wire::Stream::Results::GetHistory>(), stream);
            Merge(held.first.interval, sent.interval, origin);
            Merge(held.first.cumulative, sent.cumulative, origin);
            const auto used = Call<Korbalux::Communication::Frame::History>(
                *client, WireName<Wire::Frame::Results::GetHistory>(), frame);
            Merge(held.second.interval, used.interval, origin);
            Merge(held.second.cumulative, used.cumulative, origin);
        };
        std::vector<long long> moments{0, c.endNs};
        moments.insert(moments.end(), reads.begin(), reads.end());
        for (const auto& [at, act] : c.acts) {
            moments.push_back(at);
        }
        std::sort(moments.begin(), moments.end());
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
        for (const long long at : moments) {
            server.advanceClock(origin + at - server.clockNs());
            if (at == 0 || at == c.endNs || std::find(reads.begin(), reads.end(), at) != reads.end()) {
                read();
            }
            for (const auto& [when, act] : c.acts) {
                if (when != at) {
                    continue;
                }
                switch (act) {
                case Act::Start:
                    Call(*client, WireName<Wire::Stream::Start>(), stream);
                    break;
                case Act::Stop:
                    Call(*client, WireName<Wire::Stream::Stop>(), stream);
                    break;
                case Act::Clear:
                    // As a script's ResultClear does: the server's counters,
                    // then the samples held.
                    Call(*client, WireName<Wire::Stream::ClearCounters>(), stream);
                    Call(*client, WireName<Wire::Frame::ClearCounters>(), frame);
                    held = {};
                    break;
                }
            }
        }
        return held;
    }
};

TEST_P(StreamHistoryTest, AScriptHoldsTheSameSamplesHoweverOftenItReads)
{
    const Case& c = GetParam();
    Held expected;
    for (const Case::Expected& sample : c.samples) {
        expected.interval.emplace_back(sample.stampNs, sample.interval);
        expected.cumulative.emplace_back(sample.stampNs, sample.cumulative);
    }
    const auto once = Run(c, {});
    EXPECT_EQ(once.first, expected) << "stream";
    EXPECT_EQ(once.second, expected) << "frame";
    const auto often = Run(c, c.readsBetween);
    EXPECT_EQ(often.first, expected) << "stream, read in between";
    EXPECT_EQ(often.second, expected) << "frame, read in between";
}

// One frame a millisecond from the start, the first at 0.
const Case kStreamHistoryCases[] = {
    // The first run's 401 frames and the second's first 101 share the first
    // interval; the cumulative samples count the new run's.
    {"StoppedAndStartedAgain",
     1000 * kHistoryMs,
     {{0, Act::Start}, {400 * kHistoryMs, Act::Stop}, {900 * kHistoryMs, Act::Start}},
     {750 * kHistoryMs},
     1500 * kHistoryMs,
     {{1000 * kHistoryMs, 502, 101}, {2000 * kHistoryMs, 500, 601}}},
    // A clear at a frame's instant (that frame counts before it): the script
    // drops its samples, and sampling starts again at the clear.
    {"Cleared",
     1000 * kHistoryMs,
     {{0, Act::Start}, {400 * kHistoryMs, Act::Clear}},
     {200 * kHistoryMs, 750 * kHistoryMs},
     1500 * kHistoryMs,
     {{1400 * kHistoryMs, 1000, 1000}, {2400 * kHistoryMs, 100, 1100}}},
    // Started at exactly a boundary: its first frame belongs to the interval
    // after it, whether or not anybody read at that boundary.
    {"StartedAtABoundary",
     100 * kHistoryMs,
     {{100 * kHistoryMs, Act::Start}},
     {100 * kHistoryMs},
     350 * kHistoryMs,
     {{100 * kHistoryMs, 0, 0},
      {200 * kHistoryMs, 101, 101},
      {300 * kHistoryMs, 100, 201},
      {400 * kHistoryMs, 50, 251}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamHistoryTest, ::testing::ValuesIn(kStreamHistoryCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sim
