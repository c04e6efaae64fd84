#pragma once

// The HTTP objects of a simulated port: single-request servers and clients,
// multi-session servers and clients (flows). Each is a child of its port and
// goes with it. What a request or a flow did is computed from its plan and the
// clock (sim/tcp/TcpTransfer.h, sim/http/HttpFlow.h); nothing is kept per
// segment or per session.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/http/HttpFlow.h"
#include "sim/http/HttpFlowEnds.h"
#include "sim/objects/Schedulable.h"
#include "sim/tcp/TcpListener.h"
#include "sim/tcp/TcpLocalPorts.h"
#include "sim/tcp/TcpOptions.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

class SimState;
class HttpClientObject;

// Starts the client's request at `nowNs` (as "HTTP.Client.StartRequest" does,
// refusals included) and stops it (sim/http/HttpClientCommands.cpp).
void StartHttpRequest(SimState& state, HttpClientObject& client, long long nowNs);
void StopHttpRequest(SimState& state, HttpClientObject& client, long long nowNs);

// The history sampling a single-request client or server gives its sessions.
struct SessionHistorySettings {
    long long httpIntervalNs = 1'000'000'000LL;
    long long httpBufferLength = 60;
    long long tcpIntervalNs = 1'000'000'000LL;
    long long tcpBufferLength = 60;
};

// The objects derive from the groups of settings they serve (TcpOptions,
// SessionHistorySettings, FlowSettings), so that each setting is a field of
// the object itself, which the settings registration serves as one row.

// What accepts connections on a port's TCP port, 80 until set: a server of
// either kind. A byte stream that reaches it gets the answer of
// sim/http/HttpService.h.
class HttpListener : public TcpListener {
public:
    explicit HttpListener(Korbalux::RPC::RemoteId port) : TcpListener(std::move(port), 80) {}

    std::unique_ptr<TcpService> serve() const override;
};

// A client's request towards a single-request server, as the server keeps it
// (sim/http/HttpServedClients.h): from its start, so that it is listed from
// the moment it reached the server, however late the list is read.
struct ServedRequest {
    // The server-client identifier as the request left.
    std::string id;
    // When its connection reaches the server, the handshake done.
    long long connectedNs = 0;
    // Among those that reach the server at one moment, the order the clients were made.
    std::uint64_t clientSerial = 0;
    Korbalux::RPC::RemoteId client;
    // Which of the client's requests it is (HttpClientObject::requestsStarted).
    long long request = 0;
    // The request went (the client's next one took its place, or the client
    // went) once it had connected: it stays listed whatever the client does.
    bool kept = false;
    // Once the client went: the client as it was then, whose last request
    // the server's view of it goes on reading.
    std::shared_ptr<HttpClientObject> gone;
};

class HttpServerObject : public HttpListener, public SessionHistorySettings {
public:
    static constexpr std::string_view kKind = "http-server";
    using HttpListener::HttpListener;

    bool storeSessions = true;
    // The requests that reached it or are on their way, in the order they
    // reach it; one kept request per server-client identifier.
    std::vector<ServedRequest> requests;
};

// A flow that talked to a multi-session server, as the server keeps it.
struct ServedFlow {
    std::shared_ptr<const HttpFlow> flow;
    // Counts the flows that reached the server, from 0: a total keeps to
    // those that had reached it as it began.
    std::uint64_t serial = 0;
    // sim/http/HttpMultiTotals.cpp's: whether it counted the flow once
    // nothing could change what it counts any more, and whether it read what
    // the flow counted there far ahead since; that count, and the earliest
    // moment found to count the same, from which on it holds.
    bool countedUnchanging = false;
    bool settledRead = false;
    std::optional<FlowCounters> settled;
    std::optional<long long> settledFromNs;
};

// The flows a multi-session server let go of once they went (their clients
// removed or started anew) and nothing could change what they counted there
// any more (sim/http/HttpMultiTotals.h): what they counted, added up, which
// every total from `fromNs` on counts as it is.
struct FoldedFlows {
    FlowTotals totals;
    long long fromNs = 0;
    long long count = 0;
    // Rises with each folding: a total added up over several runs begins
    // again where flows were folded meanwhile.
    std::uint64_t foldings = 0;
};

