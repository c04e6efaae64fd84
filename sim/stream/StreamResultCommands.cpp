// The transmit results of streams, frames and frame size modifiers: the
// cumulative counters ("Stream.GetCounters", "Frame.GetCumulativeSnapshot",
// "Frame.GetFrameSizeModifierResult"), the histories ("*.GetHistoryCounters"),
// each also as "/Batch", and the sampling settings of the histories, answered
// from the traffic engine.
//
// Sampling: every stream and frame has its own interval duration and buffer
// length, kept with its history state in the server's sampler store
// (SimState::samplers). Its history starts when its interval is set, or else
// when it is first asked for, and again at a clear of its counters (whose
// client drops the samples it holds); it goes on across a new run, the
// interval that holds one counting what was sent in it before and after, the
// cumulative samples counting the new run's (sim/IntervalHistory.h). Each
// closed interval is listed once per connection.

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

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

// One interval's counts before a new run or a clear and after.
TxCounters Combine(const TxCounters& before, const TxCounters& after)
{
    TxCounters interval;
    interval.packets = before.packets + after.packets;
    interval.bytes = before.bytes + after.bytes;
    interval.lastNs = after.packets > 0 ? after.lastNs : before.lastNs;
    return interval;
}

// The results of one transmit object kind (streams or frames), the Family of
// sim/SampledResultCommands.h for its area: Map is its counter map, Object its
// kind, count the engine's reader of its counters.
// Every call throws the object table's error for an id of another kind.
template <typename Map, typename Object, TxCounters (TrafficEngine::*count)(const Object&, long long) const>
struct TxResults {
    using History = Korbalux::Communication::CounterHistory<Map>;

    // What a sampler reads the object through (sim/IntervalHistory.h).
    struct Source {
        const TrafficEngine& traffic;
        const Object& object;
        const SamplingSettings& settings;

        TxCounters totalAt(long long atNs, TurnBudget& turn)
        {
            turn.prepare(kBoundaryUnits);
            return (traffic.*count)(object, atNs);
        }
        static TxCounters minus(const TxCounters& later, const TxCounters& earlier) { return Minus(later, earlier); }
        static TxCounters combine(const TxCounters& before, const TxCounters& after) { return Combine(before, after); }
        long long keep() const { return settings.bufferLength; }
    };

    // Kept per object in the sampler store. The engine works out the totals
    // of any moment since the latest run's start or clear, each of which the
    // sampler is told of first: its boundaries are taken as it is read.
    struct Sampler {
        static constexpr bool kSampledOnRead = true;

        SamplingSettings settings;
        // Started by an interval change, or else by the first history read.
        IntervalSampler<TxCounters> history;

        void takeDue(SimState& state, const RemoteId& id, long long untilNs, TurnBudget& turn)
        {
            Source source{state.traffic(), state.objects().get<Object>(id), settings};
            history.takeDue(source, untilNs, turn);
        }
        // A new run goes on the same sampling; a clear cuts it at its moment
        // and starts it again there.
        void restarted(SimState& state, const RemoteId& id, long long atNs, Restart how, TurnBudget& turn)
        {
            Source source{state.traffic(), state.objects().get<Object>(id), settings};
            if (how == Restart::Clear) {
                history.clearAt(source, atNs, settings.intervalNs, turn, state.samplers().droppingSamples());
                return;
            }
            history.restartCounting(source, atNs, turn);
        }
    };

    static Sampler& samplerOf(CommandContext& context, const RemoteId& id)
    {
        context.state.objects().get<Object>(id);
        return context.state.samplers().of<Sampler>(id);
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
        const Sampler& sampler = context.state.samplers().of<Sampler>(id);
        const long long now = context.state.clock().nowNs();
        return CountersOf<Map>((context.state.traffic().*count)(object, now), now, sampler.settings.intervalNs);
    }

    // The counters now, stamped.
    static Korbalux::Communication::CounterResult<Map> counters(CommandContext& context, const RemoteId& id)
    {
        return {context.state.clock().nowNs(), snapshot(context, id)};
    }

    // Sampling begins now, from the totals just before.
    static void start(CommandContext& context, const RemoteId& id, Sampler& sampler)
    {
        const long long now = context.state.clock().nowNs();
        sampler.history.startAt(now, sampler.settings.intervalNs);
        context.state.samplers().watch<Sampler>(id, id);
    }

    static History history(CommandContext& context, const RemoteId& id)
    {
        Sampler& sampler = samplerOf(context, id);
        if (!sampler.history.started()) {
            start(context, id, sampler);
        }
        const long long interval = sampler.settings.intervalNs;
        Source source{context.state.traffic(), context.state.objects().get<Object>(id), sampler.settings};
        return SampleHistory<Map>(
            sampler.history, source, context.state.clock().nowNs(), sampler.settings.bufferLength,
            [interval](const TxCounters& counters, long long atNs) {
                return CountersOf<Map>(counters, atNs, interval);
            },
            &sampler.history.listedTo(context.connection.id()));
    }

    static void setInterval(CommandContext& context, const RemoteId& id, long long intervalNs)
    {
        Sampler& sampler = samplerOf(context, id);
        sampler.settings.setIntervalNs(intervalNs);
        // Sampling begins again here, so that a history read after the
        // traffic still covers it.
        start(context, id, sampler);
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
