// What a flow counted by a moment, as its client reports it, and what every
// flow towards a multi-session server counted, as that server reports it: the
// server's receive side is the client's send side and the other way round,
// each end counting what left it and what reached it while it was open
// (sim/http/HttpFlow.h), so the two agree byte for byte once nothing is on its
// way.
//
// What each end counts, HTTP and TCP, one direction at a time, and when:
// sim/http/HttpFlowEnds.h. Round-trip times are the path's, as a single
// request's (sim/tcp/TcpSessionCounters.h), once a handshake was done; the
// running sessions are the established connections, the attempts waiting for
// a refusal or a timeout in SYN-SENT and never established.
//
// A server keeps counting what a flow did while it talked to it, also once it
// stopped under the flow and the flow went on towards a refusing host.
//
// History: sampled from the flow's beginning (a client's, restarting with each
// new flow and each change of the interval) or from the earliest beginning of
// the flows that reached the server when it was first read (a server's,
// restarting with each change of the interval); each closed interval is
// listed once per connection, the running one never (sim/IntervalHistory.h).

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
#include "sim/http/HttpFlowEnds.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpTraffic.h"
#include "sim/tcp/TcpSessionCounters.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace MultiWire = wire::HTTP::MultiClient;
using MultiId = MultiWire::CounterId;
using MultiCounters = MultiWire::Counters;

void PutEnd(MultiCounters& counters, const FlowEnd& end, bool rx)
{
    counters[rx ? MultiId::RxBytes : MultiId::TxBytes] = end.bytes;
    counters[rx ? MultiId::RxDuration : MultiId::TxDuration] = end.lastNs - end.firstNs;
    counters[rx ? MultiId::RxTimeFirst : MultiId::TxTimeFirst] = end.firstNs;
    counters[rx ? MultiId::RxTimeLast : MultiId::TxTimeLast] = end.lastNs;
    counters[rx ? MultiId::RxBytesTCP : MultiId::TxBytesTCP] = end.tcpBytes;
    counters[rx ? MultiId::RxSegmentsTCP : MultiId::TxSegmentsTCP] = end.segments;
    counters[rx ? MultiId::RxDurationTCP : MultiId::TxDurationTCP] = end.tcpLastNs - end.tcpFirstNs;
    counters[rx ? MultiId::RxTimeFirstTCP : MultiId::TxTimeFirstTCP] = end.tcpFirstNs;
    counters[rx ? MultiId::RxTimeLastTCP : MultiId::TxTimeLastTCP] = end.tcpLastNs;
}

MultiCounters CountersOf(const FlowTotals& totals, bool finished, bool serverSide, long long atNs, long long intervalNs)
{
    const FlowCounters& c = totals.counters;
    MultiCounters counters;
    counters[MultiId::Timestamp] = atNs;
    counters[MultiId::SnapshotInterval] = intervalNs;
    counters[MultiId::Finished] = finished ? 1 : 0;
    PutEnd(counters, totals.rx, true);
    PutEnd(counters, totals.tx, false);
    counters[MultiId::AverageRoundTripTime] = totals.roundTripNs;
    counters[MultiId::MinimumRoundTripTime] = totals.roundTrips.minimumNs;
    counters[MultiId::MaximumRoundTripTime] = totals.roundTrips.maximumNs;
    counters[MultiId::Retransmissions] = c.retransmissions;
    const bool refused = totals.refused && !serverSide;
    counters[MultiId::ConnectionAttemptsStarted] = c.connections;
    counters[MultiId::ConnectionAttemptsSucceeded] =
        traffic::Clamp(traffic::Wide(c.sessionsCompleted) + c.sessionsAborted + c.sessionsActive);
    counters[MultiId::ConnectionAttemptsAborted] = c.sessionsAborted;
    counters[MultiId::ConnectionAttemptsRefused] = refused ? c.sessionsFailed : 0;
    counters[MultiId::SessionsActive] = c.sessionsActive;
    counters[MultiId::SessionsFinished] = c.sessionsCompleted;
    counters[MultiId::SessionsAborted] = c.sessionsAborted;
    counters[MultiId::SessionsResetByPeer] = 0;
    for (int state = static_cast<int>(MultiId::State_Closed); state <= static_cast<int>(MultiId::State_TimeWait);
         ++state) {
        counters[static_cast<MultiId>(state)] = 0;
    }
    counters[MultiId::State_SynSent] = c.connecting;
    counters[MultiId::State_Established] = c.sessionsActive;
    counters[MultiId::ConnectionTableSize] = traffic::Clamp(traffic::Wide(c.sessionsActive) + c.connecting);
    return counters;
}

// The counts of `later` less those of `earlier`; times, durations and the
// round-trip times as `later` has them, but a duration over the interval only.
MultiCounters MultiBetween(const MultiCounters& later, const MultiCounters& earlier)
{
    static constexpr MultiId kCounts[] = {MultiId::RxBytes,
                                          MultiId::TxBytes,
                                          MultiId::RxBytesTCP,
                                          MultiId::TxBytesTCP,
                                          MultiId::RxSegmentsTCP,
                                          MultiId::TxSegmentsTCP,
                                          MultiId::RxDuration,
                                          MultiId::TxDuration,
                                          MultiId::RxDurationTCP,
                                          MultiId::TxDurationTCP,
                                          MultiId::Retransmissions,
                                          MultiId::ConnectionAttemptsStarted,
                                          MultiId::ConnectionAttemptsSucceeded,
                                          MultiId::ConnectionAttemptsAborted,
                                          MultiId::ConnectionAttemptsRefused,
                                          MultiId::SessionsFinished,
                                          MultiId::SessionsAborted,
                                          MultiId::SessionsResetByPeer};
    MultiCounters difference = later;
    for (const MultiId id : kCounts) {
        const long long* before = earlier.find(id);
        if (long long* value = difference.find(id); value != nullptr && before != nullptr) {
            *value -= *before;
        }
    }
    return difference;
}

