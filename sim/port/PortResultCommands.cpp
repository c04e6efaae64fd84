// "Port.GetCounters", "Port.GetHistoryCounters" (each with its "/Batch" form)
// and the sampling settings of the port history, answered from the traffic
// engine's receive counters.
//
// Sampling: the interval duration and the buffer length belong to the port's
// traffic interface; they and each port's history state are kept in the
// server's sampler store (SimState::samplers). A port's history starts at its interface's latest
// interval change or its own latest counter reset, or else when it is first
// asked for; the record is built as sim/IntervalHistory.h describes.
//
// Counters at a boundary are computed when a reply first needs them, from
// the engine's counters at that moment, which count what had arrived by then
// as far back as PortReceiveReach tells it a history may still ask.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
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

PortTotals TotalsAt(const TrafficEngine& traffic, const RemoteId& port, long long atNs)
{
    return {traffic.receiveCounters(port, atNs),
            traffic.receiveExtremes(port, std::numeric_limits<long long>::min(), atNs), atNs};
}

// Kept per port.
struct PortSampler {
    std::uint64_t generation = 0;
    // The port's last counter reset when sampling began: a later reset
    // restarts the history, as an interval change does, so that no interval
    // spans a reset (and reads negative).
    long long resetNs = -1;
    IntervalSampler<PortTotals> history;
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
InterfaceSampling& SamplingOf(CommandContext& context, const RemoteId& port)
{
    return context.state.samplers().of<InterfaceSampling>(context.state.objects().get<PortObject>(port).interface);
}

// The Family of sim/SampledResultCommands.h for ports.
struct PortResults {
    static Port::Result counters(CommandContext& context, const RemoteId& port)
    {
        const InterfaceSampling& sampling = SamplingOf(context, port);
        const long long now = context.state.clock().nowNs();
        return {now, SnapshotOf(TotalsAt(context.state.traffic(), port, now), now, sampling.settings.intervalNs)};
    }

    static Port::History history(CommandContext& context, const RemoteId& port)
    {
        const InterfaceSampling& sampling = SamplingOf(context, port);
        const TrafficEngine& traffic = context.state.traffic();
        const long long now = context.state.clock().nowNs();
        const long long interval = sampling.settings.intervalNs;

        PortSampler& sampler = context.state.samplers().of<PortSampler>(port);
        const long long resetNs = traffic.lastReceiveResetNs(port);
        if (!sampler.history.started() || sampler.generation != sampling.generation || sampler.resetNs != resetNs) {
            // Sampling begins at the latest interval change or counter reset
            // (so a history read after the traffic still covers it, and no
            // interval spans a reset), or else now.
            const long long latest = std::max(sampling.changedAtNs, resetNs);
            const long long origin = latest >= 0 ? latest : now;
            sampler.generation = sampling.generation;
            sampler.resetNs = resetNs;
            sampler.history.startAt(origin, TotalsAt(traffic, port, origin));
        }
        // An interval's sums are the difference of its ends' totals; its times
        // and sizes are those of what arrived within it.
        const auto minus = [&](const PortTotals& later, const PortTotals& earlier) {
            RxCounters between = later.counters;
            between -= earlier.counters;
            return PortTotals{between, traffic.receiveExtremes(port, earlier.atNs, later.atNs), later.atNs};
        };
        return SampleHistory<Port::Snapshot>(
            sampler.history.boundaries, sampler.history.originNs, now, interval, sampling.settings.bufferLength,
            [&](long long atNs) { return TotalsAt(traffic, port, atNs); }, minus,
            [interval](const PortTotals& totals, long long atNs) { return SnapshotOf(totals, atNs, interval); },
            nullptr);
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& port)
    {
        return SamplingOf(context, port).settings;
    }

    // Every history of the port's interface starts again here.
    static void setInterval(CommandContext& context, const RemoteId& port, long long ns)
    {
        InterfaceSampling& sampling = SamplingOf(context, port);
        sampling.settings.setIntervalNs(ns);
        ++sampling.generation;
        sampling.changedAtNs = context.state.clock().nowNs();
    }
};

} // namespace

long long PortReceiveReach(SimState& state, const RemoteId& port)
{
    const PortObject* object = state.objects().find<PortObject>(port);
    const long long now = state.clock().nowNs();
    if (object == nullptr) {
        return now;
    }
    const InterfaceSampling& sampling = state.samplers().of<InterfaceSampling>(object->interface);
    const PortSampler& sampler = state.samplers().of<PortSampler>(port);
    const long long resetNs = state.traffic().lastReceiveResetNs(port);
    long long originNs = sampler.history.originNs;
    if (!sampler.history.started() || sampler.generation != sampling.generation || sampler.resetNs != resetNs) {
        // Where the next read begins sampling.
        const long long latest = std::max(sampling.changedAtNs, resetNs);
        if (latest < 0) {
            return now;
        }
        originNs = latest;
    }
    // The oldest boundary the buffer lists now; later reads list none older.
    const long long interval = sampling.settings.intervalNs;
    const long long closed = (now - originNs) / interval;
    const long long first = std::max(0LL, closed - (sampling.settings.bufferLength - 1));
    return originNs + first * interval;
}

void RegisterPortResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Port::Results, PortResults>(table);
}

} // namespace sim
