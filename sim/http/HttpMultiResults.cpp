// The multi-session clients' and servers' snapshots and histories, of their
// totals (sim/http/HttpMultiTotals.h).
//
// History: a client's is sampled from the beginning of its flow that was
// current at the first read (read before any flow, from the beginning of the
// next one: nothing is listed before), going on across its later flows, the
// interval that holds a new flow's start counting what each did in it; a
// server's from its making. Either starts again from there with each change
// of the interval, a server's from the first boundary at which the flows it
// let go of count as they are, where that is later (FoldGoneFlows). Each
// boundary's totals are taken once it is due, within the turns of the
// catch-up or of the read that started sampling; each closed interval is
// listed once per connection, the running one never (sim/IntervalHistory.h).

#include "sim/http/HttpMultiResults.h"

#include <algorithm>
#include <limits>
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

// One interval's counters before a client's new flow and after: the counts
// and durations add up (each part's durations lie within its own stretch of
// the interval); times and round trips are the later flow's.
MultiCounters MultiCombined(const MultiCounters& before, const MultiCounters& after)
{
    static constexpr MultiId kDurations[] = {MultiId::RxDuration, MultiId::TxDuration, MultiId::RxDurationTCP,
                                             MultiId::TxDurationTCP};
    MultiCounters both = after;
    for (const MultiId id : kMultiCounts) {
        both[id] += *before.find(id);
    }
    for (const MultiId id : kDurations) {
        both[id] += *before.find(id);
    }
    return both;
}

// Each side's total and origin of sampling.
struct ClientSide {
    using Object = HttpMultiClientObject;
    static constexpr auto at = ClientTotalAt;
    // The current flow's beginning; none before a flow.
    static std::optional<long long> originOf(const Object& client)
    {
        return client.flow ? std::optional<long long>(client.flow->beginNs()) : std::nullopt;
    }
    // The first interval holds what the flows did at their very beginning
    // (the first connections, on a link without latency their requests too):
    // it starts from the totals just before.
    static long long baseAtOf(const Object&, long long originNs) { return originNs - 1; }
};

