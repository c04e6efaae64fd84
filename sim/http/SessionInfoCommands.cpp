// The session information of the single-request HTTP connections
// (communication/commands/HTTPSessionInfo.h, TCPSessionInfo.h): an HTTP
// session information for a client's request or for one client of a server,
// and the TCP view of either, with its counters (sim/tcp/TcpSessionCounters.h)
// and their history.
//
// An HTTP session information is a child of the client (a client's) or of the
// server (a server's, found by its server-client id among the clients the
// server listed); a TCP session information a child of its HTTP session
// information. Both read the client's current request, so a new request of
// the client shows in them at once.
//
// History: the counters are sampled from the start of the client's request
// that was current at the first read (or, read before any request, from the
// start of the next one: nothing is listed before), the first interval holding
// what happened at that very moment; sampling goes on across the client's
// later requests, the interval that holds one's start counting what each did
// in it, the cumulative samples counting the current request's, and starts
// again with each change of the interval (from the current request's start).
// The interval and buffer length start as the client's or server's history
// settings. Each closed interval is listed once per connection
// (sim/IntervalHistory.h).
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "communication/Exceptions.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/http/HttpLineShares.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpServedClients.h"
#include "sim/http/HttpSessionCounters.h"
#include "sim/http/HttpTraffic.h"
#include "sim/tcp/TcpSessionCounters.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace SessionErrors = Korbalux::Communication;
namespace HttpInfoWire = wire::HTTP::SessionInfo;
namespace TcpInfoWire = wire::TCP::SessionInfo;

class HttpSessionInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind = "http-session-info";

    HttpSessionInfoObject(RemoteId client, bool serverSide, std::string serverClientId, long long createdNs)
        : client(std::move(client)),
          serverSide(serverSide),
          serverClientId(std::move(serverClientId)),
          createdNs(createdNs)
    {
    }

    // The client whose request the session is.
    RemoteId client;
    bool serverSide;
    std::string serverClientId;
    long long createdNs;
};

class TcpSessionInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind = "tcp-session-info";

    TcpSessionInfoObject(RemoteId session, long long createdNs) : session(std::move(session)), createdNs(createdNs) {}

    RemoteId session;
    long long createdNs;
};

const TcpOptions kDefaultTcp;

// What a session information reads: its own id and creation, the HTTP
// session, the client whose request it is and the server that request reached.
struct SessionView {
    RemoteId id;
    long long createdNs;
    const HttpSessionInfoObject& session;
    HttpClientObject& client;
    const HttpListener* listener;

    // The history settings the session started with: its server's for a
    // server's session, else its client's.
    const SessionHistorySettings& historySettings() const
    {
        if (session.serverSide && listener) {
            if (const auto* server = dynamic_cast<const HttpServerObject*>(listener)) {
                return *server;
            }
        }
        return client;
    }
};

// The client whose request the session reads: a server's view of a client
// that went reads what the server kept of it.
HttpClientObject& ClientOfSession(SimState& state, const HttpSessionInfoObject& session)
{
    if (session.serverSide) {
        return ServedClient(state, state.objects().get<HttpServerObject>(*session.parent()), session.client,
                            session.serverClientId);
    }
    return state.objects().get<HttpClientObject>(session.client);
}

// What session information `id` reads, as the state now has it.
SessionView ViewOfSession(SimState& state, const RemoteId& id, long long createdNs,
                          const HttpSessionInfoObject& session)
{
    HttpClientObject& client = ClientOfSession(state, session);
    const HttpListener* listener = nullptr;
    if (client.transfer && client.transfer->path.listener) {
        listener = state.objects().find<HttpListener>(*client.transfer->path.listener);
    }
    return {id, createdNs, session, client, listener};
}

// The counters of a TCP session information (communication/commands/TCPSessionInfo.h).
struct TcpKind {
    using Area = TcpInfoWire::Results;
    using Counters = TcpInfoWire::Counters;
    using Id = TcpInfoWire::CounterId;

