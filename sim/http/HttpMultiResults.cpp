// The multi-session clients' and servers' snapshots and histories, of their
// totals (sim/http/HttpMultiTotals.h).
//
// History: sampled from the flow's beginning (a client's, restarting with each
// new flow and each change of the interval) or from the server's making (a
// server's, restarting with each change of the interval), whenever it is
// first read; each closed interval is listed once per connection, the running
// one never (sim/IntervalHistory.h).

#include "sim/http/HttpMultiResults.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/RecordEncoding.h"
#include "rpc/RemoteId.h"
#include "sim/EncodedHistory.h"
#include "sim/IntervalHistory.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpMultiTotals.h"
#include "sim/http/HttpObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace MultiWire = wire::HTTP::MultiClient;
using MultiId = MultiWire::CounterId;

// What lies between two totals: the counts of `later` less those of
// `earlier`; times and round-trip times as `later` has them; each duration the
// part of `later`'s span (its first to its last time) within the interval,
// which begins at `earlier`'s moment, so that no interval's duration exceeds
// the interval.
MultiCounters MultiBetween(const MultiCounters& later, const MultiCounters& earlier)
{
    struct Span {
        MultiId duration;
        MultiId first;
        MultiId last;
    };
    static constexpr Span kSpans[] = {{MultiId::RxDuration, MultiId::RxTimeFirst, MultiId::RxTimeLast},
                                      {MultiId::TxDuration, MultiId::TxTimeFirst, MultiId::TxTimeLast},
                                      {MultiId::RxDurationTCP, MultiId::RxTimeFirstTCP, MultiId::RxTimeLastTCP},
                                      {MultiId::TxDurationTCP, MultiId::TxTimeFirstTCP, MultiId::TxTimeLastTCP}};
    // Every counter is there: CountersOf writes them all.
    const auto of = [](const MultiCounters& counters, MultiId id) { return *counters.find(id); };
    MultiCounters difference = later;
    for (const MultiId id : kMultiCounts) {
        difference[id] -= of(earlier, id);
    }
    const long long beginNs = of(earlier, MultiId::Timestamp);
    for (const Span& span : kSpans) {
        const long long last = of(later, span.last);
        difference[span.duration] = last > beginNs ? last - std::max(of(later, span.first), beginNs) : 0;
    }
    return difference;
}

template <typename Side>
struct MultiSampler {
    long long intervalNs = 0;
    long long epoch = -1;
    IntervalSampler<MultiCounters> history;
};

// Each side's total, its origin of sampling, and what restarts that.
struct ClientSide {
    using Object = HttpMultiClientObject;
    static constexpr auto at = ClientTotalAt;
    // The flow's beginning; a new flow restarts sampling.
    static long long originOf(const Object& client, long long nowNs)
    {
        return client.flow ? client.flow->beginNs() : nowNs;
    }
    static long long epochOf(const Object& client) { return client.flow ? client.flow->beginNs() : -1; }
    static long long listableLength(const Object& client, const MultiSampler<ClientSide>&, long long)
    {
        return client.samplingBufferLength;
    }
};

struct ServerSide {
    using Object = HttpMultiServerObject;
    static constexpr auto at = ServerTotalAt;
    // Its making: every flow that reaches it begins after.
    static long long originOf(const Object& server, long long) { return server.createdNs; }
    static long long epochOf(const Object&) { return 0; }
    // The buffer's length, less the oldest intervals whose boundaries the
    // sampling does not hold and the folded flows no longer tell (only where
    // its interval or length changed since they were folded: FoldGoneFlows
    // folds none that the buffer may list otherwise).
    static long long listableLength(const Object& server, const MultiSampler<ServerSide>& sampler, long long nowNs)
    {
        const long long length = server.samplingBufferLength;
        const long long interval = server.samplingIntervalNs;
        if (server.folded.count == 0) {
            return length;
        }
        const long long closed = (nowNs - server.createdNs) / interval;
        // The first boundary from which on the folded flows count as they are.
        const long long foldedFrom = (std::max(0LL, server.folded.fromNs - server.createdNs) + interval - 1) / interval;
        long long oldest = foldedFrom;
        const bool holds = sampler.history.started() && sampler.intervalNs == interval;
        while (holds && oldest > std::max(0LL, closed - length) && sampler.history.boundaries.contains(oldest - 1)) {
            --oldest;
        }
        return std::clamp(closed - oldest, 0LL, length);
    }
};

