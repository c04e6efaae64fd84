// "Port.GetCounters", "Port.GetHistoryCounters" (each with its "/Batch" form)
// and the sampling settings of the port history, answered from the traffic
// engine's receive counters.
//
// Sampling: the interval duration and the buffer length belong to the port's
// traffic interface; they and each port's history state are kept in the
// server's sampler store (SimState::samplers). A port's history starts at its
// interface's latest interval change or its own latest counter reset, or else
// when it is first asked for, and again at each later reset or interval
// change, at its moment: its first interval counts from the totals just
// before that moment, so that a stream started at the same moment, before the
// change or after it, sends its first frame into the first interval whoever
// reads when (a reset's own clears what arrived before it). The record is
// built as sim/IntervalHistory.h describes. Each boundary's totals are taken
// once it is due, and the times and sizes of what arrived in its interval
// with them.
//
// The engine keeps a port's receive counts at past moments as far back as
// PortReceiveReach tells it a history may still ask.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortHistoryStart.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::Communication::Trigger::CounterId;
using Korbalux::RPC::RemoteId;
namespace Port = Korbalux::Communication::Port;

// Kept per traffic interface.
struct InterfaceSampling {
    SamplingSettings settings;
    // Rises with every interval change: the histories of the interface restart
    // at that moment.
    std::uint64_t generation = 0;
    long long changedAtNs = -1;
};

// A port's totals at a moment, kept at its history's boundaries, or what
// arrived over an interval.
struct PortTotals {
    RxCounters counters;
    RxExtremes extremes;
    long long atNs = 0;
};

// Frames a queued line decides again per TurnBudget unit (three
// microseconds): about 150 ns each, and the line itself, advancing to each
// boundary as it is taken, decides about as many of its own (70 ns each),
// which are not counted apart.
constexpr std::uint64_t kWalkedFramesPerUnit = 16;

PortTotals TotalsAt(const TrafficEngine& traffic, const RemoteId& port, long long atNs)
{
    return {traffic.receiveCounters(port, atNs),
            traffic.receiveExtremes(port, std::numeric_limits<long long>::min(), atNs), atNs};
}

// Kept per port.
struct PortSampler {
    std::uint64_t generation = 0;
    IntervalSampler<PortTotals> history;

    void takeDue(SimState& state, const RemoteId& port, long long untilNs, TurnBudget& turn);
    void restarted(SimState& state, const RemoteId& port, long long atNs, Restart how, TurnBudget& turn);
};

// What a port sampler reads the port through (sim/IntervalHistory.h). An
// interval's times and sizes are those of what arrived within it, which the
// totals at its ends do not tell: each interval is worked out as its end is
// taken (kKeepsIntervals).
//
// Where the port's line queued, a boundary's totals are worked out again frame
// by frame, at a price only known once done: each boundary is charged for the
// frames its line decided again (kWalkedFramesPerUnit), so that a first read
// of a long buffer goes in turns.
struct PortSource {
    static constexpr bool kKeepsIntervals = true;

    const TrafficEngine& traffic;
    const RemoteId& port;
    const SamplingSettings& settings;
    // The turn the latest boundary's work goes to, and the line's frames
    // decided again before it.
    TurnBudget* charged = nullptr;
    std::uint64_t walkedBefore = 0;

    PortTotals totalAt(long long atNs, TurnBudget& turn)
    {
        boundaryTaken();
        traffic.bringReceiveLineUp(port, atNs, turn);
        turn.prepare(kBoundaryUnits);
        charged = &turn;
        walkedBefore = walked();
        return TotalsAt(traffic, port, atNs);
    }
    // Charges what the boundary (its totals, and its interval's times and
    // sizes) took.
    void boundaryTaken()
    {
        if (charged != nullptr) {
            charged->spent(static_cast<long long>((walked() - walkedBefore) / kWalkedFramesPerUnit));
            charged = nullptr;
        }
    }
    std::uint64_t walked() const
    {
        const traffic::ReceiveLine* line = traffic.receiveLine(port);
        return line != nullptr ? line->pastFramesWalked() : 0;
    }
    // The sums are the difference of the ends' totals; the times and sizes
    // those of what arrived between.
    PortTotals minus(const PortTotals& later, const PortTotals& earlier) const
    {
        RxCounters between = later.counters;
        between -= earlier.counters;
        return PortTotals{between, traffic.receiveExtremes(port, earlier.atNs, later.atNs), later.atNs};
    }
    long long keep() const { return settings.bufferLength; }
};