    static SessionView view(SimState& state, const RemoteId& id)
    {
        const auto& tcp = state.objects().get<TcpSessionInfoObject>(id);
        return ViewOfSession(state, id, tcp.createdNs, state.objects().get<HttpSessionInfoObject>(tcp.session));
    }
    static long long intervalOf(const SessionHistorySettings& settings) { return settings.tcpIntervalNs; }
    static long long lengthOf(const SessionHistorySettings& settings) { return settings.tcpBufferLength; }

    static Counters at(SimState& state, const SessionView& view, long long atNs, long long intervalNs)
    {
        if (!view.client.transfer) {
            Counters idle;
            idle[Id::TimeSnapshotCreated] = atNs;
            idle[Id::TimeFirstSnapshotCreated] = view.createdNs;
            idle[Id::TimeSnapshotRequested] = atNs;
            idle[Id::ConnectionState] = static_cast<long long>(
                view.session.serverSide ? TcpInfoWire::ConnectionState::Listen : TcpInfoWire::ConnectionState::Closed);
            idle[Id::IntervalDuration] = intervalNs;
            return idle;
        }
        const TcpEnds ends{!view.session.serverSide, &view.client, view.listener ? view.listener : &kDefaultTcp,
                           static_cast<long long>(view.client.requestHead.size()),
                           static_cast<long long>(HttpAnswerHead(*view.client.transfer).size())};
        return TcpCountersAt(*view.client.transfer, ends, state.traffic().linkHistory(), atNs, view.createdNs,
                             intervalNs);
    }
    static Counters between(const Counters& later, const Counters& earlier)
    {
        return TcpCountersBetween(later, earlier);
    }
    // The counts TcpCountersBetween subtracts add up; the rest are the later
    // request's: `after` less (nothing less `before`).
    static Counters combined(const Counters& before, const Counters& after)
    {
        const Counters none(before.keys(), std::decay_t<decltype(before.values())>(before.values().size(), 0));
        return TcpCountersBetween(after, TcpCountersBetween(none, before));
    }
};

// The counters of an HTTP session information (communication/commands/HTTPSessionInfo.h).
struct HttpKind {
    using Area = HttpInfoWire::Results;
    using Counters = HttpInfoWire::Counters;
    using Id = HttpInfoWire::CounterId;

    static SessionView view(SimState& state, const RemoteId& id)
    {
        const auto& session = state.objects().get<HttpSessionInfoObject>(id);
        return ViewOfSession(state, id, session.createdNs, session);
    }
    static long long intervalOf(const SessionHistorySettings& settings) { return settings.httpIntervalNs; }
    static long long lengthOf(const SessionHistorySettings& settings) { return settings.httpBufferLength; }

