// "Port.GetCounters", "Port.GetHistoryCounters" (each with its "/Batch" form)
// and the sampling settings of the port history, answered from the traffic
// engine's receive counters.
//
// Sampling: the interval duration and the buffer length belong to the port's
// traffic interface. A port's history starts at its interface's latest
// interval change or its own latest counter reset, or else when it is first
// asked for; the record is built as sim/IntervalHistory.h describes.
//
// Counters at a boundary are computed when a reply first needs them. The
// engine's counters are exact for any past moment except that a stream run
// ended (restarted or destroyed) since that moment counts whole; such a
// boundary read late may therefore count frames early. Reads between runs,
// as tests make them, see exact counts.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "communication/CounterIds.h"
#include "communication/Exceptions.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
using Korbalux::Communication::Trigger::CounterId;
namespace Port = Korbalux::Communication::Port;

inline constexpr long long kDefaultIntervalNs = 1000000000;
inline constexpr long long kDefaultIntervalCount = 60;
// Bounds the buffer, and so the reply: a sample costs about 100 bytes per
// list, far below the payload cap even for every port of a server.
inline constexpr long long kMaxIntervalCount = 3600;

struct InterfaceSampling {
    long long intervalNs = kDefaultIntervalNs;
    long long count = kDefaultIntervalCount;
    // Rises with every interval change: the histories of the interface restart
    // at that moment.
    std::uint64_t generation = 0;
    long long changedAtNs = -1;
};

struct PortSampler {
    std::uint64_t generation = 0;
    // The port's last counter reset when sampling began: a later reset
    // restarts the history, as an interval change does, so that no interval
    // spans a reset (and reads negative).
    long long resetNs = -1;
    long long originNs = 0;
    // Cumulative counters at boundary k (origin + k * interval); 0 is the origin.
    std::map<long long, RxCounters> boundaries;
};

struct SamplingStore {
    std::map<RemoteId, InterfaceSampling> interfaces;
    std::map<RemoteId, PortSampler> ports;
};

RxCounters Minus(RxCounters a, const RxCounters& b) {
    a.unicastPackets -= b.unicastPackets;
    a.unicastBytes -= b.unicastBytes;
    a.broadcastPackets -= b.broadcastPackets;
    a.broadcastBytes -= b.broadcastBytes;
    return a;
}

Port::Snapshot SnapshotOf(const RxCounters& counters, long long timestampNs, long long intervalNs) {
    auto side = [&](long long packets, long long bytes) {
        Korbalux::Communication::Trigger::Counters map;
        map[CounterId::PacketCount] = packets;
        map[CounterId::ByteCount] = bytes;
        map[CounterId::Timestamp] = timestampNs;
        map[CounterId::IntervalDuration] = intervalNs;
        return map;
    };
    return {side(counters.unicastPackets, counters.unicastBytes),
            side(counters.broadcastPackets, counters.broadcastBytes)};
}

class PortResults {
public:
    InterfaceSampling& samplingOf(CommandContext& context, const RemoteId& port) {
        return store_.interfaces[context.state.objects().get<PortObject>(port).interface];
    }

    Port::Result counters(CommandContext& context, const RemoteId& port) {
        const InterfaceSampling& sampling = samplingOf(context, port);
        const long long now = context.state.clock().nowNs();
        return {now, SnapshotOf(context.state.traffic().receiveCounters(port, now), now, sampling.intervalNs)};
    }

    Port::History history(CommandContext& context, const RemoteId& port) {
        forgetDestroyedPorts(context);
        const InterfaceSampling& sampling = samplingOf(context, port);
        const TrafficEngine& traffic = context.state.traffic();
        const long long now = context.state.clock().nowNs();
        const long long interval = sampling.intervalNs;

        PortSampler& sampler = store_.ports[port];
        const long long resetNs = traffic.lastReceiveResetNs(port);
        if (sampler.boundaries.empty() || sampler.generation != sampling.generation || sampler.resetNs != resetNs) {
            // Sampling begins at the latest interval change or counter reset
            // (so a history read after the traffic still covers it, and no
            // interval spans a reset), or else now.
            const long long latest = std::max(sampling.changedAtNs, resetNs);
            const long long origin = latest >= 0 ? latest : now;
            sampler = PortSampler{sampling.generation, resetNs, origin, {{0, traffic.receiveCounters(port, origin)}}};
        }
        return SampleHistory<Port::Snapshot>(
            sampler.boundaries, sampler.originNs, now, interval, sampling.count,
            [&](long long atNs) { return traffic.receiveCounters(port, atNs); }, Minus,
            [interval](const RxCounters& counters, long long atNs) { return SnapshotOf(counters, atNs, interval); },
            nullptr);
    }

private:
    // Ids are never reused, so a sampler of a destroyed port only costs
    // memory: prune when the table has doubled since the last pruning, which
    // keeps a batch of N requests linear.
    void forgetDestroyedPorts(CommandContext& context) {
        if (store_.ports.size() < pruneAt_) {
            return;
        }
        std::erase_if(store_.ports, [&](const auto& entry) {
            return context.state.objects().find<PortObject>(entry.first) == nullptr;
        });
        pruneAt_ = std::max(kMinimumPruneSize, 2 * store_.ports.size());
    }

    static constexpr std::size_t kMinimumPruneSize = 64;
    std::size_t pruneAt_ = kMinimumPruneSize;

    SamplingStore store_;
};

}  // namespace

void RegisterPortResultCommands(CommandTable& table) {
    // One store per table, and so per server.
    auto results = std::make_shared<PortResults>();

    table.addBatched("Port.GetCounters", [results](CommandContext& context, const RemoteId& id) {
        return results->counters(context, id);
    });
    table.addBatched("Port.GetHistoryCounters", [results](CommandContext& context, const RemoteId& id) {
        return results->history(context, id);
    });

    table.add("Port.GetIntervalDuration", [results](CommandContext& context, const RemoteId& id) {
        return results->samplingOf(context, id).intervalNs;
    });
    table.add("Port.SetIntervalDuration", [results](CommandContext& context, const RemoteId& id, long long ns) {
        InterfaceSampling& sampling = results->samplingOf(context, id);
        if (ns <= 0) {
            throw Korbalux::Communication::InvalidConfig(ns);
        }
        sampling.intervalNs = ns;
        ++sampling.generation;
        sampling.changedAtNs = context.state.clock().nowNs();
    });
    table.add("Port.GetIntervalCount", [results](CommandContext& context, const RemoteId& id) {
        return results->samplingOf(context, id).count;
    });
    table.add("Port.SetIntervalCount", [results](CommandContext& context, const RemoteId& id, long long count) {
        InterfaceSampling& sampling = results->samplingOf(context, id);
        if (count < 1 || count > kMaxIntervalCount) {
            throw Korbalux::Communication::InvalidConfig(count);
        }
        sampling.count = count;
    });
}

}  // namespace sim