// A read of a server's totals holds its moment until it answered, and lets
// go of the flows that went and that nothing later reads otherwise.
void HoldMoment(CommandContext& context, const HttpMultiServerObject&, HeldTotalMoment& held, long long atNs)
{
    if (!held.held) {
        held.held = context.state.family<HeldTotalMoments>().hold(atNs);
    }
}
void HoldMoment(CommandContext&, const HttpMultiClientObject&, HeldTotalMoment&, long long) {}
void FoldAfterRead(CommandContext& context, HttpMultiServerObject& server)
{
    const long long nowNs = context.state.clock().nowNs();
    FoldGoneFlows(context.state, server, std::min(nowNs, ServerHistoryNeedsFromNs(context.state, server, nowNs)));
}
void FoldAfterRead(CommandContext&, const HttpMultiClientObject&) {}

// The object's counters at the request's moment (its first run's, for every
// object of a batch).
template <typename Side>
MultiWire::Snapshot SnapshotOf(CommandContext& context, const RemoteId& id)
{
    TotalProgress& progress = context.kept.take<TotalProgress>();
    HeldTotalMoment& held = context.kept.take<HeldTotalMoment>();
    const long long momentNs = context.kept.momentNs(context.state.clock().nowNs());
    auto& object = context.state.objects().get<typename Side::Object>(id);
    if (!progress.atNs) {
        // The paces up to the moment counted; later runs count the past.
        SettleHttpLines(context.state);
    }
    HoldMoment(context, object, held, momentNs);
    const MultiWire::Snapshot snapshot{0, Side::at(context.state, object, momentNs, context.turn, progress)};
    FoldAfterRead(context, object);
    return snapshot;
}

// The object's history reply, listed over the runs of the request (the n-th
// object of a batch in the n-th HistoryListing its RequestKeep holds) and kept
// there until the request answers.
template <typename Side>
EncodedHistory& HistoryOf(CommandContext& context, const RemoteId& id)
{
    HistoryListing& listing = context.kept.take<HistoryListing>();
    TotalProgress& progress = context.kept.take<TotalProgress>();
    HeldTotalMoment& held = context.kept.take<HeldTotalMoment>();
    auto& object = context.state.objects().get<typename Side::Object>(id);
    auto& sampler = context.state.samplers().of<MultiSampler<Side>>(id);
    SimState& state = context.state;
    const long long interval = object.samplingIntervalNs;
    const auto totalAt = [&](long long atNs, TurnBudget& turn) {
        return Side::at(state, object, atNs, turn, progress);
    };
    const bool starting =
        !sampler.history.started() || sampler.intervalNs != interval || sampler.epoch != Side::epochOf(object);
    if (starting || listing.sampling != sampler.history.starts) {
        // The paces up to the moment the listing begins at; its later runs
        // read the past only, which no later sharing changes.
        SettleHttpLines(state);
    }
    if (starting) {
        // The first interval holds what the flows did at their very beginning
        // (the first connections, on a link without latency their requests
        // too): it starts from the totals just before.
        const long long origin = Side::originOf(object, state.clock().nowNs());
        const MultiCounters before = totalAt(origin - 1, context.turn);
        sampler.intervalNs = interval;
        sampler.epoch = Side::epochOf(object);
        sampler.history.startAt(origin, before);
    }
    const long long nowNs = state.clock().nowNs();
    const long long length = Side::listableLength(object, sampler, nowNs);
    // Until it is listed, the oldest boundary it may read.
    const long long closed = (nowNs - sampler.history.originNs) / interval;
    HoldMoment(context, object, held, sampler.history.originNs + std::max(0LL, closed - length) * interval);
    EncodedHistory& listed = ListClosedIntervals(
        listing, sampler.history, sampler.history.listedThrough[context.connection.id()], nowNs, interval, length,
        totalAt, MultiBetween,
        [interval](MultiCounters sample, long long atNs) {
            sample[MultiId::Timestamp] = atNs;
            sample[MultiId::SnapshotInterval] = interval;
            return sample;
        },
        context.turn, ListingPrices{kListedSampleUnits, kSentIntervalUnits});
    held.held.reset();
    FoldAfterRead(context, object);
    return listed;
}