    static Counters at(SimState& state, const SessionView& view, long long atNs, long long intervalNs)
    {
        HttpSessionTotals totals;
        if (view.client.transfer) {
            totals = HttpSessionTotalsAt(*view.client.transfer, !view.session.serverSide,
                                         static_cast<long long>(view.client.requestHead.size()),
                                         state.traffic().linkHistory(), view.client.latencyEnabled, atNs);
        }
        Counters counters;
        counters[Id::TimeFirstSnapshotCreated] = view.createdNs;
        counters[Id::IntervalDuration] = intervalNs;
        counters[Id::TimeSnapshotCreated] = atNs;
        counters[Id::TimeSnapshotRequested] = atNs;
        counters[Id::TimeFirstReceived] = totals.firstReceivedNs;
        counters[Id::TimeFirstSent] = totals.firstSentNs;
        counters[Id::TimeLastReceived] = totals.lastReceivedNs;
        counters[Id::TimeLastSent] = totals.lastSentNs;
        counters[Id::RxHeaderBytes] = totals.rxHeaderBytes;
        counters[Id::RxPayloadBytes] = totals.rxPayloadBytes;
        counters[Id::TxHeaderBytes] = totals.txHeaderBytes;
        counters[Id::TxPayloadBytes] = totals.txPayloadBytes;
        if (totals.latencySamples > 0) {
            counters[Id::AverageLatency] = totals.latencyAverageNs;
            counters[Id::MinimumLatency] = totals.latencyMinimumNs;
            counters[Id::MaximumLatency] = totals.latencyMaximumNs;
            counters[Id::Jitter] = totals.jitterNs;
            counters[Id::LatencySamples] = totals.latencySamples;
        }
        return counters;
    }
    // The counters that count; the rest are times and latency figures.
    static constexpr Id kCounts[] = {Id::RxHeaderBytes, Id::RxPayloadBytes, Id::TxHeaderBytes, Id::TxPayloadBytes,
                                     Id::LatencySamples};
    static Counters between(const Counters& later, const Counters& earlier)
    {
        Counters difference = later;
        for (const Id id : kCounts) {
            const long long* before = earlier.find(id);
            if (long long* value = difference.find(id); value != nullptr && before != nullptr) {
                *value -= *before;
            }
        }
        return difference;
    }
    // The counts add up; the rest are the later request's.
    static Counters combined(const Counters& before, const Counters& after)
    {
        Counters both = after;
        for (const Id id : kCounts) {
            if (const long long* earlier = before.find(id)) {
                both[id] += *earlier;
            }
        }
        return both;
    }
};

// What a session's sampler reads it through (sim/IntervalHistory.h).
template <typename Kind>
struct SessionSource {
    using Counters = typename Kind::Counters;

    SimState& state;
    SessionView view;
    const SamplingSettings& settings;

    Counters totalAt(long long atNs, TurnBudget& turn)
    {
        turn.prepare(kBoundaryUnits);
        return Kind::at(state, view, atNs, settings.intervalNs);
    }
    static Counters minus(const Counters& later, const Counters& earlier) { return Kind::between(later, earlier); }
    static Counters combine(const Counters& before, const Counters& after) { return Kind::combined(before, after); }
    long long keep() const { return settings.bufferLength; }
};

template <typename Kind>
struct SessionSampler {
    SamplingSettings settings;
    bool configured = false;
    // Read before the client had a request: sampling begins with the next.
    bool armed = false;
    IntervalSampler<typename Kind::Counters> history;

    // Sampling begins at the start of the client's current request, or with
    // its next one.
    void start(SimState& state, const RemoteId& id, const SessionView& view)
    {
        armed = !view.client.transfer;
        if (armed) {
            history.stop();
        } else {
            const long long origin = view.client.transfer->startNs;
            history.startAt(origin, settings.intervalNs);
        }
        state.samplers().queue(id, *this);
        state.samplers().watch<SessionSampler>(view.client.id(), id);
    }
    void takeDue(SimState& state, const RemoteId& id, long long untilNs, TurnBudget& turn)
    {
        SessionSource<Kind> source{state, Kind::view(state, id), settings};
        history.takeDue(source, untilNs, turn);
    }
    // The client's next request starts at `atNs` (which may lie ahead, on a
    // device's scenario): the current one's figures end now at the latest.
    void restarted(SimState& state, const RemoteId& id, long long atNs, Restart, TurnBudget& turn)
    {
        if (armed) {
            armed = false;
            history.startAt(atNs, settings.intervalNs);
            return;
        }
        SessionSource<Kind> source{state, Kind::view(state, id), settings};
        history.restartCounting(source, std::min(atNs, state.clock().nowNs()), turn);
    }
};

// The Family of sim/SampledResultCommands.h for either kind of session information.
template <typename Kind>
struct SessionResults {
    using Counters = typename Kind::Counters;
    using Sampler = SessionSampler<Kind>;

    // The view of a session information, its client's request started first
    // where its schedule fired.
    static SessionView view(CommandContext& context, const RemoteId& id)
    {
        SessionView view = Kind::view(context.state, id);
        FireHttpSchedule(context.state, view.client);
        return Kind::view(context.state, id);
    }

