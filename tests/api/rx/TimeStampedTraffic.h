#pragma once

// Time-stamped frames from the sender to the receiver over a link with a
// given latency and jitter, on the manual clock, and what the server's latency
// analysers measured of them. Each frame's time stamp is written in
// microseconds; departures fall on whole microseconds (the clock starts on one
// and gaps here are whole microseconds), so latencies are exact.

#include <cstdint>
#include <vector>

#include "api/frame/Frame.h"
#include "api/frame/FrameTagTx.h"
#include "api/stream/Stream.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/LatencyHistogram.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {

// What a latency analyser on the server counted.
struct Measurement {
    long long packets = 0;
    long long invalid = 0;
    long long minimumNs = 0;
    long long averageNs = 0;
    long long maximumNs = 0;
    long long jitterNs = 0;
};

inline sim::SimConfig ManualClockOverLink(long long latencyNs, long long jitterNs = 0)
{
    sim::SimConfig config = ManualClockConfig();
    config.traffic.link.latencyNs = latencyNs;
    config.traffic.link.jitterNs = jitterNs;
    return config;
}

class TimeStampedTraffic : public SenderReceiver {
protected:
    static constexpr long long kGapNs = 10000;

    explicit TimeStampedTraffic(long long latencyNs, long long jitterNs = 0)
        : SenderReceiver(ManualClockOverLink(latencyNs, jitterNs))
    {
    }

    // `count` frames to the receiver with an enabled time-stamp tag; not started.
    Stream* TimeStampedStream(long long count)
    {
        Stream* stream = AddStream(count, kGapNs);
        stream->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
        return stream;
    }

    // Starts both ports and lets every frame of `count` arrive.
    void RunToCompletion(long long count)
    {
        StartPorts();
        sim.advanceClock(count * kGapNs + 10 * kMs);
    }

    template <typename Analyser>
    Measurement Measured(const Analyser& analyser)
    {
        Sync();
        return sim.withState([&](sim::SimState& state) {
            const auto& object = state.objects().get<sim::LatencyAnalyserObject>(analyser.getRemoteId());
            return Measurement{object.tally.packets,       object.invalid(),           object.latency.minimumNs(),
                               object.latency.averageNs(), object.latency.maximumNs(), object.latency.jitterNs()};
        });
    }

    template <typename Analyser>
    sim::rx::LatencyHistogram Histogram(const Analyser& analyser)
    {
        Sync();
        return sim.withState([&](sim::SimState& state) {
            return state.objects().get<sim::LatencyTrackerObject>(analyser.getRemoteId()).histogram;
        });
    }
};

} // namespace API::Testing
