// The session information of the single-request HTTP connections
// (communication/commands/HTTPSessionInfo.h, TCPSessionInfo.h): an HTTP
// session information for a client's request or for one client of a server,
// and the TCP view of either, with its counters (sim/http/TcpSessionCounters.h)
// and their history.
//
// An HTTP session information is a child of the client (a client's) or of the
// server (a server's, found by its server-client id among the clients the
// server listed); a TCP session information a child of its HTTP session
// information. Both read the client's current request, so a new request of
// the client shows in them at once.
//
// History: the TCP counters are sampled from the start of the request (or the
// TCP session information's creation, before any), restarting with each new
// request and each change of the interval; the interval and buffer length
// start as the client's or server's TCP history settings. Each closed interval
// is listed once per connection (sim/IntervalHistory.h).
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "communication/Exceptions.h"
#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/SampledResultCommands.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpTraffic.h"
#include "sim/http/TcpSessionCounters.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace SessionErrors = Korbalux::Communication;
namespace HttpInfoWire = wire::HTTP::SessionInfo;
namespace TcpInfoWire = wire::TCP::SessionInfo;
using TcpCounters = wire::TCP::SessionInfo::Counters;

class HttpSessionInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind = "http-session-info";

    HttpSessionInfoObject(RemoteId client, bool serverSide, std::string serverClientId)
        : client(std::move(client)), serverSide(serverSide), serverClientId(std::move(serverClientId))
    {
    }

    // The client whose request the session is.
    RemoteId client;
    bool serverSide;
    std::string serverClientId;
};

class TcpSessionInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind = "tcp-session-info";

    TcpSessionInfoObject(RemoteId session, long long createdNs) : session(std::move(session)), createdNs(createdNs) {}

    RemoteId session;
    long long createdNs;
};

struct TcpSampler {
    SamplingSettings settings;
    bool configured = false;
    // The request the history samples (HttpClientObject::requestsStarted), and
    // the interval change it last restarted for.
    long long request = -1;
    std::uint64_t generation = 0;
    std::uint64_t sampledGeneration = 0;
    IntervalSampler<TcpCounters> history;
};

const TcpOptions kDefaultTcp;

// What a TCP session information reads.
struct TcpView {
    const TcpSessionInfoObject& tcp;
    const HttpSessionInfoObject& session;
    HttpClientObject& client;
    const HttpListener* listener;
};

TcpView ViewOf(CommandContext& context, const RemoteId& id)
{
    auto& objects = context.state.objects();
    const auto& tcp = objects.get<TcpSessionInfoObject>(id);
    const auto& session = objects.get<HttpSessionInfoObject>(tcp.session);
    auto& client = objects.get<HttpClientObject>(session.client);
    FireHttpSchedule(context.state, client);
    const HttpListener* listener = nullptr;
    if (client.transfer && client.transfer->path.listener) {
        listener = objects.find<HttpListener>(*client.transfer->path.listener);
    }
    return {tcp, session, client, listener};
}

TcpEnds EndsOf(const TcpView& view)
{
    return {!view.session.serverSide, &view.client, view.listener ? view.listener : &kDefaultTcp,
            static_cast<long long>(HttpRequestHead(view.client).size())};
}

TcpSampler& SamplerOf(CommandContext& context, const TcpView& view)
{
    TcpSampler& sampler = context.state.samplers().of<TcpSampler>(view.tcp.id());
    if (!sampler.configured) {
        const SessionHistorySettings* history = &view.client;
        if (view.session.serverSide && view.listener) {
            if (const auto* server = dynamic_cast<const HttpServerObject*>(view.listener)) {
                history = server;
            }
        }
        sampler.settings.intervalNs = history->tcpIntervalNs;
        sampler.settings.bufferLength = history->tcpBufferLength;
        sampler.configured = true;
    }
    return sampler;
}

TcpCounters CountersOf(CommandContext& context, const TcpView& view, long long atNs, long long intervalNs)
{
    if (!view.client.transfer) {
        TcpCounters idle;
        idle[TcpInfoWire::CounterId::TimeSnapshotCreated] = atNs;
        idle[TcpInfoWire::CounterId::TimeFirstSnapshotCreated] = view.tcp.createdNs;
        idle[TcpInfoWire::CounterId::TimeSnapshotRequested] = atNs;
        idle[TcpInfoWire::CounterId::ConnectionState] = static_cast<long long>(
            view.session.serverSide ? TcpInfoWire::ConnectionState::Listen : TcpInfoWire::ConnectionState::Closed);
        idle[TcpInfoWire::CounterId::IntervalDuration] = intervalNs;
        return idle;
    }
    return TcpCountersAt(*view.client.transfer, EndsOf(view), context.state.traffic().settings().link, atNs,
                         view.tcp.createdNs, intervalNs);
}