class HttpMultiServerObject : public HttpListener {
public:
    static constexpr std::string_view kKind = "http-multi-server";
    using HttpListener::HttpListener;

    // Whether it was running at `atNs` (ns): from each start on, until its
    // next stop.
    bool runningAt(long long atNs) const
    {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), atNs,
                                            [](long long at, const auto& change) { return at < change.first; });
        return after != runs_.begin() && std::prev(after)->second;
    }
    // Notes a start or a stop at `atNs`, a moment that never goes back
    // (`running` is the listener's).
    void noteRunning(bool runs, long long atNs) { runs_.emplace_back(atNs, runs); }

    long long samplingIntervalNs = 1'000'000'000LL;
    long long samplingBufferLength = 60;
    // When it was made (ns): its history is sampled from then on.
    long long createdNs = 0;
    // Every flow that talked to it, in the order they started, also once its
    // client went or started another one: what a flow carried stays in the
    // server's counters, as one of these or among the folded ones.
    std::vector<ServedFlow> flows;
    std::uint64_t flowsServed = 0;
    FoldedFlows folded;

private:
    // The moments at which it started or stopped, in order.
    std::vector<std::pair<long long, bool>> runs_;
};

// The request as the client asked for it.
enum class RequestKind { Size, Duration };

// Its local TCP port comes from its host's (sim/tcp/TcpLocalPorts.h).
class HttpClientObject : public SimObject,
                         public Schedulable,
                         public TcpOptions,
                         public SessionHistorySettings,
                         public TcpLocalPort {
public:
    static constexpr std::string_view kKind = "http-client";

    HttpClientObject(SimState& state, Korbalux::RPC::RemoteId port, std::int32_t localPort)
        : TcpLocalPort{localPort}, port(std::move(port)), state_(state)
    {
    }

    // A schedule group starts the request as RequestStart does; prepare
    // changes nothing.
    void prepare() override {}
    void start(long long nowNs) override { StartHttpRequest(state_, *this, nowNs); }
    void stop() override;

    Korbalux::RPC::RemoteId port;
    // 1 direct, 2 scheduled.
    std::int32_t startType = 1;
    RequestKind kind = RequestKind::Size;
    long long requestValue = 0;
    long long rateLimit = 0;
    std::string page = "/";
    std::string method = "GET";
    std::string remoteAddress;
    std::int32_t remotePort = 80;
    bool captureEnabled = false;
    bool latencyEnabled = false;
    std::int32_t typeOfService = 0;
    std::int32_t flowLabel = 0;
    // Set when the client runs on a Hubstead device (`port` is then the
    // device): its connections leave from this address, not from a port.
    std::string deviceAddress;

    // The current request, once started; none before.
    std::optional<TcpTransfer> transfer;
    // Its head as it travels (request line, Host, blank line: the payload of
    // the connection's first client segment), taken as it started: settings
    // changed after it ended do not change what it carried.
    std::string requestHead;
    // Why the last start failed when its schedule fired (the request is then
    // in error without a transfer).
    std::exception_ptr startFailure;
    // Requests started so far: each draws its own losses.
    long long requestsStarted = 0;

private:
    SimState& state_;
};

class HttpMultiClientObject : public SimObject, public TcpOptions, public FlowSettings {
public:
    static constexpr std::string_view kKind = "http-multi-client";

    explicit HttpMultiClientObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;
    std::int32_t localPortMin = 49152;
    std::int32_t localPortMax = 65535;
    std::int32_t typeOfService = 0;
    std::int32_t flowLabel = 0;
    long long samplingIntervalNs = 1'000'000'000LL;
    long long samplingBufferLength = 60;

    // The latest flow, once started; the servers it talked to share it
    // (HttpMultiServerObject::flows).
    std::shared_ptr<HttpFlow> flow;
};

} // namespace sim