Port::Snapshot SnapshotOf(const PortTotals& totals, long long timestampNs, long long intervalNs)
{
    const RxCounters& counters = totals.counters;
    auto side = [&](long long packets, long long bytes, const ReceiveExtremes& extremes) {
        Korbalux::Communication::Trigger::Counters map;
        map[CounterId::PacketCount] = packets;
        map[CounterId::ByteCount] = bytes;
        map[CounterId::Timestamp] = timestampNs;
        map[CounterId::IntervalDuration] = intervalNs;
        // Times and sizes once something arrived.
        if (extremes.firstNs)
            map[CounterId::TimestampFirst] = *extremes.firstNs;
        if (extremes.lastNs)
            map[CounterId::TimestampLast] = *extremes.lastNs;
        if (extremes.minimumSize)
            map[CounterId::FramesizeMinimum] = *extremes.minimumSize;
        if (extremes.maximumSize)
            map[CounterId::FramesizeMaximum] = *extremes.maximumSize;
        return map;
    };
    return {side(counters.unicastPackets, counters.unicastBytes, totals.extremes.unicast),
            side(counters.broadcastPackets, counters.broadcastBytes, totals.extremes.broadcast)};
}

// Throws the object table's error for an id that is not a port.
InterfaceSampling& SamplingOf(SimState& state, const RemoteId& port)
{
    return state.samplers().of<InterfaceSampling>(state.objects().get<PortObject>(port).interface);
}

// A sampling begun anew under the interface's settings of now: queued at its
// next boundary, and told of the port's resets.
void Begun(SimState& state, const RemoteId& port, PortSampler& sampler, const InterfaceSampling& sampling)
{
    sampler.generation = sampling.generation;
    state.samplers().queue(port, sampler);
    state.samplers().watch<PortSampler>(port, port);
}

// Sampling begins at `originNs`, from the totals just before it.
void StartAt(SimState& state, const RemoteId& port, PortSampler& sampler, const InterfaceSampling& sampling,
             long long originNs)
{
    sampler.history.startAt(originNs, sampling.settings.intervalNs);
    Begun(state, port, sampler, sampling);
}

// A sampler started before its interface's latest interval change starts
// again at that change.
void FollowIntervalChange(SimState& state, const RemoteId& port, PortSampler& sampler,
                          const InterfaceSampling& sampling)
{
    if (sampler.history.started() && sampler.generation != sampling.generation) {
        StartAt(state, port, sampler, sampling, sampling.changedAtNs);
    }
}

void PortSampler::takeDue(SimState& state, const RemoteId& port, long long untilNs, TurnBudget& turn)
{
    const InterfaceSampling& sampling = SamplingOf(state, port);
    FollowIntervalChange(state, port, *this, sampling);
    PortSource source{state.traffic(), port, sampling.settings};
    history.takeDue(source, untilNs, turn);
}

// A reset cuts the sampling at its moment and starts it again there, from the
// counters then.
void PortSampler::restarted(SimState& state, const RemoteId& port, long long atNs, Restart, TurnBudget& turn)
{
    const InterfaceSampling& sampling = SamplingOf(state, port);
    FollowIntervalChange(state, port, *this, sampling);
    PortSource source{state.traffic(), port, sampling.settings};
    history.clearAt(source, atNs, sampling.settings.intervalNs, turn, state.samplers().droppingSamples());
    Begun(state, port, *this, sampling);
}

// The Family of sim/SampledResultCommands.h for ports.
struct PortResults {
    static Port::Result counters(CommandContext& context, const RemoteId& port)
    {
        const InterfaceSampling& sampling = SamplingOf(context.state, port);
        const long long now = context.state.clock().nowNs();
        if (context.state.traffic().receiveHooksBehind(port, now)) {
            context.awaitCatchUp();
        }
        // What the line still has to work out goes in turns; its moment
        // stays readable meanwhile (PortReceiveReach).
        context.state.traffic().bringReceiveLineUp(port, now, context.turn);
        return {now, SnapshotOf(TotalsAt(context.state.traffic(), port, now), now, sampling.settings.intervalNs)};
    }

