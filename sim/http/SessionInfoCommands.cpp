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
// History: the TCP counters are sampled from the start of the request (or the
// TCP session information's creation, before any), the first interval holding
// what happened at that very moment, restarting with each new
// request and each change of the interval; the interval and buffer length
// start as the client's or server's TCP history settings. Each closed interval
// is listed once per connection (sim/IntervalHistory.h).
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

SessionView ViewOfSession(CommandContext& context, const RemoteId& id, long long createdNs,
                          const HttpSessionInfoObject& session)
{
    HttpClientObject& client = ClientOfSession(context.state, session);
    FireHttpSchedule(context.state, client);
    const HttpListener* listener = nullptr;
    if (client.transfer && client.transfer->path.listener) {
        listener = context.state.objects().find<HttpListener>(*client.transfer->path.listener);
    }
    return {id, createdNs, session, client, listener};
}

// The counters of a TCP session information (communication/commands/TCPSessionInfo.h).
struct TcpKind {
    using Area = TcpInfoWire::Results;
    using Counters = TcpInfoWire::Counters;
    using Id = TcpInfoWire::CounterId;

    static SessionView view(CommandContext& context, const RemoteId& id)
    {
        const auto& tcp = context.state.objects().get<TcpSessionInfoObject>(id);
        return ViewOfSession(context, id, tcp.createdNs,
                             context.state.objects().get<HttpSessionInfoObject>(tcp.session));
    }
    static long long intervalOf(const SessionHistorySettings& settings) { return settings.tcpIntervalNs; }
    static long long lengthOf(const SessionHistorySettings& settings) { return settings.tcpBufferLength; }

    static Counters at(CommandContext& context, const SessionView& view, long long atNs, long long intervalNs)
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
        return TcpCountersAt(*view.client.transfer, ends, context.state.traffic().settings().link, atNs, view.createdNs,
                             intervalNs);
    }
    static Counters between(const Counters& later, const Counters& earlier)
    {
        return TcpCountersBetween(later, earlier);
    }
};

// The counters of an HTTP session information (communication/commands/HTTPSessionInfo.h).
struct HttpKind {
    using Area = HttpInfoWire::Results;
    using Counters = HttpInfoWire::Counters;
    using Id = HttpInfoWire::CounterId;

    static SessionView view(CommandContext& context, const RemoteId& id)
    {
        const auto& session = context.state.objects().get<HttpSessionInfoObject>(id);
        return ViewOfSession(context, id, session.createdNs, session);
    }
    static long long intervalOf(const SessionHistorySettings& settings) { return settings.httpIntervalNs; }
    static long long lengthOf(const SessionHistorySettings& settings) { return settings.httpBufferLength; }