    static Sampler& samplerOf(CommandContext& context, const SessionView& view)
    {
        Sampler& sampler = context.state.samplers().of<Sampler>(view.id);
        if (!sampler.configured) {
            sampler.settings.intervalNs = Kind::intervalOf(view.historySettings());
            sampler.settings.bufferLength = Kind::lengthOf(view.historySettings());
            sampler.configured = true;
        }
        return sampler;
    }

    static Korbalux::Communication::CounterResult<Counters> counters(CommandContext& context, const RemoteId& id)
    {
        const SessionView session = view(context, id);
        const long long now = context.state.clock().nowNs();
        return {now, Kind::at(context.state, session, now, samplerOf(context, session).settings.intervalNs)};
    }

    static Korbalux::Communication::CounterHistory<Counters> history(CommandContext& context, const RemoteId& id)
    {
        const SessionView session = view(context, id);
        Sampler& sampler = samplerOf(context, session);
        if (!sampler.history.started() && !sampler.armed) {
            sampler.start(context.state, id, session);
        }
        const long long interval = sampler.settings.intervalNs;
        SessionSource<Kind> source{context.state, session, sampler.settings};
        auto record = SampleHistory<Counters>(
            sampler.history, source, context.state.clock().nowNs(), sampler.settings.bufferLength,
            [interval](const Counters& totals, long long atNs) {
                Counters sample = totals;
                sample[Kind::Id::TimeSnapshotCreated] = atNs;
                sample[Kind::Id::IntervalDuration] = interval;
                return sample;
            },
            &sampler.history.listedTo(context.connection.id()));
        context.state.samplers().queue(id, sampler);
        return record;
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& id)
    {
        return samplerOf(context, view(context, id)).settings;
    }

    // Sampling starts again from the current request's start.
    static void setInterval(CommandContext& context, const RemoteId& id, long long ns)
    {
        const SessionView session = view(context, id);
        Sampler& sampler = samplerOf(context, session);
        sampler.settings.setIntervalNs(ns);
        sampler.start(context.state, id, session);
    }
};

// The client of server `serverId` that the server lists under `serverClientId`.
RemoteId ServerSessionClient(CommandContext& context, const RemoteId& serverId, const std::string& serverClientId)
{
    auto& server = context.state.objects().get<HttpServerObject>(serverId);
    SettleHttpLines(context.state);
    return ServedClientId(context.state, server, serverClientId);
}

wire::HTTP::RequestStatus ServerSessionStatus(SimState& state, const HttpClientObject& client)
{
    using Status = wire::HTTP::RequestStatus;
    if (!client.transfer) {
        return Status::Configuration;
    }
    switch (client.transfer->stateAt(state.clock().nowNs())) {
    case TransferState::Connecting:
        return Status::Connecting;
    case TransferState::Running:
        return Status::Running;
    case TransferState::Finished:
        return Status::Finished;
    case TransferState::Stopped:
        return Status::Stopped;
    default:
        return Status::Error;
    }
}

} // namespace

