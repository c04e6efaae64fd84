// The transmit results of streams, frames and frame size modifiers: the
// cumulative counters ("Stream.GetCounters", "Frame.GetCumulativeSnapshot",
// "Frame.GetFrameSizeModifierResult"), the histories ("*.GetHistoryCounters"),
// each also as "/Batch", and the sampling settings of the histories, answered
// from the traffic engine.
//
// Sampling: every stream and frame has its own interval duration and buffer
// length. Its history starts when its interval is set, or else when it is
// first asked for, and again after its counters were cleared; the record is
// built as sim/IntervalHistory.h describes, each closed interval listed once.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "communication/CounterIds.h"
#include "communication/Exceptions.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SimState.h"
#include "sim/TrafficEngine.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

inline constexpr long long kDefaultIntervalNs = 1000000000;
inline constexpr long long kDefaultBufferLength = 60;
// Bounds the buffer, and so the reply: a sample costs about 100 bytes per
// list, far below the payload cap even for a batch of many objects.
inline constexpr long long kMaxBufferLength = 3600;

struct Sampler {
    long long intervalNs = kDefaultIntervalNs;
    long long bufferLength = kDefaultBufferLength;
    // Set by an interval change, or else by the first history read.
    bool started = false;
    long long originNs = 0;
    // Cumulative counters at boundary k (origin + k * interval); 0 is the origin.
    std::map<long long, TxCounters> boundaries;
    // The newest closed interval a history reply has listed.
    long long listedThrough = 0;

    void startAt(long long nowNs, const TxCounters& total) {
        started = true;
        originNs = nowNs;
        boundaries = {{0, total}};
        listedThrough = 0;
    }
};

template <typename Map>
Map CountersOf(const TxCounters& counters, long long timestampNs, long long intervalNs) {
    using CounterId = typename Map::key_type;
    Map map;
    map[CounterId::PacketCount] = counters.packets;
    map[CounterId::ByteCount] = counters.bytes;
    map[CounterId::Timestamp] = timestampNs;
    if (counters.firstNs) map[CounterId::TimestampFirst] = *counters.firstNs;
    if (counters.lastNs) map[CounterId::TimestampLast] = *counters.lastNs;
    if (counters.minimumSize) map[CounterId::FramesizeMinimum] = *counters.minimumSize;
    if (counters.maximumSize) map[CounterId::FramesizeMaximum] = *counters.maximumSize;
    map[CounterId::IntervalDuration] = intervalNs;
    return map;
}

// Only the sums subtract; the times and sizes of one interval are not known
// from two totals, except the last packet's when the interval sent any.
TxCounters Minus(const TxCounters& total, const TxCounters& before) {
    TxCounters interval;
    interval.packets = total.packets - before.packets;
    interval.bytes = total.bytes - before.bytes;
    if (interval.packets > 0) interval.lastNs = total.lastNs;
    return interval;
}

// The samplers of one object kind (streams or frames) of one server; Map is
// its counter map.
template <typename Map>
class Samplers {
public:
    using Read = std::function<TxCounters(CommandContext&, const RemoteId&, long long nowNs)>;
    using Exists = std::function<bool(CommandContext&, const RemoteId&)>;

    Samplers(Read read, Exists exists) : read_(std::move(read)), exists_(std::move(exists)) {}

    // Throws the object table's error for an unknown object.
    Sampler& of(CommandContext& context, const RemoteId& id) {
        forgetDestroyed(context);
        if (!exists_(context, id)) {
            read_(context, id, 0);  // throws "Remote object not found"
        }
        return samplers_[id];
    }

    using History = Korbalux::Communication::CounterHistory<Map>;

    Map snapshot(CommandContext& context, const RemoteId& id) {
        const Sampler& sampler = of(context, id);
        const long long now = context.state.clock().nowNs();
        return CountersOf<Map>(read_(context, id, now), now, sampler.intervalNs);
    }

    History history(CommandContext& context, const RemoteId& id) {
        Sampler& sampler = of(context, id);
        const long long now = context.state.clock().nowNs();
        const long long interval = sampler.intervalNs;
        // Counters cleared since the last read: the samples start again from the new zero.
        if (sampler.started && !sampler.boundaries.empty() &&
            read_(context, id, now).packets < sampler.boundaries.rbegin()->second.packets) {
            sampler.started = false;
        }
        if (!sampler.started) {
            sampler.startAt(now, read_(context, id, now));
        }
        return SampleHistory<Map>(
            sampler.boundaries, sampler.originNs, now, interval, sampler.bufferLength,
            [&](long long atNs) { return read_(context, id, atNs); }, Minus,
            [interval](const TxCounters& counters, long long atNs) { return CountersOf<Map>(counters, atNs, interval); },
            &sampler.listedThrough);
    }