// The Family of sim/SampledResultCommands.h for TCP session information.
struct TcpResults {
    static wire::TCP::SessionInfo::Result counters(CommandContext& context, const RemoteId& id)
    {
        const TcpView view = ViewOf(context, id);
        const long long now = context.state.clock().nowNs();
        return {now, CountersOf(context, view, now, SamplerOf(context, view).settings.intervalNs)};
    }

    static wire::TCP::SessionInfo::History history(CommandContext& context, const RemoteId& id)
    {
        const TcpView view = ViewOf(context, id);
        TcpSampler& sampler = SamplerOf(context, view);
        const long long now = context.state.clock().nowNs();
        const long long interval = sampler.settings.intervalNs;
        const long long request = view.client.transfer ? view.client.requestsStarted : 0;
        if (!sampler.history.started() || sampler.request != request ||
            sampler.sampledGeneration != sampler.generation) {
            // From the request's start, so a read after it still covers it.
            const long long origin = view.client.transfer ? std::min(view.client.transfer->startNs, now) : now;
            sampler.request = request;
            sampler.sampledGeneration = sampler.generation;
            sampler.history.startAt(origin, CountersOf(context, view, origin, interval));
        }
        return SampleHistory<TcpCounters>(
            sampler.history.boundaries, sampler.history.originNs, now, interval, sampler.settings.bufferLength,
            [&](long long atNs) { return CountersOf(context, view, atNs, interval); }, TcpCountersBetween,
            [interval](const TcpCounters& totals, long long atNs) {
                TcpCounters sample = totals;
                sample[TcpInfoWire::CounterId::TimeSnapshotCreated] = atNs;
                sample[TcpInfoWire::CounterId::IntervalDuration] = interval;
                return sample;
            },
            sampler.history.listedThroughFor(context.connection.id()));
    }

    static SamplingSettings& settings(CommandContext& context, const RemoteId& id)
    {
        return SamplerOf(context, ViewOf(context, id)).settings;
    }

    static void setInterval(CommandContext& context, const RemoteId& id, long long ns)
    {
        TcpSampler& sampler = SamplerOf(context, ViewOf(context, id));
        sampler.settings.setIntervalNs(ns);
        ++sampler.generation;
    }
};

// The client of server `serverId` that the server lists under `serverClientId`.
RemoteId ServerSessionClient(CommandContext& context, const RemoteId& serverId, const std::string& serverClientId)
{
    auto& server = context.state.objects().get<HttpServerObject>(serverId);
    CatchUpHttpClients(context.state);
    for (HttpClientObject* client : context.state.objects().all<HttpClientObject>()) {
        if (client->transfer && client->transfer->path.listener == server.id() &&
            HttpServerId(context.state) + "/" + HttpClientId(context.state, *client) == serverClientId) {
            return client->id();
        }
    }
    throw SessionErrors::InvalidConfig(serverClientId);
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
            .createChild<HttpSessionInfoObject>(client, context.connection.id(), client.id(), false, std::string())
            .id();
    });
    table.add<HttpInfoWire::CreateServerInfoForClient>(
        [](CommandContext& context, const RemoteId& serverId, const std::string& serverClientId) {
            const RemoteId client = ServerSessionClient(context, serverId, serverClientId);
            auto& server = context.state.objects().get<HttpServerObject>(serverId);
            return context.state.objects()
                .createChild<HttpSessionInfoObject>(server, context.connection.id(), client, true, serverClientId)
                .id();
        });
    const auto clientOf = [](CommandContext& context, const RemoteId& id) -> HttpClientObject& {
        const auto& session = context.state.objects().get<HttpSessionInfoObject>(id);
        HttpClientObject& client = context.state.objects().get<HttpClientObject>(session.client);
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
        const TcpView view = ViewOf(context, id);
        const long long now = context.state.clock().nowNs();
        if (!view.client.transfer) {
            return static_cast<std::int32_t>(view.session.serverSide ? TcpInfoWire::ConnectionState::Listen
                                                                     : TcpInfoWire::ConnectionState::Closed);
        }
        return static_cast<std::int32_t>(TcpStateAt(*view.client.transfer, !view.session.serverSide, now));
    });
    table.add<TcpInfoWire::GetMaximumSegmentSize>([](CommandContext& context, const RemoteId& id) {
        const TcpView view = ViewOf(context, id);
        if (view.client.transfer && view.client.transfer->path.outcome == PathOutcome::Connected) {
            return static_cast<std::int32_t>(view.client.transfer->path.segmentBytes);
        }
        return view.session.serverSide && view.listener ? view.listener->maximumSegmentSize
                                                        : view.client.maximumSegmentSize;
    });
    table.add<TcpInfoWire::GetCongestionAvoidanceAlgorithm>([](CommandContext& context, const RemoteId& id) {
        const TcpView view = ViewOf(context, id);
        const TcpOptions& own = view.session.serverSide && view.listener
                                    ? static_cast<const TcpOptions&>(*view.listener)
                                    : static_cast<const TcpOptions&>(view.client);
        return own.congestionAvoidance;
    });
    RegisterSampledResults<TcpInfoWire::Results, TcpResults>(table);
}

} // namespace sim