    static Counters at(CommandContext& context, const SessionView& view, long long atNs, long long intervalNs)
    {
        HttpSessionTotals totals;
        if (view.client.transfer) {
            totals = HttpSessionTotalsAt(*view.client.transfer, !view.session.serverSide,
                                         static_cast<long long>(view.client.requestHead.size()),
                                         context.state.traffic().settings().link, view.client.latencyEnabled, atNs);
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
    static Counters between(const Counters& later, const Counters& earlier)
    {
        static constexpr Id kCounts[] = {Id::RxHeaderBytes, Id::RxPayloadBytes, Id::TxHeaderBytes, Id::TxPayloadBytes,
                                         Id::LatencySamples};
        Counters difference = later;
        for (const Id id : kCounts) {
            const long long* before = earlier.find(id);
            if (long long* value = difference.find(id); value != nullptr && before != nullptr) {
                *value -= *before;
            }
        }
        return difference;
    }
};

template <typename Kind>
struct SessionSampler {
    SamplingSettings settings;
    bool configured = false;
    // The request the history samples (HttpClientObject::requestsStarted), and
    // the interval change it last restarted for.
    long long request = -1;
    std::uint64_t generation = 0;
    std::uint64_t sampledGeneration = 0;
    IntervalSampler<typename Kind::Counters> history;
};

// The Family of sim/SampledResultCommands.h for either kind of session information.
template <typename Kind>
struct SessionResults {
    using Counters = typename Kind::Counters;
    using Sampler = SessionSampler<Kind>;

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
        const SessionView view = Kind::view(context, id);
        const long long now = context.state.clock().nowNs();
        return {now, Kind::at(context, view, now, samplerOf(context, view).settings.intervalNs)};
    }

    static Korbalux::Communication::CounterHistory<Counters> history(CommandContext& context, const RemoteId& id)
    {
        const SessionView view = Kind::view(context, id);
        Sampler& sampler = samplerOf(context, view);
        const long long now = context.state.clock().nowNs();
        const long long interval = sampler.settings.intervalNs;
        const long long request = view.client.transfer ? view.client.requestsStarted : 0;
        if (!sampler.history.started() || sampler.request != request ||
            sampler.sampledGeneration != sampler.generation) {
            // From the request's start, so a read after it still covers it;
            // the first interval holds what the request did at its very start
            // (its SYN, on a link without latency its request too), so it
            // starts from the totals just before it.
            const long long origin = view.client.transfer ? std::min(view.client.transfer->startNs, now) : now;
            sampler.request = request;
            sampler.sampledGeneration = sampler.generation;
            sampler.history.startAt(origin, Kind::at(context, view, origin - 1, interval));
        }
        return SampleHistory<Counters>(
            sampler.history.boundaries, sampler.history.originNs, now, interval, sampler.settings.bufferLength,
            [&](long long atNs) { return Kind::at(context, view, atNs, interval); }, Kind::between,
            [interval](const Counters& totals, long long atNs) {
                Counters sample = totals;
                sample[Kind::Id::TimeSnapshotCreated] = atNs;
                sample[Kind::Id::IntervalDuration] = interval;
                return sample;
            },
            sampler.history.listedThroughFor(context.connection.id()));
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& id)
    {
        return samplerOf(context, Kind::view(context, id)).settings;
    }

    static void setInterval(CommandContext& context, const RemoteId& id, long long ns)
    {
        Sampler& sampler = samplerOf(context, Kind::view(context, id));
        sampler.settings.setIntervalNs(ns);
        ++sampler.generation;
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
        const SessionView view = TcpKind::view(context, id);
        const long long now = context.state.clock().nowNs();
        if (!view.client.transfer) {
            return static_cast<std::int32_t>(view.session.serverSide ? TcpInfoWire::ConnectionState::Listen
                                                                     : TcpInfoWire::ConnectionState::Closed);
        }
        return static_cast<std::int32_t>(TcpStateAt(*view.client.transfer, !view.session.serverSide, now));
    });
    table.add<TcpInfoWire::GetMaximumSegmentSize>([](CommandContext& context, const RemoteId& id) {
        const SessionView view = TcpKind::view(context, id);
        if (view.client.transfer && view.client.transfer->path.outcome == PathOutcome::Connected) {
            return static_cast<std::int32_t>(view.client.transfer->path.segmentBytes);
        }
        return view.session.serverSide && view.listener ? view.listener->maximumSegmentSize
                                                        : view.client.maximumSegmentSize;
    });
    table.add<TcpInfoWire::GetCongestionAvoidanceAlgorithm>([](CommandContext& context, const RemoteId& id) {
        const SessionView view = TcpKind::view(context, id);
        const TcpOptions& own = view.session.serverSide && view.listener
                                    ? static_cast<const TcpOptions&>(*view.listener)
                                    : static_cast<const TcpOptions&>(view.client);
        return own.congestionAvoidance;
    });
    RegisterSampledResults<TcpInfoWire::Results, SessionResults<TcpKind>>(table);
    RegisterSampledResults<HttpInfoWire::Results, SessionResults<HttpKind>>(table);
}

} // namespace sim
