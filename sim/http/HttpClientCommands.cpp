// The single-request HTTP clients of the ports (communication/commands/HTTPClient.h).
//
// A request starts when asked ("StartRequest"), when its page-request schedule
// fires (start type 2), or when a schedule group starts it; it runs as
// sim/tcp/TcpTransfer.h tells, towards the server sim/tcp/TcpPath.h finds.
// Starting needs a remote address of the port's family (IncompleteConfig,
// InvalidDestination) and a method other than UNDEFINED, a request by size at
// least 512 bytes (InvalidRequestSize, naming that minimum), each refusal
// naming what it refuses or misses; a request that is
// connecting or running cannot be started again (HTTPRestartNotAllowed), nor
// its request, TCP or history settings changed (ConfigAttemptedDuringRun); the
// type of service only changes while the port is stopped. A failed request
// reports its error through "RethrowException": TCPConnectionRefused,
// TCPConnectionTimout, TCPConnectionResetByPeer, or what refused its start.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpServedClients.h"
#include "sim/http/HttpSessionCounters.h"
#include "sim/http/HttpSettingRows.h"
#include "sim/http/HttpSettings.h"
#include "sim/http/HttpTraffic.h"
#include "sim/http/PageRequestSchedules.h"
#include "sim/http/RequestUri.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpLocalPorts.h"
#include "sim/tcp/TcpPath.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace ClientWire = wire::HTTP::Client;
using wire::HTTP::RequestStatus;

constexpr const char* kMethods[] = {"UNDEFINED", "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE"};
// Bytes: the smallest request by size.
constexpr long long kMinimumRequestSize = 512;
// Bytes of body a capture keeps: it travels in one reply, which the library
// reads whole and bounds (64 MiB); this keeps a capture's reply quick for the
// server to build, compress and send, so other clients do not wait behind it.
constexpr long long kCaptureBodyLimitBytes = 16LL << 20;

// The client, its scheduled request started if its schedule fired.
HttpClientObject& Find(CommandContext& context, const RemoteId& id)
{
    HttpClientObject& client = context.state.objects().get<HttpClientObject>(id);
    FireHttpSchedule(context.state, client);
    return client;
}

RequestStatus StatusOf(SimState& state, const HttpClientObject& client)
{
    if (client.startFailure) {
        return RequestStatus::Error;
    }
    if (!client.transfer) {
        return client.startType == static_cast<std::int32_t>(wire::HTTP::RequestStartType::Scheduled)
                   ? RequestStatus::Scheduled
                   : RequestStatus::Configuration;
    }
    switch (client.transfer->stateAt(state.clock().nowNs())) {
    case TransferState::Connecting:
        return RequestStatus::Connecting;
    case TransferState::Running:
        return RequestStatus::Running;
    case TransferState::Finished:
        return RequestStatus::Finished;
    case TransferState::Stopped:
        return RequestStatus::Stopped;
    default:
        return RequestStatus::Error;
    }
}

bool Active(SimState& state, const HttpClientObject& client)
{
    const RequestStatus status = StatusOf(state, client);
    return status == RequestStatus::Connecting || status == RequestStatus::Running;
}