// Registers both forms of a history read whose records the request keeps as
// wire bytes (HistoryOf): each answers straight from them, the "/Batch" form
// once every record of its list is complete, a reply of one record made of
// that record's own bytes; the value trees (for a reply a fault changes) are
// read back from the bytes.
template <typename Cmd, typename Read>
void AddKeptHistory(CommandTable& table, Read read)
{
    static_assert(std::is_same_v<typename Cmd::result_type, MultiWire::History>,
                  "The records kept are multi-session histories.");
    using Korbalux::RPC::kReplySuccess;
    using Korbalux::RPC::RecursiveAttribute;
    const std::string& name = Korbalux::Communication::GetTypeName<Cmd>();
    const Availability availability = Cmd::newer ? Availability::Modern : Availability::Always;
    // Every record of the list, in its order, before any is written out: a
    // run that goes on later wrote nothing.
    const auto records = [read](CommandContext& context, const std::vector<RemoteId>& ids) {
        std::vector<EncodedHistory*> listed;
        listed.reserve(ids.size());
        for (const RemoteId& id : ids) {
            listed.push_back(&read(context, id));
        }
        return listed;
    };
    table.addRaw(
        name, detail::Typed([read](CommandContext& context, const RemoteId& id) { return Pack(read(context, id)); }),
        [read](CommandContext& context, const RecursiveAttribute& tree) {
            std::tuple<RemoteId> arguments{};
            Korbalux::RPC::Unpack(tree, arguments);
            return read(context, std::get<0>(arguments)).takeReply(kReplySuccess, false);
        },
        availability);
    table.addRaw(
        name + "/Batch", detail::Typed([records](CommandContext& context, const std::vector<RemoteId>& ids) {
            std::vector<RecursiveAttribute> packed;
            for (const EncodedHistory* record : records(context, ids)) {
                packed.push_back(Pack(*record));
            }
            return RecursiveAttribute(std::move(packed));
        }),
        [records](CommandContext& context, const RecursiveAttribute& tree) {
            std::tuple<std::vector<RemoteId>> arguments{};
            Korbalux::RPC::Unpack(tree, arguments);
            const std::vector<RemoteId>& ids = std::get<0>(arguments);
            const std::vector<EncodedHistory*> listed = records(context, ids);
            if (listed.size() == 1) {
                return listed.front()->takeReply(kReplySuccess, true);
            }
            Korbalux::RPC::Canonical::RecordListReply reply(ids.size());
            for (const EncodedHistory* record : listed) {
                reply.append(*record);
            }
            return std::move(reply).finish(kReplySuccess);
        },
        availability);
}

} // namespace

long long ServerHistoryNeedsFromNs(SimState& state, const HttpMultiServerObject& server, long long nowNs)
{
    const MultiSampler<ServerSide>& sampler = state.samplers().of<MultiSampler<ServerSide>>(server.id());
    const long long interval = server.samplingIntervalNs;
    const long long closed = (nowNs - server.createdNs) / interval;
    long long needed = std::max(0LL, closed - server.samplingBufferLength);
    if (sampler.history.started() && sampler.intervalNs == interval) {
        while (sampler.history.boundaries.contains(needed)) {
            ++needed;
        }
    }
    return server.createdNs + needed * interval;
}

void RegisterHttpMultiResults(CommandTable& table)
{
    namespace ServerWire = wire::HTTP::MultiServer;
    table.addBatched<MultiWire::Results::GetCumulativeSnapshot>(SnapshotOf<ClientSide>);
    AddKeptHistory<MultiWire::Results::GetHistory>(table, HistoryOf<ClientSide>);
    table.addBatched<ServerWire::Results::GetCumulativeSnapshot>(SnapshotOf<ServerSide>);
    AddKeptHistory<ServerWire::Results::GetHistory>(table, HistoryOf<ServerSide>);
}

} // namespace sim
