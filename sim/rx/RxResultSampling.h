#pragma once

// The sampled results every receive analyser with a history answers the same
// way (the basic trigger, the out-of-sequence and latency analysers): RxResults
// is the Family of sim/SampledResultCommands.h for its area's SampledResults,
// its sampling settings kept in the server's sampler store (SimState::samplers).
//
// A receive analyser counts packets as they are handed to it, so its totals at
// an interval boundary are not known afterwards. Its sampler therefore watches
// the analyser's arrivals (RxAnalyserObject::watchArrivals) and takes the
// totals at every boundary that lies before an arrival, just before that
// arrival is counted; a boundary with no arrival after it (up to now) has the
// current totals. The record is then built as sim/IntervalHistory.h describes,
// each closed interval listed once, as for streams.
//
// Counters cleared since a boundary (the totals went down) start the sampling
// again at the next read, as a stream's do.
//
// Family supplies
//     using Object = ...;   the analyser's object kind (an RxAnalyserObject)
//     using Totals = ...;   what it counts, with a `packets` member
//     using Map = ...;      its counter map on the wire
//     static Totals totals(const Object&);
//     static Totals minus(const Totals& later, const Totals& earlier);
//     static Map counters(const Totals&, long long stampNs, long long intervalNs);
// The object supplies
//     void startInterval();
// called just after the totals at a boundary (or at the origin) are taken: an
// analyser measures each interval's first time and sizes itself (its
// ReceiveTally), and `minus` then gets, as the later totals, those taken at the
// next boundary (or now, for the running interval) after that call.
// Family may supply, for records other than one Map stamped
// (CounterResult) and the samples' Maps as listed (CounterHistory),
//     static Record record(long long nowNs, Map);
//     static HistoryRecord record(CounterHistory<Map>);
//
// Threads: the server's loop thread only.

#include <algorithm>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/rx/ReceiveTally.h"

namespace sim {

// The common receive counters (ids 100 to 160) of `tally` into `map`, stamped
// `stampNs`; times and sizes only once something was counted.
template <typename Map>
void PutTally(Map& map, const ReceiveTally& tally, long long stampNs)
{
    using CounterId = typename Map::key_type;
    map[CounterId::PacketCount] = tally.packets;
    map[CounterId::ByteCount] = tally.bytes;
    map[CounterId::Timestamp] = stampNs;
    if (tally.firstNs)
        map[CounterId::TimestampFirst] = *tally.firstNs;
    if (tally.lastNs)
        map[CounterId::TimestampLast] = *tally.lastNs;
    if (tally.minimumSize)
        map[CounterId::FramesizeMinimum] = *tally.minimumSize;
    if (tally.maximumSize)
        map[CounterId::FramesizeMaximum] = *tally.maximumSize;
}

// What lies between two tallies, `later` taken at the end of the interval
// that started when `earlier` was taken: the sums subtract; the times and
// sizes, present when the interval had arrivals, are the last arrival's and
// those `later` kept since its interval started.
inline ReceiveTally TallyBetween(const ReceiveTally& later, const ReceiveTally& earlier)
{
    ReceiveTally between;
    between.packets = later.packets - earlier.packets;
    between.bytes = later.bytes - earlier.bytes;
    if (between.packets > 0) {
        between.firstNs = later.intervalFirstNs;
        between.lastNs = later.lastNs;
        between.minimumSize = later.intervalMinimumSize;
        between.maximumSize = later.intervalMaximumSize;
    }
    return between;
}

template <typename Family>
struct RxResults {
    using Object = typename Family::Object;
    using Totals = typename Family::Totals;
    using Map = typename Family::Map;
    using History = Korbalux::Communication::CounterHistory<Map>;

    struct Sampler {
        SamplingSettings settings;
        // Started by an interval change, or else by the first history read.
        IntervalSampler<Totals> history;
        bool watching = false;
    };

    // Throws the object table's error for an id of another kind.
    static Object& object(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        return context.state.objects().template get<Object>(id);
    }

    static Sampler& samplerOf(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        Object& analyser = object(context, id);
        Sampler& sampler = context.state.samplers().template of<Sampler>(id);
        if (!sampler.watching) {
            // The store keeps the sampler as long as the analyser, which owns the watcher.
            analyser.watchArrivals(
                [&sampler, &analyser](long long arrivalNs) { closeBefore(sampler, analyser, arrivalNs); });
            sampler.watching = true;
        }
        return sampler;
    }