    static Port::History history(CommandContext& context, const RemoteId& port)
    {
        SimState& state = context.state;
        const InterfaceSampling& sampling = SamplingOf(state, port);
        const long long now = state.clock().nowNs();
        const long long interval = sampling.settings.intervalNs;

        PortSampler& sampler = state.samplers().of<PortSampler>(port);
        if (!sampler.history.started()) {
            // Sampling begins at the latest interval change or counter reset,
            // so that a history read after the traffic still covers it, or
            // else now.
            const long long latest = std::max(sampling.changedAtNs, state.traffic().lastReceiveResetNs(port));
            StartAt(state, port, sampler, sampling, latest >= 0 ? latest : now);
        }
        FollowIntervalChange(state, port, sampler, sampling);
        PortSource source{state.traffic(), port, sampling.settings};
        // A history begun in the past takes the boundaries due since within
        // this request's turns (and the catch-up's between them): the
        // boundaries taken stay for the request's next run.
        sampler.history.takeDue(source, now, context.turn);
        // A connection that reset the port dropped what it held up to then.
        Port::History record = SampleHistory<Port::Snapshot>(
            sampler.history, source, now, sampling.settings.bufferLength,
            [interval](const PortTotals& totals, long long atNs) { return SnapshotOf(totals, atNs, interval); },
            nullptr, RunningSample::Listed, sampler.history.droppedBy(context.connection.id()));
        state.samplers().queue(port, sampler);
        return record;
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& port)
    {
        return SamplingOf(context.state, port).settings;
    }

    // Every history of the port's interface starts again here.
    static void setInterval(CommandContext& context, const RemoteId& port, long long ns)
    {
        SimState& state = context.state;
        const RemoteId interface = state.objects().get<PortObject>(port).interface;
        InterfaceSampling& sampling = SamplingOf(state, port);
        sampling.settings.setIntervalNs(ns);
        ++sampling.generation;
        sampling.changedAtNs = state.clock().nowNs();
        for (const PortObject* each : state.objects().all<PortObject>()) {
            PortSampler* sampler = state.samplers().find<PortSampler>(each->id());
            if (each->interface == interface && sampler != nullptr) {
                FollowIntervalChange(state, each->id(), *sampler, sampling);
            }
        }
    }
};

} // namespace

void BeginPortHistoryAtReset(SimState& state, const RemoteId& port, long long atNs)
{
    // A history read before was started again at the reset by its restart;
    // one never read would begin there at its first read. Beginning it now
    // gives the same samples, and without it the line would keep every run
    // since the reset for a read that may never come.
    PortSampler& sampler = state.samplers().of<PortSampler>(port);
    if (!sampler.history.started()) {
        StartAt(state, port, sampler, SamplingOf(state, port), atNs);
    }
}

long long PortReceiveReach(SimState& state, const RemoteId& port)
{
    const PortObject* object = state.objects().find<PortObject>(port);
    // Nothing a command still going on in turns may read is folded away.
    const std::optional<long long> readable = state.clock().earliestReadableNs();
    const long long now = readable ? std::min(state.clock().nowNs(), *readable) : state.clock().nowNs();
    if (object == nullptr) {
        return now;
    }
    const InterfaceSampling& sampling = state.samplers().of<InterfaceSampling>(object->interface);
    const PortSampler* sampler = state.samplers().find<PortSampler>(port);
    // A sampling that begins at t counts from the totals just before t.
    if (sampler == nullptr || !sampler->history.started()) {
        // Where the next read begins sampling.
        const long long latest = std::max(sampling.changedAtNs, state.traffic().lastReceiveResetNs(port));
        return (latest >= 0 ? std::min(latest, now) : now) - 1;
    }
    // The boundaries taken keep their totals and intervals: only the running
    // interval, from the newest of them, is still to be worked out.
    const IntervalSampler<PortTotals>& history = sampler->history;
    long long reach =
        history.taken() > 0 ? history.originNs() + history.taken() * history.intervalNs() : history.firstBaseAtNs();
    if (sampler->generation != sampling.generation) {
        reach = std::min(reach, sampling.changedAtNs - 1);
    }
    return std::min(reach, now);
}

void RegisterPortResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Port::Results, PortResults>(table);
    // The receive counters are worked out at the read's moment from the
    // streams' runs and the lines, which only commands change: an earlier
    // command's catch-up holds the read back no longer than a turn.
    table.readCommandFigures<wire::Port::Results::GetCounters>();
    table.linesOf(Korbalux::Communication::GetTypeName<wire::Port::Results::GetCounters>(), LineOfPort);
}

} // namespace sim