struct ServerSide {
    using Object = HttpMultiServerObject;
    static constexpr auto at = ServerTotalAt;
    // Its making: every flow that reaches it begins after.
    // Its making, where every flow that reaches it begins after; where flows
    // that went were folded, the first boundary from which on they count as
    // they are, the grid staying: a history begun anew after its interval or
    // length changed lists nothing before (FoldGoneFlows folds none that the
    // buffer of a history begun at its making may list).
    static std::optional<long long> originOf(const Object& server)
    {
        if (server.folded.count == 0) {
            return server.createdNs;
        }
        const long long interval = server.samplingIntervalNs;
        const long long from = std::max(0LL, server.folded.fromNs - server.createdNs);
        return server.createdNs + (from + interval - 1) / interval * interval;
    }
    // The totals its first interval counts from: just before its making, or
    // those of the boundary it begins at.
    static long long baseAtOf(const Object& server, long long originNs)
    {
        return originNs == server.createdNs ? originNs - 1 : originNs;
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

// What a sampler reads its client or server through (sim/IntervalHistory.h);
// a total taken over several turns keeps its progress in `progress`.
template <typename Side>
struct MultiSource {
    SimState& state;
    typename Side::Object& object;
    TotalProgress& progress;

    MultiCounters totalAt(long long atNs, TurnBudget& turn)
    {
        MultiCounters total = Side::at(state, object, atNs, turn, progress);
        progress = TotalProgress{};
        return total;
    }
    static MultiCounters minus(const MultiCounters& later, const MultiCounters& earlier)
    {
        return MultiBetween(later, earlier);
    }
    static MultiCounters combine(const MultiCounters& before, const MultiCounters& after)
    {
        return MultiCombined(before, after);
    }
    long long keep() const { return object.samplingBufferLength; }
};

template <typename Side>
struct MultiSampler {
    // Read before its client had a flow: sampling begins with the next.
    bool armed = false;
    TotalProgress progress;
    IntervalSampler<MultiCounters> history;

    // Sampling begins (again) at the object's origin, on its interval. The
    // boundaries between the origin and the read that starts it are that
    // read's to take, in its turns: the sampler joins the store's queue once
    // they are (HistoryOf), so that other connections' commands do not wait
    // for them.
    void start(SimState& state, const RemoteId& id, const typename Side::Object& object)
    {
        const std::optional<long long> origin = Side::originOf(object);
        armed = !origin;
        if (armed) {
            history.stop();
        } else {
            history.startAt(*origin, object.samplingIntervalNs, Side::baseAtOf(object, *origin));
        }
        progress = TotalProgress{};
        state.samplers().watch<MultiSampler>(id, id);
    }
    // Sampling started on another interval than the object's: the next read
    // starts it again.
    bool onOtherInterval(const typename Side::Object& object) const
    {
        return history.started() && history.intervalNs() != object.samplingIntervalNs;
    }
    void takeDue(SimState& state, const RemoteId& id, long long untilNs, TurnBudget& turn)
    {
        auto& object = state.objects().get<typename Side::Object>(id);
        if (onOtherInterval(object)) {
            history.stop();
            return;
        }
        MultiSource<Side> source{state, object, progress};
        history.takeDue(source, untilNs, turn);
    }
    // The client's next flow starts at `atNs` (the present): it begins after
    // its initial wait, as the flow counts it (sim/http/HttpFlow.h).
    void restarted(SimState& state, const RemoteId& id, long long atNs, Restart, TurnBudget& turn)
    {
        auto& object = state.objects().get<typename Side::Object>(id);
        if constexpr (requires { object.initialWaitNs; }) {
            if (armed) {
                armed = false;
                const long long begin = atNs + std::max(0LL, std::min(object.initialWaitNs, kNoLaterNs - atNs));
                history.startAt(begin, object.samplingIntervalNs);
                return;
            }
        }
        if (onOtherInterval(object)) {
            // The next read starts sampling from the flow current then.
            history.stop();
            return;
        }
        MultiSource<Side> source{state, object, progress};
        history.restartCounting(source, atNs, turn);
    }

    static constexpr long long kNoLaterNs = std::numeric_limits<long long>::max();
};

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
    auto& object = context.state.objects().get<typename Side::Object>(id);
    auto& sampler = context.state.samplers().of<MultiSampler<Side>>(id);
    SimState& state = context.state;
    if (!sampler.history.started() || listing.sampling != sampler.history.starts) {
        // The paces up to the moment the listing begins at; its later runs
        // read the past only, which no later sharing changes.
        SettleHttpLines(state);
    }
    if ((!sampler.history.started() && !sampler.armed) || sampler.onOtherInterval(object)) {
        sampler.start(state, id, object);
    }
    MultiSource<Side> source{state, object, sampler.progress};
    // A sampling begun here takes its boundaries up to now within this
    // request's turns (and the catch-up's meanwhile).
    sampler.history.takeDue(source, state.clock().nowNs(), context.turn);
    state.samplers().queue(id, sampler);
    const long long interval = object.samplingIntervalNs;
    EncodedHistory& listed = ListClosedIntervals(
        listing, sampler.history, source, sampler.history.listedTo(context.connection.id()), state.clock().nowNs(),
        object.samplingBufferLength,
        [interval](MultiCounters sample, long long atNs) {
            sample[MultiId::Timestamp] = atNs;
            sample[MultiId::SnapshotInterval] = interval;
            return sample;
        },
        context.turn, ListingPrices{kListedSampleUnits, kSentIntervalUnits});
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
    const long long interval = server.samplingIntervalNs;
    const long long closed = (nowNs - server.createdNs) / interval;
    // A first read takes the boundaries its buffer reaches back to.
    long long needed = std::max(0LL, closed - server.samplingBufferLength);
    const MultiSampler<ServerSide>* sampler = state.samplers().find<MultiSampler<ServerSide>>(server.id());
    if (sampler != nullptr && sampler->history.started() && !sampler->onOtherInterval(server)) {
        // A sampling that goes on takes those after its newest, counting from
        // that one's totals (or from its origin's).
        const IntervalSampler<MultiCounters>& history = sampler->history;
        needed = std::max(needed, (history.originNs() - server.createdNs) / interval + history.taken());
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
    table.changeNoFigure<MultiWire::Results::GetCumulativeSnapshot, ServerWire::Results::GetCumulativeSnapshot>();
}

} // namespace sim