    // The analyser's totals as those of a boundary; the next interval starts here.
    static Totals takeAtBoundary(Object& analyser)
    {
        Totals totals = Family::totals(analyser);
        analyser.startInterval();
        return totals;
    }

    static Map snapshot(CommandContext& context, const Korbalux::RPC::RemoteId& id, long long nowNs)
    {
        const Sampler& sampler = samplerOf(context, id);
        return Family::counters(Family::totals(object(context, id)), nowNs, sampler.settings.intervalNs);
    }

    // The counters now, as their record.
    static auto counters(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        const long long now = context.state.clock().nowNs();
        if constexpr (requires(long long ns, Map map) { Family::record(ns, map); }) {
            return Family::record(now, snapshot(context, id, now));
        } else {
            return Korbalux::Communication::CounterResult<Map>(now, snapshot(context, id, now));
        }
    }

    // The history's record.
    static auto history(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        if constexpr (requires(History sampled) { Family::record(sampled); }) {
            return Family::record(sampledHistory(context, id));
        } else {
            return sampledHistory(context, id);
        }
    }

    static SamplingSettings& settings(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        return samplerOf(context, id).settings;
    }

    static History sampledHistory(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        Sampler& sampler = samplerOf(context, id);
        Object& analyser = object(context, id);
        IntervalSampler<Totals>& sampled = sampler.history;
        const long long nowNs = context.state.clock().nowNs();
        const long long interval = sampler.settings.intervalNs;
        if (sampled.started() && Family::totals(analyser).packets < sampled.boundaries.rbegin()->second.packets) {
            sampled.restart();
        }
        if (!sampled.started()) {
            sampled.startAt(nowNs, takeAtBoundary(analyser));
        }
        // Nothing arrives during the read, so every moment asked for has the
        // current totals; a boundary past the newest one kept starts the next
        // interval (the read fills boundaries oldest first).
        const auto totalAt = [&analyser, &sampled, interval](long long atNs) {
            const bool boundary = (atNs - sampled.originNs) % interval == 0;
            const bool newest =
                sampled.boundaries.empty() || atNs > sampled.originNs + sampled.boundaries.rbegin()->first * interval;
            return boundary && newest ? takeAtBoundary(analyser) : Family::totals(analyser);
        };
        // A boundary the buffer dropped cannot be taken again (the totals then
        // are gone): after the buffer grows, the history reaches back only to
        // the oldest boundary still kept.
        const long long closed = (nowNs - sampled.originNs) / interval;
        const long long reach = closed - sampled.boundaries.begin()->first + 1;
        return SampleHistory<Map>(
            sampled.boundaries, sampled.originNs, nowNs, interval, std::min(sampler.settings.bufferLength, reach),
            totalAt, Family::minus,
            [interval](const Totals& totals, long long atNs) { return Family::counters(totals, atNs, interval); },
            sampled.listedThroughFor(context.connection.id()));
    }

    static void setInterval(CommandContext& context, const Korbalux::RPC::RemoteId& id, long long intervalNs)
    {
        Sampler& sampler = samplerOf(context, id);
        sampler.settings.setIntervalNs(intervalNs);
        // Sampling begins again here, so that a history read after the
        // traffic still covers it.
        sampler.history.startAt(context.state.clock().nowNs(), takeAtBoundary(object(context, id)));
    }

    // Takes the analyser's totals (those before the arrival) at each boundary
    // before `arrivalNs` not taken yet, as far back as the buffer reaches.
    static void closeBefore(Sampler& sampler, Object& analyser, long long arrivalNs)
    {
        IntervalSampler<Totals>& sampled = sampler.history;
        if (!sampled.started()) {
            return;
        }
        if (Family::totals(analyser).packets < sampled.boundaries.rbegin()->second.packets) {
            sampled.restart();
            return;
        }
        if (arrivalNs <= sampled.originNs) {
            return;
        }
        const long long interval = sampler.settings.intervalNs;
        const long long last = (arrivalNs - 1 - sampled.originNs) / interval;
        const long long oldestKept = last - (sampler.settings.bufferLength - 1);
        const long long first = std::max(sampled.boundaries.rbegin()->first + 1, oldestKept);
        for (long long k = first; k <= last; ++k) {
            sampled.boundaries.emplace(k, takeAtBoundary(analyser));
        }
        sampled.boundaries.erase(sampled.boundaries.begin(), sampled.boundaries.lower_bound(oldestKept));
    }
};

} // namespace sim