// The guard of the request's own settings: not while it connects or runs.
void RequireIdle(CommandContext& context, const HttpClientObject& client)
{
    FireHttpSchedule(context.state, const_cast<HttpClientObject&>(client));
    if (Active(context.state, client)) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

std::string UriOf(const HttpClientObject& client)
{
    return "http://" + HttpHost(client.remoteAddress, client.remotePort) + client.page;
}

// Appends `bytes` bytes of a body: the simulated servers and clients send
// lines of text, the same whatever the page.
void AppendBody(std::string& out, long long bytes)
{
    static const std::string kLine = "burstmill-sim body: 0123456789 abcdefghijklmnopqrstuvwxyz.....\n";
    out.reserve(out.size() + static_cast<std::size_t>(bytes));
    while (bytes > 0) {
        const long long piece = std::min<long long>(bytes, static_cast<long long>(kLine.size()));
        out.append(kLine, 0, static_cast<std::size_t>(piece));
        bytes -= piece;
    }
}

// What the client sent and received by now, as the capture keeps it: the
// request's head, the body it uploads (PUT, POST), the answer's head, the body
// it downloads (GET), each as far as the client's HTTP counters count it, the
// bodies cut at kCaptureBodyLimitBytes.
std::string CaptureOf(SimState& state, const HttpClientObject& client)
{
    if (!client.captureEnabled || !client.transfer) {
        return "";
    }
    const std::string& requestHead = client.requestHead;
    const HttpSessionTotals seen =
        HttpSessionTotalsAt(*client.transfer, true, static_cast<long long>(requestHead.size()),
                            state.traffic().linkHistory(), false, state.clock().nowNs());
    std::string captured;
    long long bodyRoom = kCaptureBodyLimitBytes;
    const auto body = [&captured, &bodyRoom](long long bytes) {
        const long long kept = std::min(bytes, bodyRoom);
        AppendBody(captured, kept);
        bodyRoom -= kept;
    };
    if (seen.txHeaderBytes > 0) {
        captured += requestHead;
    }
    body(seen.txPayloadBytes);
    if (seen.rxHeaderBytes > 0) {
        captured += HttpAnswerHead(*client.transfer);
    }
    body(seen.rxPayloadBytes);
    return captured;
}

} // namespace

void StartHttpRequest(SimState& state, HttpClientObject& client, long long nowNs)
{
    CatchUpHttpLines(state);
    if (client.transfer) {
        const TransferState now = client.transfer->stateAt(nowNs);
        if (now == TransferState::Connecting || now == TransferState::Running) {
            throw Errors::HTTPRestartNotAllowed();
        }
    }
    if (client.remoteAddress.empty()) {
        throw Refusal<Errors::IncompleteConfig>("RemoteAddress");
    }
    if (client.method == "UNDEFINED") {
        throw Refusal<Errors::IncompleteConfig>("HttpMethod");
    }
    ConnectionRequest request;
    request.clientPort = client.deviceAddress.empty() ? &state.objects().get<PortObject>(client.port) : nullptr;
    request.clientAddress = client.deviceAddress;
    request.address = client.remoteAddress;
    request.remotePort = client.remotePort;
    request.clientTcp = &client;
    request.rateLimit = client.rateLimit;
    request.download = DownloadsBody(client.method);
    request.startNs = nowNs;
    request.key = traffic::Mix(traffic::KeyOf(client.id()) ^ static_cast<std::uint64_t>(client.requestsStarted));
    request.connectTimeoutNs = state.settings<HttpSettings>().connectTimeoutNs();
    TcpTransfer transfer;
    transfer.path = PlanConnection(state, request);
    transfer.startNs = nowNs;
    transfer.download = request.download;
    transfer.hasBody = HasBody(client.method);
    transfer.bySize = client.kind == RequestKind::Size;
    transfer.value = client.requestValue;
    if (transfer.bySize && transfer.path.outcome == PathOutcome::Connected) {
        // The body's last segment takes its own bytes' time on the wire.
        transfer.path.stream.layout =
            WireLayout::Sessions(transfer.path.wireBytes, transfer.path.segmentBytes, transfer.value);
    }
    // The histories of its session take their figures up to the start first.
    state.samplers().restarted(state, client.id(), nowNs, Restart::Counting);
    // What its server may still send of the request before keeps its share.
    LetRequestGo(state, client);
    client.transfer = std::move(transfer);
    client.requestHead = HttpRequestHead(client.method, client.page, client.remoteAddress, client.remotePort);
    client.startFailure = nullptr;
    ++client.requestsStarted;
    NoteServedRequest(state, client);
    // It takes its share of its lines, the others leave it.
    HttpSharersChanged(state, nowNs);
}

void StopHttpRequest(SimState& state, HttpClientObject& client, long long nowNs)
{
    CatchUpHttpLines(state);
    if (client.transfer) {
        const TransferState now = client.transfer->stateAt(nowNs);
        if (now == TransferState::Connecting || now == TransferState::Running) {
            client.transfer->stopNs = nowNs;
        }
    }
    // What it leaves goes to the others.
    HttpSharersChanged(state, nowNs);
}

void HttpClientObject::stop() { StopHttpRequest(state_, *this, state_.clock().nowNs()); }

