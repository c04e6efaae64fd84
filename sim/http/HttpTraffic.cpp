/*
 * Builds the identifiers and heads of HTTP requests and keeps the servers' client lists and
 * connections in step with the clock. CatchUpHttpClients settles the lines, then lists each client
 * whose transfer has a session by now. ListenerStopped runs that first, then resets the single
 * requests, turns the flows towards a refusal and finally reports that the sharers changed.
 * PlanFlow turns a multi-client's settings into a connection plan.
 */
#include "sim/http/HttpTraffic.h"

#include <algorithm>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpSettings.h"
#include "sim/tcp/TcpPath.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

std::string HttpServerId(const SimState& state) { return state.identity().machineId; }

std::string HttpClientId(SimState& state, const HttpClientObject& client)
{
    // A device address set on the client wins; the port's local address is looked up only when it
    // is empty.
    const std::string address = client.deviceAddress.empty()
                                    ? LocalAddressOf(state, state.objects().get<PortObject>(client.port))
                                    : client.deviceAddress;
    return address + ":" + std::to_string(client.localPort);
}

std::string HttpHost(const std::string& address, std::int32_t port)
{
    // Text that both parsers accept counts as IPv4 and gets no brackets.
    const bool ipv6 = Korbalux::IPv6Address::IsValidAddress(address) && !Korbalux::IPv4Address::IsValidAddress(address);
    return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string HttpRequestHead(const std::string& method, const std::string& page, const std::string& address,
                            std::int32_t port)
{
    return method + " " + page + " HTTP/1.1\r\nHost: " + HttpHost(address, port) + "\r\n\r\n";
}

std::string HttpRequestHead(const HttpFlow& flow)
{
    const FlowSettings& settings = flow.settings();
    return HttpRequestHead(settings.method, "/", settings.remoteAddress, settings.remotePort);
}

std::string HttpAnswerHead(std::optional<long long> contentLength)
{
    // The test is for presence, not value: a length of 0 still yields "Content-Length: 0".
    return contentLength ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(*contentLength) + "\r\n\r\n"
                         : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
}

std::string HttpAnswerHead(const HttpFlow& flow)
{
    const long long sessionSize = flow.settings().sessionSize;
    // A session size of 0 or less means no known length, which selects the "Connection: close"
    // head.
    return HttpAnswerHead(sessionSize > 0 ? std::optional<long long>(sessionSize) : std::nullopt);
}

// The comparison is exact, so a lower-case "get" neither downloads nor has a body.
bool DownloadsBody(const std::string& method) { return method == "GET"; }

bool HasBody(const std::string& method) { return method == "GET" || method == "PUT" || method == "POST"; }

void FireHttpSchedule(SimState& state, HttpClientObject&) { CatchUpHttpLines(state); }

void CatchUpHttpClients(SimState& state)
{
    SettleHttpLines(state);
    const long long nowNs = state.clock().nowNs();
    for (HttpClientObject* client : state.objects().all<HttpClientObject>()) {
        // The session test must come before the listener is dereferenced below, since a refused
        // plan can have none. A client already listed is skipped.
        if (client->listed || !client->transfer || !client->transfer->hasSessionAt(nowNs)) {
            continue;
        }
        auto* server = state.objects().find<HttpServerObject>(*client->transfer->path.listener);
        if (server != nullptr) {
            const std::string id = HttpServerId(state) + "/" + HttpClientId(state, *client);
            if (std::find(server->clients.begin(), server->clients.end(), id) == server->clients.end()) {
                server->clients.push_back(id);
            }
        }
        // Set even when no server object was found, so the client is not looked up again while the
        // flag stands.
        client->listed = true;
    }
}

void ListenerStopped(SimState& state, const HttpListener& listener, long long nowNs)
{
    // Must precede the resets, so that clients connected by now are listed from their transfers as
    // they stood.
    CatchUpHttpClients(state);
    for (HttpClientObject* client : state.objects().all<HttpClientObject>()) {
        TcpTransfer* transfer = client->transfer ? &*client->transfer : nullptr;
        if (transfer == nullptr || transfer->path.listener != listener.id()) {
            continue;
        }
        const TransferState now = transfer->stateAt(nowNs);
        // A transfer in another state keeps its outcome; only one still connecting or running is
        // cut at nowNs.
        if (now == TransferState::Running || now == TransferState::Connecting) {
            transfer->resetNs = nowNs;
        }
    }
    for (HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
        if (client->flow && client->flow->listener() == listener.id()) {
            // Works on a copy of the flow's plan and hands it over through rebase. The failure
            // comes after one round trip: a one-way time of 3 ms gives 6 ms.
            TcpPathPlan refused = client->flow->plan();
            refused.outcome = PathOutcome::Refused;
            refused.listener.reset();
            refused.resolveNs = 0;
            refused.failAfterNs = 2 * refused.oneWayNs;
            client->flow->rebase(nowNs, refused);
        }
    }
    // What the connections it served leave goes to the others from now on.
    HttpSharersChanged(state, nowNs);
}

TcpPathPlan PlanFlow(SimState& state, const HttpMultiClientObject& client, long long startNs)
{
    ConnectionRequest request;
    request.clientPort = &state.objects().get<PortObject>(client.port);
    request.address = client.remoteAddress;
    request.remotePort = client.remotePort;
    request.clientTcp = &client;
    request.rateLimit = client.sessionRateLimit;
    request.download = DownloadsBody(client.method);
    request.startNs = startNs;
    request.key = traffic::KeyOf(client.id());
    // With the default settings, 4 attempts starting from 1 s, this is 1 + 2 + 4 + 8 = 15 s.
    request.connectTimeoutNs = state.settings<HttpSettings>().connectTimeoutNs();
    return PlanConnection(state, request);
}

} // namespace sim