void RegisterHttpSessionInfoCommands(CommandTable& table)
{
    table.add<HttpInfoWire::CreateClientInfo>([](CommandContext& context, const RemoteId& clientId) {
        auto& client = context.state.objects().get<HttpClientObject>(clientId);
        return context.state.objects()
            .createChild<HttpSessionInfoObject>(client, context.connection.id(), client.id(), false, std::string(),
                                                context.state.clock().nowNs())
            .id();
    });
    table.add<HttpInfoWire::CreateServerInfoForClient>(
        [](CommandContext& context, const RemoteId& serverId, const std::string& serverClientId) {
            const RemoteId client = ServerSessionClient(context, serverId, serverClientId);
            auto& server = context.state.objects().get<HttpServerObject>(serverId);
            return context.state.objects()
                .createChild<HttpSessionInfoObject>(server, context.connection.id(), client, true, serverClientId,
                                                    context.state.clock().nowNs())
                .id();
        });
    const auto clientOf = [](CommandContext& context, const RemoteId& id) -> HttpClientObject& {
        const auto& session = context.state.objects().get<HttpSessionInfoObject>(id);
        HttpClientObject& client = ClientOfSession(context.state, session);
        FireHttpSchedule(context.state, client);
        return client;
    };
    table.add<HttpInfoWire::GetRequestType>([clientOf](CommandContext& context, const RemoteId& id) {
        const auto type = clientOf(context, id).kind == RequestKind::Size ? wire::HTTP::RequestType::Size
                                                                          : wire::HTTP::RequestType::Duration;
        return static_cast<std::int32_t>(type);
    });
    table.add<HttpInfoWire::GetRequestValue>(
        [clientOf](CommandContext& context, const RemoteId& id) { return clientOf(context, id).requestValue; });
    table.add<HttpInfoWire::GetMethod>(
        [clientOf](CommandContext& context, const RemoteId& id) { return clientOf(context, id).method; });
    table.add<HttpInfoWire::GetRequestStatus>([clientOf](CommandContext& context, const RemoteId& id) {
        return static_cast<std::int32_t>(ServerSessionStatus(context.state, clientOf(context, id)));
    });
    table.add<HttpInfoWire::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<HttpSessionInfoObject>(id);
        context.state.objects().destroy(id);
    });

    table.add<TcpInfoWire::Create>([](CommandContext& context, const RemoteId& sessionId) {
        auto& session = context.state.objects().get<HttpSessionInfoObject>(sessionId);
        return context.state.objects()
            .createChild<TcpSessionInfoObject>(session, context.connection.id(), session.id(),
                                               context.state.clock().nowNs())
            .id();
    });
    table.add<TcpInfoWire::GetConnectionState>([](CommandContext& context, const RemoteId& id) {
        const SessionView view = SessionResults<TcpKind>::view(context, id);
        const long long now = context.state.clock().nowNs();
        if (!view.client.transfer) {
            return static_cast<std::int32_t>(view.session.serverSide ? TcpInfoWire::ConnectionState::Listen
                                                                     : TcpInfoWire::ConnectionState::Closed);
        }
        return static_cast<std::int32_t>(TcpStateAt(*view.client.transfer, !view.session.serverSide, now));
    });
    table.add<TcpInfoWire::GetMaximumSegmentSize>([](CommandContext& context, const RemoteId& id) {
        const SessionView view = SessionResults<TcpKind>::view(context, id);
        if (view.client.transfer && view.client.transfer->path.outcome == PathOutcome::Connected) {
            return static_cast<std::int32_t>(view.client.transfer->path.segmentBytes);
        }
        return view.session.serverSide && view.listener ? view.listener->maximumSegmentSize
                                                        : view.client.maximumSegmentSize;
    });
    table.add<TcpInfoWire::GetCongestionAvoidanceAlgorithm>([](CommandContext& context, const RemoteId& id) {
        const SessionView view = SessionResults<TcpKind>::view(context, id);
        const TcpOptions& own = view.session.serverSide && view.listener
                                    ? static_cast<const TcpOptions&>(*view.listener)
                                    : static_cast<const TcpOptions&>(view.client);
        return own.congestionAvoidance;
    });
    RegisterSampledResults<TcpInfoWire::Results, SessionResults<TcpKind>>(table);
    RegisterSampledResults<HttpInfoWire::Results, SessionResults<HttpKind>>(table);
    // What a session was asked and where its connection stands: reading them
    // changes no figure (a schedule due fires at its own moment, read or not).
    table.changeNoFigure<HttpInfoWire::GetRequestType, HttpInfoWire::GetRequestValue, HttpInfoWire::GetMethod,
                         HttpInfoWire::GetRequestStatus, TcpInfoWire::GetConnectionState,
                         TcpInfoWire::GetMaximumSegmentSize, TcpInfoWire::GetCongestionAvoidanceAlgorithm>();
}

} // namespace sim
