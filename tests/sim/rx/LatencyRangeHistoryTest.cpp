// A latency distribution's history around a change of its range a microsecond
// after an interval boundary, no frame arriving between: the interval that
// closed at the boundary reports its own range, every packet it measured in a
// bucket or below or above it, whether or not anybody read at the boundary.

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace Tracker = Korbalux::Communication::Latency::Tracker;

constexpr long long kRangeMs = 1'000'000;
constexpr long long kRangeUs = 1'000;
const std::string kTrackedMac = "00:00:5e:00:53:b2";

// One interval sample as a script holds it, by its timestamp (ms after the start).
struct TrackedInterval {
    long long rangeMaximumNs = 0;
    long long packets = 0;
    // In a bucket, or below or above the range.
    long long placed = 0;
    friend bool operator==(const TrackedInterval&, const TrackedInterval&) = default;
};

long long CounterOf(const Tracker::Counters& counters, Tracker::CounterId id) { return *counters.find(id); }

// Frames every 10 µs over a link of 5 µs into a tracker sampled every 100 ms,
// whose range [0, 50 µs) becomes [0, 4 µs) at 300 ms + 1 µs; its interval
// samples as the module merges them, read at the start and at `reads` (ns
// after the start, in order, the last after the change; a read at the
// change's moment comes before it).
std::map<long long, TrackedInterval> TrackedIntervals(const std::vector<long long>& reads)
{
    SimConfig config = ManualClock();
    config.traffic.link = LinkImpairment{5 * kRangeUs, 0, 0, 0};
    SimServer server(config);
    const auto client = Connect(server);
    const std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    const auto port = [&](const std::string& mac) {
        const RemoteId id =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(0), std::string("tester@host"));
        Call(*client, WireName<Wire::Port::SetMAC>(), id, mac);
        return id;
    };
    const RemoteId receiver = port(kTrackedMac);
    const RemoteId sender = port("00:00:5e:00:53:a1");
    const RemoteId tracker = Call<RemoteId>(*client, WireName<Tracker::Create>(), receiver);
    Call(*client, WireName<Tracker::SetRange>(), tracker, 0LL, 50 * kRangeUs);
    Call(*client, WireName<Tracker::Results::SetIntervalDuration>(), tracker, 100 * kRangeMs);
    const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), sender);
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, 1'000'000LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 10 * kRangeUs);
    const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    std::vector<unsigned char> bytes(128, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        bytes[i] = static_cast<unsigned char>(std::stoi(kTrackedMac.substr(3 * i, 2), nullptr, 16));
    }
    Call(*client, WireName<Wire::Frame::SetBytes>(), frame, bytes);
    Call(*client, WireName<Wire::Frame::EnableTag>(), frame, 0, 1);

    const long long origin = server.clockNs();
    std::map<long long, TrackedInterval> held;
    const auto read = [&] {
        const auto history = Call<Tracker::ResultHistory>(*client, WireName<Tracker::Results::GetHistory>(), tracker);
        for (std::size_t n = 0; n < history.interval.size(); ++n) {
            const Tracker::Counters& sample = history.interval[n];
            const std::vector<long long>& buckets = history.intervalBuckets.at(n);
            held[(CounterOf(sample, Tracker::CounterId::Timestamp) - origin) / kRangeMs] = {
                CounterOf(sample, Tracker::CounterId::RangeMaximum), CounterOf(sample, Tracker::CounterId::PacketCount),
                std::accumulate(buckets.begin(), buckets.end(), 0LL) +
                    CounterOf(sample, Tracker::CounterId::PacketCountBelowMinimum) +
                    CounterOf(sample, Tracker::CounterId::PacketCountAboveMaximum)};
        }
    };
    const auto at = [&](long long offsetNs) { server.advanceClock(origin + offsetNs - server.clockNs()); };
    constexpr long long kChangeNs = 300 * kRangeMs + kRangeUs;
    read();
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    bool changed = false;
    for (const long long readNs : reads) {
        if (readNs > kChangeNs && !changed) {
            at(kChangeNs);
            Call(*client, WireName<Tracker::SetRange>(), tracker, 0LL, 4 * kRangeUs);
            changed = true;
        }
        at(readNs);
        read();
    }
    return held;
}

TEST(LatencyRangeHistoryTest, TheIntervalBeforeARangeChangeReportsItsOwnRange)
{
    constexpr long long kEndNs = 550 * kRangeMs;
    const std::map<long long, TrackedInterval> once = TrackedIntervals({kEndNs});
    const std::map<long long, TrackedInterval> often =
        TrackedIntervals({100 * kRangeMs, 300 * kRangeMs, 300 * kRangeMs + kRangeUs, 350 * kRangeMs, kEndNs});
    EXPECT_EQ(once, often);
    ASSERT_EQ(once.size(), 6u);
    for (const auto& [stampMs, interval] : once) {
        SCOPED_TRACE(stampMs);
        // The running interval, ending at 600 ms, half gone.
        EXPECT_EQ(interval.packets, stampMs <= 500 ? 10'000 : 5'000);
        EXPECT_EQ(interval.placed, interval.packets);
        EXPECT_EQ(interval.rangeMaximumNs, stampMs <= 300 ? 50 * kRangeUs : 4 * kRangeUs);
    }
}

} // namespace
} // namespace sim