void RegisterHttpClientCommands(CommandTable& table)
{
    table.add<ClientWire::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        const std::int32_t localPort = context.state.family<TcpLocalPorts>().take(context.state.objects(), port);
        return context.state.objects()
            .createChild<HttpClientObject>(port, context.connection.id(), context.state, portId, localPort)
            .id();
    });
    table.add<ClientWire::Destroy>(
        [](CommandContext& context, const RemoteId& id) { http::DestroyHttpObject<HttpClientObject>(context, id); });
    table.add<ClientWire::CreatePageRequestSchedule>([](CommandContext& context, const RemoteId& id) {
        HttpClientObject& client = Find(context, id);
        return context.state.objects()
            .createChild<PageRequestSchedule>(client, context.connection.id(), context.state, id)
            .id();
    });
    table.addFieldSet<ClientWire::SetRequestStartType, HttpClientObject>(
        &HttpClientObject::startType, [](std::int32_t type) {
            if (type != static_cast<std::int32_t>(wire::HTTP::RequestStartType::Direct) &&
                type != static_cast<std::int32_t>(wire::HTTP::RequestStartType::Scheduled)) {
                throw InvalidSetting("request start type", type, "is neither 1 (direct) nor 2 (scheduled)");
            }
        });
    table.add<ClientWire::StartRequest>([](CommandContext& context, const RemoteId& id) {
        StartHttpRequest(context.state, Find(context, id), context.state.clock().nowNs());
    });
    table.add<ClientWire::StopRequest>([](CommandContext& context, const RemoteId& id) {
        StopHttpRequest(context.state, Find(context, id), context.state.clock().nowNs());
    });
    table.add<ClientWire::GetRequestStatus>([](CommandContext& context, const RemoteId& id) {
        return static_cast<std::int32_t>(StatusOf(context.state, Find(context, id)));
    });
    table.add<ClientWire::IsFinished>([](CommandContext& context, const RemoteId& id) {
        const RequestStatus status = StatusOf(context.state, Find(context, id));
        return status == RequestStatus::Finished || status == RequestStatus::Stopped || status == RequestStatus::Error;
    });
    table.add<ClientWire::HasSession>([](CommandContext& context, const RemoteId& id) {
        const HttpClientObject& client = Find(context, id);
        return client.transfer && client.transfer->hasSessionAt(context.state.clock().nowNs());
    });
    table.add<ClientWire::RethrowException>([](CommandContext& context, const RemoteId& id) {
        const HttpClientObject& client = Find(context, id);
        if (client.startFailure) {
            std::rethrow_exception(client.startFailure);
        }
        if (!client.transfer) {
            return;
        }
        switch (client.transfer->stateAt(context.state.clock().nowNs())) {
        case TransferState::Refused:
            throw Errors::TCPConnectionRefused();
        case TransferState::TimedOut:
            throw Errors::TCPConnectionTimout();
        case TransferState::Reset:
            throw Errors::TCPConnectionResetByPeer();
        default:
            return;
        }
    });
    // A request's state is what the sharing of its lines made of it by now:
    // reading it changes no figure, so no other connection's read waits for it.
    table.changeNoFigure<ClientWire::GetRequestStatus, ClientWire::IsFinished, ClientWire::HasSession,
                         ClientWire::RethrowException>();
    table.add<ClientWire::SetRequestURI>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        HttpClientObject& client = Find(context, id);
        RequireIdle(context, client);
        const RequestUri uri = ParseRequestUri(text);
        client.remoteAddress = uri.address;
        client.remotePort = uri.port;
        client.page = uri.page;
        return std::map<std::int32_t, std::string>{
            {static_cast<std::int32_t>(ClientWire::UriInfoId::Address), uri.address},
            {static_cast<std::int32_t>(ClientWire::UriInfoId::Port), std::to_string(uri.port)},
            {static_cast<std::int32_t>(ClientWire::UriInfoId::Page), uri.page}};
    });
    table.add<ClientWire::GetRequestURI>(
        [](CommandContext& context, const RemoteId& id) { return UriOf(Find(context, id)); });
    table.add<ClientWire::GetClientId>(
        [](CommandContext& context, const RemoteId& id) { return HttpClientId(context.state, Find(context, id)); });
    table.add<ClientWire::GetServerId>([](CommandContext& context, const RemoteId& id) {
        Find(context, id);
        return HttpServerId(context.state);
    });
    table.add<ClientWire::GetServerClientId>([](CommandContext& context, const RemoteId& id) {
        return HttpServerId(context.state) + "/" + HttpClientId(context.state, Find(context, id));
    });
    table.addOn<ClientWire::SetRequestSize, HttpClientObject>(
        [](CommandContext& context, HttpClientObject& client, long long bytes) {
            RequireIdle(context, client);
            if (bytes < kMinimumRequestSize) {
                throw Refusal<Errors::InvalidRequestSize>(kMinimumRequestSize);
            }
            client.kind = RequestKind::Size;
            client.requestValue = bytes;
        });
    table.addOn<ClientWire::SetRequestDuration, HttpClientObject>(
        [](CommandContext& context, HttpClientObject& client, long long durationNs) {
            RequireIdle(context, client);
            RequireAtLeast("request duration", durationNs, 1LL);
            client.kind = RequestKind::Duration;
            client.requestValue = durationNs;
        });
    table.addFieldSet<ClientWire::SetRateLimit, HttpClientObject>(
        &HttpClientObject::rateLimit,
        http::Guarded(RequireIdle, [](long long value) { RequireAtLeast("rate limit", value, 0LL); }));
    table.addFieldSet<ClientWire::SetRequestPage, HttpClientObject>(
        &HttpClientObject::page, http::Guarded(RequireIdle, [](const std::string& page) {
            if (page.empty() || page.front() != '/') {
                throw Refusal<Errors::InvalidRequestURI>(page);
            }
        }));
    table.addField<ClientWire::SetMethod, ClientWire::GetMethod, HttpClientObject>(
        &HttpClientObject::method, http::Guarded(RequireIdle, [](const std::string& method) {
            for (const char* known : kMethods) {
                if (method == known) {
                    return;
                }
            }
            throw Errors::InvalidConfig(method);
        }));
    table.addField<ClientWire::SetRemoteAddress, ClientWire::GetRemoteAddress, HttpClientObject>(
        &HttpClientObject::remoteAddress, http::Guarded(RequireIdle, [](const std::string& address) {
            if (!IsAddressText(address)) {
                throw Refusal<Errors::BadIPAddress>(address);
            }
        }));
    table.addField<ClientWire::SetRemotePort, ClientWire::GetRemotePort, HttpClientObject>(
        &HttpClientObject::remotePort,
        http::Guarded(RequireIdle, [](std::int32_t port) { RequireWithin("remote port", port, 1, 65535); }));
    table.addField<ClientWire::SetLocalPort, ClientWire::GetLocalPort, HttpClientObject>(
        &HttpClientObject::localPort, [](CommandContext& context, const HttpClientObject& client, std::int32_t port) {
            RequireIdle(context, client);
            RequireWithin("local port", port, 1, 65535);
            RequireFreeTcpPort(context.state.objects(), client, port);
        });
    table.addFieldSet<ClientWire::SetCaptureEnabled, HttpClientObject>(&HttpClientObject::captureEnabled);
    table.addFieldSet<ClientWire::SetLatencyEnabled, HttpClientObject>(&HttpClientObject::latencyEnabled);
    table.addFieldSet<ClientWire::SetTypeOfService, HttpClientObject>(
        &HttpClientObject::typeOfService,
        [](CommandContext& context, const HttpClientObject& client, std::int32_t value) {
            if (context.state.objects().get<PortObject>(client.port).running) {
                throw Errors::ConfigAttemptedDuringRun();
            }
            RequireWithin("type of service", value, 0, 255);
        });
    table.addFieldSet<ClientWire::SetFlowLabel, HttpClientObject>(
        &HttpClientObject::flowLabel, [](std::int32_t value) { RequireWithin("flow label", value, 0, 0xFFFFF); });
    table.add<ClientWire::GetCapture>(
        [](CommandContext& context, const RemoteId& id) { return CaptureOf(context.state, Find(context, id)); });
    http::RegisterTcpOptionRows<ClientWire::Tcp, HttpClientObject>(table, RequireIdle);
    http::RegisterSessionHistoryRows<ClientWire::History, HttpClientObject>(table, RequireIdle);
}

} // namespace sim
