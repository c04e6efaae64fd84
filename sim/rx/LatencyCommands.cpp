// The latency analysers of a port, basic ("Latency.Basic.*") and tracker
// ("Latency.Tracker.*"): creation, filter, counter reset, tag settings and the
// tracker's range. What they measure is sim/rx/LatencyObjects.h's.

#include <utility>
#include <vector>

#include "communication/commands/Latency.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

void StartCounting(CommandContext& context, LatencyAnalyserObject& analyser)
{
    analyser.clear();
    analyser.countingSinceNs = context.state.clock().nowNs();
}

// The commands both analysers share, named alike in their two areas.
template <typename Object, typename Create, typename Destroy, typename SetFilter, typename SetTagFormat,
          typename SetTagMetrics, typename SetTagPosition, typename SetDefaultTagFormat, typename SetDefaultTagMetrics,
          typename SetDefaultTagPosition, typename GetTagFormat, typename GetTagMetrics, typename GetTagPosition>
void RegisterAnalyser(CommandTable& table)
{
    table.add<Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        // An analyser goes with its port's connection, whoever created it.
        Object& analyser =
            context.state.objects().createChild<Object>(port, port.owner(), context.state.traffic(), portId);
        analyser.countingSinceNs = context.state.clock().nowNs();
        return analyser.id();
    });
    table.addOn<Destroy, Object>(
        [](CommandContext& context, Object& analyser) { context.state.objects().destroy(analyser.id()); });
    // The counters go on: frames counted under the previous filter stay (the
    // basic analyser's client clears them right after).
    table.addOn<SetFilter, Object>(
        [](CommandContext&, Object& analyser, const std::string& filter) { analyser.setFilter(filter); });

    const rx::TimeStampTagSettings defaults;
    table.addOn<SetTagFormat, Object>([](CommandContext&, Object& analyser, const packet::TagFormat& format) {
        rx::CheckFormat(format);
        analyser.tag.format = format;
    });
    table.addOn<SetTagMetrics, Object>([](CommandContext&, Object& analyser, const packet::TagMetrics& metrics) {
        rx::CheckMetrics(metrics);
        analyser.tag.metrics = metrics;
    });
    table.addOn<SetTagPosition, Object>([](CommandContext&, Object& analyser, std::int32_t position) {
        rx::CheckPosition(position);
        analyser.tag.position = position;
    });
    table.addOn<SetDefaultTagFormat, Object>(
        [defaults](CommandContext&, Object& analyser) { analyser.tag.format = defaults.format; });
    table.addOn<SetDefaultTagMetrics, Object>(
        [defaults](CommandContext&, Object& analyser) { analyser.tag.metrics = defaults.metrics; });
    table.addOn<SetDefaultTagPosition, Object>(
        [defaults](CommandContext&, Object& analyser) { analyser.tag.position = defaults.position; });
    table.addOn<GetTagFormat, Object>(
        [](CommandContext&, const Object& analyser) { return packet::ReceivedTagFormat{analyser.tag.format}; });
    table.addOn<GetTagMetrics, Object>([](CommandContext&, const Object& analyser) { return analyser.tag.metrics; });
    table.addOn<GetTagPosition, Object>(
        [](CommandContext&, const Object& analyser) { return wire::Latency::TagPosition(analyser.tag.position); });
}

} // namespace

void RegisterLatencyCommands(CommandTable& table)
{
    namespace Basic = wire::Latency::Basic;
    RegisterAnalyser<LatencyBasicObject, Basic::Create, Basic::Destroy, Basic::SetFilter, Basic::SetTagFormat,
                     Basic::SetTagMetrics, Basic::SetTagPosition, Basic::SetDefaultTagFormat,
                     Basic::SetDefaultTagMetrics, Basic::SetDefaultTagPosition, Basic::GetTagFormat,
                     Basic::GetTagMetrics, Basic::GetTagPosition>(table);
    table.addOn<Basic::ClearCounters, LatencyBasicObject>(
        [](CommandContext& context, LatencyBasicObject& analyser) { StartCounting(context, analyser); });

    namespace Tracker = wire::Latency::Tracker;
    RegisterAnalyser<LatencyTrackerObject, Tracker::Create, Tracker::Destroy, Tracker::SetFilter, Tracker::SetTagFormat,
                     Tracker::SetTagMetrics, Tracker::SetTagPosition, Tracker::SetDefaultTagFormat,
                     Tracker::SetDefaultTagMetrics, Tracker::SetDefaultTagPosition, Tracker::GetTagFormat,
                     Tracker::GetTagMetrics, Tracker::GetTagPosition>(table);
    table.addOn<Tracker::Reset, LatencyTrackerObject>(
        [](CommandContext& context, LatencyTrackerObject& tracker) { StartCounting(context, tracker); });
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
