// The transmit results of streams, frames and frame size modifiers: the
// cumulative counters ("Stream.GetCounters", "Frame.GetCumulativeSnapshot",
// "Frame.GetFrameSizeModifierResult"), the histories ("*.GetHistoryCounters"),
// each also as "/Batch", and the sampling settings of the histories, answered
// from the traffic engine.
//
// Sampling: every stream and frame has its own interval duration and buffer
// length, kept with its history state in the server's sampler store
// (SimState::samplers). Its history starts when its interval is set, or else
// when it is first asked for, and again after its counters were cleared; the
// record is built as sim/IntervalHistory.h describes, each closed interval
// listed once.

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/traffic/TrafficEngine.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

struct TxSampler {
    SamplingSettings settings;
    // Started by an interval change, or else by the first history read.
    IntervalSampler<TxCounters> history;
};

template <typename Map>
Map CountersOf(const TxCounters& counters, long long timestampNs, long long intervalNs)
{
    using CounterId = typename Map::key_type;
    Map map;
    map[CounterId::PacketCount] = counters.packets;
    map[CounterId::ByteCount] = counters.bytes;
    map[CounterId::Timestamp] = timestampNs;
    if (counters.firstNs)
        map[CounterId::TimestampFirst] = *counters.firstNs;
    if (counters.lastNs)
        map[CounterId::TimestampLast] = *counters.lastNs;
    if (counters.minimumSize)
        map[CounterId::FramesizeMinimum] = *counters.minimumSize;
    if (counters.maximumSize)
        map[CounterId::FramesizeMaximum] = *counters.maximumSize;
    map[CounterId::IntervalDuration] = intervalNs;
    return map;
}

// Only the sums subtract; the times and sizes of one interval are not known
// from two totals, except the last packet's when the interval sent any.
TxCounters Minus(const TxCounters& total, const TxCounters& before)
{
    TxCounters interval;
    interval.packets = total.packets - before.packets;
    interval.bytes = total.bytes - before.bytes;
    if (interval.packets > 0)
        interval.lastNs = total.lastNs;
    return interval;
}

// The results of one transmit object kind (streams or frames), the Family of
// sim/SampledResultCommands.h for its area: Map is its counter map, Object its
// kind, count the engine's reader of its counters.
// Every call throws the object table's error for an id of another kind.
template <typename Map, typename Object, TxCounters (TrafficEngine::*count)(const Object&, long long) const>
struct TxResults {
    using History = Korbalux::Communication::CounterHistory<Map>;

    static TxCounters read(CommandContext& context, const RemoteId& id, long long nowNs)
    {
        return (context.state.traffic().*count)(context.state.objects().get<Object>(id), nowNs);
    }

    static TxSampler& samplerOf(CommandContext& context, const RemoteId& id)
    {
        context.state.objects().get<Object>(id);
        return context.state.samplers().of<TxSampler>(id);
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& id)
    {
        return samplerOf(context, id).settings;
    }

    // Batched reads ask this for thousands of ids at once: the object is looked
    // up once, not once for the sampler and again for the counters.
    static Map snapshot(CommandContext& context, const RemoteId& id)
    {
        const Object& object = context.state.objects().get<Object>(id);
        const TxSampler& sampler = context.state.samplers().of<TxSampler>(id);
        const long long now = context.state.clock().nowNs();
        return CountersOf<Map>((context.state.traffic().*count)(object, now), now, sampler.settings.intervalNs);
    }

    // The counters now, stamped.
    static Korbalux::Communication::CounterResult<Map> counters(CommandContext& context, const RemoteId& id)
    {
        return {context.state.clock().nowNs(), snapshot(context, id)};
    }

    static History history(CommandContext& context, const RemoteId& id)
    {
        TxSampler& sampler = samplerOf(context, id);
        IntervalSampler<TxCounters>& sampled = sampler.history;
        const long long now = context.state.clock().nowNs();
        const long long interval = sampler.settings.intervalNs;
        // Counters cleared since the last read: the samples start again from the new zero.
        if (sampled.started() && read(context, id, now).packets < sampled.boundaries.rbegin()->second.packets) {
            sampled.restart();
        }
        if (!sampled.started()) {
            sampled.startAt(now, read(context, id, now));
        }
        return SampleHistory<Map>(
            sampled.boundaries, sampled.originNs, now, interval, sampler.settings.bufferLength,
            [&](long long atNs) { return read(context, id, atNs); }, Minus,
            [interval](const TxCounters& counters, long long atNs) {
                return CountersOf<Map>(counters, atNs, interval);
            },
            sampled.listedThroughFor(context.connection.id()));
    }

    static void setInterval(CommandContext& context, const RemoteId& id, long long intervalNs)
    {
        TxSampler& sampler = samplerOf(context, id);
        sampler.settings.setIntervalNs(intervalNs);
        // Sampling begins again here, so that a history read after the
        // traffic still covers it.
        const long long now = context.state.clock().nowNs();
        sampler.history.startAt(now, read(context, id, now));
    }
};

using StreamResults =
    TxResults<Korbalux::Communication::Stream::Counters, StreamObject, &TrafficEngine::streamCounters>;
using FrameResults = TxResults<Korbalux::Communication::Frame::Counters, FrameObject, &TrafficEngine::frameCounters>;

} // namespace

void RegisterStreamResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Stream::Results, StreamResults>(table);
    RegisterSampledResults<wire::Frame::Results, FrameResults>(table);
    table.addBatched<wire::Frame::GetFrameSizeModifierResult>([](CommandContext& context, const RemoteId& id) {
        Korbalux::Communication::Frame::FrameSizeModifierResult record;
        record.refreshTimestamp = context.state.clock().nowNs();
        record.counters = FrameResults::snapshot(context, id);
        const FrameObject& frame = context.state.objects().get<FrameObject>(id);
        for (const auto& [size, packets] : context.state.traffic().frameSizeCounts(frame, record.refreshTimestamp)) {
            record.packetsPerFrameSize[static_cast<int>(size)] = packets;
        }
        return record;
    });
}

} // namespace sim
