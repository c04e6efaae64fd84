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
// arrival is counted; a boundary with no arrival after it takes the totals as
// they stand when the server's sampler store brings it up to the clock, before
// any command's effects (sim/SamplerStore.h). A clear of the counters, which
// the analyser tells the store of first, whoever clears it
// (RxAnalyserObject::watchClears), cuts the sampling at its moment and starts
// it again there (IntervalSampler::clearAt). An analyser keeps no
// totals of past moments: a sampling begun by a read or an interval change
// counts from its totals as they stand then, one a clear begins from those
// after the clear, taken before the next arrival is counted. A latency tracker's
// client keeps them across its reset, and so its sampling goes on, as a
// stream's does across a new run, the interval that holds the reset counting
// both parts. The record is then built as sim/IntervalHistory.h describes,
// each closed interval listed once, as for streams.
//
// Family supplies
//     using Object = ...;   the analyser's object kind (an RxAnalyserObject)
//     using Totals = ...;   what it counts
//     using Map = ...;      its counter map on the wire
//     static Totals totals(const Object&);
//     static Totals minus(const Totals& later, const Totals& earlier);
// and, where its sampling goes on across a clear,
//     static constexpr bool kKeepsSamplesAcrossClears = true;
//     static Totals combine(const Totals& before, const Totals& after);
//         one interval's counts before a clear and after
//     static Map counters(const Totals&, long long stampNs, long long intervalNs);
// The object supplies
//     void startInterval();
// called just after the totals at a boundary (or at the origin, or after a
// clear) are taken: an analyser measures each interval's first time and sizes
// itself (its ReceiveTally), and `minus` then gets, as the later totals, those
// taken at the next boundary (or now, for the running interval) after that
// call.
// Family may supply, for records other than one Map stamped
// (CounterResult) and the samples' Maps as listed (CounterHistory),
//     static Record record(long long nowNs, Map);
//     static HistoryRecord record(CounterHistory<Map>);
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <limits>
#include <optional>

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

namespace detail {

inline void Earliest(std::optional<long long>& into, const std::optional<long long>& other)
{
    if (other && (!into || *other < *into)) {
        into = other;
    }
}

inline void Latest(std::optional<long long>& into, const std::optional<long long>& other)
{
    if (other && (!into || *other > *into)) {
        into = other;
    }
}

} // namespace detail

// One interval's tallies (TallyBetween's) before a clear and after: the sums
// add up, the times and sizes are those of both parts.
inline ReceiveTally CombineTallies(const ReceiveTally& before, const ReceiveTally& after)
{
    ReceiveTally both = after;
    both.packets += before.packets;
    both.bytes += before.bytes;
    detail::Earliest(both.firstNs, before.firstNs);
    detail::Latest(both.lastNs, before.lastNs);
    detail::Earliest(both.minimumSize, before.minimumSize);
    detail::Latest(both.maximumSize, before.maximumSize);
    return both;
}

template <typename Family>
struct RxResults {
    using Object = typename Family::Object;
    using Totals = typename Family::Totals;
    using Map = typename Family::Map;
    using History = Korbalux::Communication::CounterHistory<Map>;

    // What a sampler reads its analyser through (sim/IntervalHistory.h): the
    // totals as they stand, which are those of any moment since the last
    // arrival.
    struct Source {
        Object& analyser;
        const SamplingSettings& settings;

        Totals totalAt(long long, TurnBudget& turn)
        {
            turn.prepare(kBoundaryUnits);
            return Family::totals(analyser);
        }
        static Totals minus(const Totals& later, const Totals& earlier) { return Family::minus(later, earlier); }
        // Only a family whose sampling goes on across a clear has parts to
        // combine.
        static Totals combine(const Totals& before, const Totals& after) requires requires
        {
            Family::combine(before, after);
        }
        {
            return Family::combine(before, after);
        }
        long long keep() const { return settings.bufferLength; }
        void boundaryTaken() { analyser.startInterval(); }
    };

    struct Sampler {
        SamplingSettings settings;
        // Started by an interval change, or else by the first history read.
        IntervalSampler<Totals> history;
        bool watching = false;

        void takeDue(SimState& state, const Korbalux::RPC::RemoteId& id, long long untilNs, TurnBudget& turn)
        {
            Source source{state.objects().template get<Object>(id), settings};
            history.takeDue(source, untilNs, turn);
        }
        // A clear cuts the sampling at its moment and starts it again there; a
        // tracker's client keeps its samples across its reset
        // (Family::kKeepsSamplesAcrossClears), and its sampling goes on.
        void restarted(SimState& state, const Korbalux::RPC::RemoteId& id, long long atNs, Restart, TurnBudget& turn)
        {
            Source source{state.objects().template get<Object>(id), settings};
            if constexpr (requires { Family::kKeepsSamplesAcrossClears; }) {
                history.restartCounting(source, atNs, turn);
            } else {
                history.clearAt(source, atNs, settings.intervalNs, turn, state.samplers().droppingSamples());
            }
        }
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
            analyser.watchArrivals([&state = context.state, id, &sampler, &analyser](long long arrivalNs) {
                closeBefore(state, id, sampler, analyser, arrivalNs);
            });
            // Whoever clears the counters (a command, a device's scenario).
            analyser.watchClears([&state = context.state, id] {
                state.samplers().restarted(state, id, state.clock().nowNs(), Restart::Clear);
            });
            sampler.watching = true;
        }
        return sampler;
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

    // Sampling begins now, from the totals as they stand.
    static void start(CommandContext& context, const Korbalux::RPC::RemoteId& id, Sampler& sampler)
    {
        const long long now = context.state.clock().nowNs();
        sampler.history.startAt(now, sampler.settings.intervalNs);
        Source source{object(context, id), sampler.settings};
        TurnBudget unlimited(std::numeric_limits<long long>::max());
        sampler.history.takeDue(source, now, unlimited);
        context.state.samplers().queue(id, sampler);
        context.state.samplers().template watch<Sampler>(id, id);
    }

    static History sampledHistory(CommandContext& context, const Korbalux::RPC::RemoteId& id)
    {
        Sampler& sampler = samplerOf(context, id);
        if (!sampler.history.started()) {
            start(context, id, sampler);
        }
        const long long interval = sampler.settings.intervalNs;
        Source source{object(context, id), sampler.settings};
        return SampleHistory<Map>(
            sampler.history, source, context.state.clock().nowNs(), sampler.settings.bufferLength,
            [interval](const Totals& totals, long long atNs) { return Family::counters(totals, atNs, interval); },
            &sampler.history.listedTo(context.connection.id()));
    }

    static void setInterval(CommandContext& context, const Korbalux::RPC::RemoteId& id, long long intervalNs)
    {
        Sampler& sampler = samplerOf(context, id);
        sampler.settings.setIntervalNs(intervalNs);
        // Sampling begins again here, so that a history read after the
        // traffic still covers it.
        start(context, id, sampler);
    }

    // Takes the analyser's totals (those before the arrival) at each boundary
    // before `arrivalNs` not taken yet, as far back as the buffer reaches.
    static void closeBefore(SimState& state, const Korbalux::RPC::RemoteId& id, Sampler& sampler, Object& analyser,
                            long long arrivalNs)
    {
        if (!sampler.history.started()) {
            return;
        }
        const long long taken = sampler.history.taken();
        Source source{analyser, sampler.settings};
        TurnBudget unlimited(std::numeric_limits<long long>::max());
        sampler.history.takeDue(source, arrivalNs - 1, unlimited);
        if (sampler.history.taken() != taken) {
            state.samplers().queue(id, sampler);
        }
    }
};

} // namespace sim