struct ClientSide {
    using Object = HttpMultiClientObject;
    static MultiCounters at(SimState& state, const Object& client, long long atNs)
    {
        if (!client.flow) {
            return CountersOf(FlowTotals{}, false, false, atNs, client.samplingIntervalNs);
        }
        const FlowState now = client.flow->stateAt(atNs);
        const bool finished = now == FlowState::Finished || now == FlowState::Stopped;
        const FlowTotals totals =
            FlowTotalsOf(*client.flow, client.flow->countersAt(atNs, FlowView::Client), true,
                         static_cast<long long>(HttpRequestHead(*client.flow).size()), state.traffic().settings().link);
        return CountersOf(totals, finished, false, atNs, client.samplingIntervalNs);
    }
    // Where sampling starts, and what restarts it.
    static long long originOf(SimState&, const Object& client, long long nowNs)
    {
        return client.flow ? std::min(client.flow->beginNs(), nowNs) : nowNs;
    }
    static long long epochOf(const Object& client) { return client.flow ? client.flow->beginNs() : -1; }
    // The flows one total counts.
    static long long flowsOf(SimState&, const Object&) { return 1; }
};

struct ServerSide {
    using Object = HttpMultiServerObject;
    static MultiCounters at(SimState& state, const Object& server, long long atNs)
    {
        FlowTotals all;
        for (const HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
            if (!client->flow) {
                continue;
            }
            const std::optional<FlowCounters> towards =
                client->flow->countersTowards(server.id(), atNs, FlowView::Server);
            if (!towards) {
                continue;
            }
            const FlowTotals one = FlowTotalsOf(*client->flow, *towards, false,
                                                static_cast<long long>(HttpRequestHead(*client->flow).size()),
                                                state.traffic().settings().link);

            AddFlowEnd(all.rx, one.rx);
            AddFlowEnd(all.tx, one.tx);
            all.counters += one.counters;
            AddFlowRoundTrips(all, one);
        }
        return CountersOf(all, !server.running, true, atNs, server.samplingIntervalNs);
    }
    static long long originOf(SimState& state, const Object& server, long long nowNs)
    {
        long long origin = nowNs;
        for (const HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
            if (client->flow && client->flow->countersTowards(server.id(), nowNs)) {
                origin = std::min(origin, client->flow->beginNs());
            }
        }
        return origin;
    }
    static long long epochOf(const Object&) { return 0; }
    static long long flowsOf(SimState& state, const Object&)
    {
        long long flows = 0;
        for (const HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
            flows += client->flow ? 1 : 0;
        }
        return flows;
    }
};

template <typename Side>
struct MultiSampler {
    long long intervalNs = 0;
    long long epoch = -1;
    IntervalSampler<MultiCounters> history;
};

template <typename Side>
MultiWire::Snapshot SnapshotOf(CommandContext& context, const RemoteId& id)
{
    SettleHttpLines(context.state);
    const auto& object = context.state.objects().get<typename Side::Object>(id);
    return {0, Side::at(context.state, object, context.state.clock().nowNs())};
}

// The object's history reply, listed over the runs of the request (the n-th
// object of a batch in the n-th HistoryListing its RequestKeep holds) and kept
// there until the request answers.
template <typename Side>
EncodedHistory& HistoryOf(CommandContext& context, const RemoteId& id)
{
    HistoryListing& listing = context.kept.take<HistoryListing>();
    SettleHttpLines(context.state);
    const auto& object = context.state.objects().get<typename Side::Object>(id);
    auto& sampler = context.state.samplers().of<MultiSampler<Side>>(id);
    SimState& state = context.state;
    const long long interval = object.samplingIntervalNs;
    // One flow total of each flow the object's totals add up.
    const long long unitsPerTotal = kFlowTotalUnits * std::max(1LL, Side::flowsOf(state, object));
    if (!sampler.history.started() || sampler.intervalNs != interval || sampler.epoch != Side::epochOf(object)) {
        context.turn.prepare(unitsPerTotal);
        const long long now = state.clock().nowNs();
        sampler.intervalNs = interval;
        sampler.epoch = Side::epochOf(object);
        // The first interval holds what the flows did at their very beginning
        // (the first connections, on a link without latency their requests
        // too): it starts from the totals just before.
        const long long origin = Side::originOf(state, object, now);
        sampler.history.startAt(origin, Side::at(state, object, origin - 1));
    }
    return ListClosedIntervals(
        listing, sampler.history, sampler.history.listedThrough[context.connection.id()], state.clock().nowNs(),
        interval, object.samplingBufferLength, [&](long long atNs) { return Side::at(state, object, atNs); },
        MultiBetween,
        [interval](MultiCounters sample, long long atNs) {
            sample[MultiId::Timestamp] = atNs;
            sample[MultiId::SnapshotInterval] = interval;
            return sample;
        },
        context.turn, ListingPrices{unitsPerTotal, kListedSampleUnits, kSentIntervalUnits});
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

void RegisterHttpMultiResults(CommandTable& table)
{
    namespace ServerWire = wire::HTTP::MultiServer;
    table.addBatched<MultiWire::Results::GetCumulativeSnapshot>(SnapshotOf<ClientSide>);
    AddKeptHistory<MultiWire::Results::GetHistory>(table, HistoryOf<ClientSide>);
    table.addBatched<ServerWire::Results::GetCumulativeSnapshot>(SnapshotOf<ServerSide>);
    AddKeptHistory<ServerWire::Results::GetHistory>(table, HistoryOf<ServerSide>);
}

} // namespace sim
