// The latency analysers of a port, basic ("Latency.Basic.*") and tracker
// ("Latency.Tracker.*"): creation, filter, counter reset, tag settings and the
// tracker's range. What they measure is sim/rx/LatencyObjects.h's.

#include <utility>
#include <vector>

#include "communication/commands/Latency.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/RxAnalyserCommands.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// A latency analyser's tag settings as the shared tag commands reach them.
// Either tag type is taken (a sequence number then reads as no time), and a
// position need only not be negative: a tag the settings cannot find makes
// the packet invalid, not the setting.
class TimeStampTagView {
public:
    explicit TimeStampTagView(rx::TimeStampTagSettings& settings) : settings_(settings) {}

    const packet::TagFormat& format() const { return settings_.format; }
    const packet::TagMetrics& metrics() const { return settings_.metrics; }
    std::int32_t position() const { return settings_.position; }

    void setFormat(const packet::TagFormat& format)
    {
        rx::CheckFormat(format);
        settings_.format = format;
    }
    void setMetrics(const packet::TagMetrics& metrics)
    {
        rx::CheckMetrics(metrics);
        settings_.metrics = metrics;
    }
    void setPosition(std::int32_t position)
    {
        rx::CheckPosition(position);
        settings_.position = position;
    }
    void defaultFormat() { settings_.format = rx::TimeStampTagSettings{}.format; }
    void defaultMetrics() { settings_.metrics = rx::TimeStampTagSettings{}.metrics; }
    void defaultPosition() { settings_.position = rx::TimeStampTagSettings{}.position; }

private:
    rx::TimeStampTagSettings& settings_;
};

// Both analysers measure only what was sent after they began counting: at
// their creation and at every clear. The counters go on when the filter
// changes (the basic analyser's client clears them right after).
struct LatencyFamily {
    static void clear(CommandContext& context, LatencyAnalyserObject& analyser)
    {
        analyser.clear();
        analyser.countingSinceNs = context.state.clock().nowNs();
    }
    static TimeStampTagView tag(LatencyAnalyserObject& analyser) { return TimeStampTagView(analyser.tag); }
};

struct BasicFamily : LatencyFamily {
    using Create = wire::Latency::Basic::Create;
    using Destroy = wire::Latency::Basic::Destroy;
    using SetFilter = wire::Latency::Basic::SetFilter;
    using Clear = wire::Latency::Basic::ClearCounters;
    using Tags = wire::Latency::Basic::Tags;
};

struct TrackerFamily : LatencyFamily {
    using Create = wire::Latency::Tracker::Create;
    using Destroy = wire::Latency::Tracker::Destroy;
    using SetFilter = wire::Latency::Tracker::SetFilter;
    using Clear = wire::Latency::Tracker::Reset;
    using Tags = wire::Latency::Tracker::Tags;
};

} // namespace

void RegisterLatencyCommands(CommandTable& table)
{
    RegisterAnalyserCommands<BasicFamily, LatencyBasicObject>(table);
    RegisterAnalyserCommands<TrackerFamily, LatencyTrackerObject>(table);

    namespace Tracker = wire::Latency::Tracker;
    table.addOn<Tracker::GetRange, LatencyTrackerObject>([](CommandContext&, const LatencyTrackerObject& tracker) {
        return std::make_pair(tracker.histogram.minimumNs(), tracker.histogram.maximumNs());
    });
    table.addOn<Tracker::SetRange, LatencyTrackerObject>(
        [](CommandContext&, LatencyTrackerObject& tracker, long long minimumNs, long long maximumNs) {
            tracker.histogram = rx::LatencyHistogram(minimumNs, maximumNs);
        });
    table.addOn<Tracker::GetBucketWidth, LatencyTrackerObject>(
        [](CommandContext&, const LatencyTrackerObject& tracker) { return tracker.histogram.bucketWidthNs(); });
    table.addOn<Tracker::GetBucketCount, LatencyTrackerObject>(
        [](CommandContext&, const LatencyTrackerObject& tracker) { return tracker.histogram.bucketCount(); });
}

void RegisterLatencyControlCommands(CommandTable& table)
{
    // LIST[tracker id] -> LIST of INT64, the packets of each bucket in order.
    table.addControl("Sim.Rx.LatencyBuckets", [](CommandContext& context, const RemoteId& id) {
        return context.state.objects().get<LatencyTrackerObject>(id).histogram.buckets();
    });
}

} // namespace sim