    void setInterval(CommandContext& context, const RemoteId& id, long long intervalNs) {
        Sampler& sampler = of(context, id);
        if (intervalNs <= 0) {
            throw Korbalux::Communication::InvalidConfig(intervalNs);
        }
        // Sampling begins again here, so that a history read after the
        // traffic still covers it.
        const long long now = context.state.clock().nowNs();
        sampler.intervalNs = intervalNs;
        sampler.startAt(now, read_(context, id, now));
    }

    void setBufferLength(CommandContext& context, const RemoteId& id, long long length) {
        Sampler& sampler = of(context, id);
        if (length < 1 || length > kMaxBufferLength) {
            throw Korbalux::Communication::InvalidConfig(length);
        }
        sampler.bufferLength = length;
    }

private:
    // Ids are never reused, so a sampler of a destroyed object only costs
    // memory: prune when the table has doubled since the last pruning, which
    // keeps a batch of N requests linear instead of walking every sampler on
    // every request.
    void forgetDestroyed(CommandContext& context) {
        if (samplers_.size() < pruneAt_) {
            return;
        }
        std::erase_if(samplers_, [&](const auto& entry) { return !exists_(context, entry.first); });
        pruneAt_ = std::max(kMinimumPruneSize, 2 * samplers_.size());
    }

    static constexpr std::size_t kMinimumPruneSize = 64;

    Read read_;
    Exists exists_;
    std::map<RemoteId, Sampler> samplers_;
    std::size_t pruneAt_ = kMinimumPruneSize;
};

template <typename Object>
bool ObjectExists(CommandContext& context, const RemoteId& id) {
    return context.state.objects().find<Object>(id) != nullptr;
}

// One family's history and sampling commands under its area name.
template <typename Map>
void RegisterSampling(CommandTable& table, const std::string& area, const std::shared_ptr<Samplers<Map>>& samplers) {
    table.addBatched(area + ".GetHistoryCounters", [samplers](CommandContext& context, const RemoteId& id) {
        return samplers->history(context, id);
    });
    table.add(area + ".GetIntervalDuration", [samplers](CommandContext& context, const RemoteId& id) {
        return samplers->of(context, id).intervalNs;
    });
    table.add(area + ".SetIntervalDuration",
              [samplers](CommandContext& context, const RemoteId& id, long long ns) {
                  samplers->setInterval(context, id, ns);
              });
    table.add(area + ".GetIntervalBufferLength", [samplers](CommandContext& context, const RemoteId& id) {
        return samplers->of(context, id).bufferLength;
    });
    table.add(area + ".SetIntervalBufferLength",
              [samplers](CommandContext& context, const RemoteId& id, long long length) {
                  samplers->setBufferLength(context, id, length);
              });
}

}  // namespace

void RegisterStreamResultCommands(CommandTable& table) {
    // One set of samplers per table, and so per server.
    auto streams = std::make_shared<Samplers<Korbalux::Communication::Stream::Counters>>(
        [](CommandContext& context, const RemoteId& id, long long nowNs) {
            return context.state.traffic().streamCounters(context.state.objects().get<StreamObject>(id), nowNs);
        },
        ObjectExists<StreamObject>);
    auto frames = std::make_shared<Samplers<Korbalux::Communication::Frame::Counters>>(
        [](CommandContext& context, const RemoteId& id, long long nowNs) {
            return context.state.traffic().frameCounters(context.state.objects().get<FrameObject>(id), nowNs);
        },
        ObjectExists<FrameObject>);

    table.addBatched("Stream.GetCounters", [streams](CommandContext& context, const RemoteId& id) {
        return Korbalux::Communication::Stream::StreamResult(context.state.clock().nowNs(),
                                                             streams->snapshot(context, id));
    });
    table.addBatched("Frame.GetCumulativeSnapshot", [frames](CommandContext& context, const RemoteId& id) {
        return Korbalux::Communication::Frame::Result(context.state.clock().nowNs(), frames->snapshot(context, id));
    });
    table.addBatched("Frame.GetFrameSizeModifierResult", [frames](CommandContext& context, const RemoteId& id) {
        Korbalux::Communication::Frame::FrameSizeModifierResult record;
        record.refreshTimestamp = context.state.clock().nowNs();
        record.counters = frames->snapshot(context, id);
        const FrameObject& frame = context.state.objects().get<FrameObject>(id);
        for (const auto& [size, packets] : context.state.traffic().frameSizeCounts(frame, record.refreshTimestamp)) {
            record.packetsPerFrameSize[static_cast<int>(size)] = packets;
        }
        return record;
    });
    RegisterSampling(table, "Stream", streams);
    RegisterSampling(table, "Frame", frames);
}

}  // namespace sim
