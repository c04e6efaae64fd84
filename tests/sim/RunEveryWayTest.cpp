// One scenario run several ways gives the same figures: whether the clock moves
// once or in many uneven steps, whether another connection reads everything
// between the moves or nothing, and however finely the simulator splits its
// long work into turns. Each row of the table sets up traffic of one kind
// (HTTP single requests and flows, streams, echo loops, captures) over a link
// of its own; every way's final reads must answer byte for byte what one
// clock move followed by one read answers: every counter, time stamp, history
// interval and captured frame. Commands a row sends at a moment go out without
// waiting for each other, and their answers are compared too, so that a
// command that overtook an earlier one of its connection shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "communication/commands/Capture.h"
#include "communication/commands/Frame.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/ICMP.h"
#include "communication/commands/IGMP.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/RTCP.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Telnet.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/VLAN.h"
#include "rpc/Serialization.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::every_way {
namespace {

using namespace sim::testing;

constexpr long long kUs = 1'000;
constexpr long long kMs = 1'000'000;
constexpr long long kSecond = 1'000'000'000;

// A request as a row sends it: its command and argument list.
struct Request {
    std::string command;
    RecursiveAttribute arguments;
};

template <typename Cmd, typename... Args>
Request Ask(Args&&... args)
{
    return {WireName<Cmd>(), Arguments(std::forward<Args>(args)...)};
}

// What a row builds on a server: its objects through `client` at the clock's
// start, then requests at later moments, and the reads that tell its figures.
class Scene {
public:
    explicit Scene(const Client& client) : client_(client) {}

    // A port on the default set's traffic interface `interface` (0 to 2) with
    // the given MAC and IPv4 address in a /24.
    RemoteId host(std::size_t interface, const std::string& mac, const std::string& address)
    {
        static const std::vector<RemoteId> interfaces = TrafficInterfaces(client_);
        const RemoteId port =
            Call<RemoteId>(client_, WireName<Wire::Port::Create>(), interfaces.at(interface), std::string("every-way"));
        Call(client_, WireName<Wire::Port::SetMAC>(), port, mac);
        const RemoteId ipv4 = Call<RemoteId>(client_, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
        ipv4_[port] = ipv4;
        Call(client_, WireName<Wire::IPv4::SetIP>(), ipv4, address);
        Call(client_, WireName<Wire::IPv4::SetNetmask>(), ipv4, std::string("255.255.255.0"));
        read({"Port.GetCounters", Arguments(port)});
        return port;
    }
    // The IPv4 protocol of a port `host` made.
    const RemoteId& ipv4(const RemoteId& port) const { return ipv4_.at(port); }

    template <typename R = void, typename... Args>
    R call(const std::string& command, Args&&... args)
    {
        return Call<R>(client_, command, std::forward<Args>(args)...);
    }

    // Read between the moves (by another connection) and at the end.
    void read(Request request) { reads_.push_back(std::move(request)); }
    // Read at the end only: what a connection reads once (a history's
    // intervals are listed once per connection).
    void readAtEnd(Request request) { endReads_.push_back(std::move(request)); }
    // Once nothing is on its way, what one end of this flow sent is what the
    // other received.
    void balanced(const RemoteId& flow) { balanced_.push_back(flow); }
    // At `offsetNs` after the start, these go out one after the other without
    // waiting for their answers; the answers count among the figures.
    void at(long long offsetNs, std::vector<Request> requests) { actions_.push_back({offsetNs, std::move(requests)}); }

    struct Action {
        long long offsetNs;
        std::vector<Request> requests;
    };
    const std::vector<Request>& reads() const { return reads_; }
    const std::vector<Request>& endReads() const { return endReads_; }
    const std::vector<Action>& actions() const { return actions_; }
    const std::vector<RemoteId>& balancedFlows() const { return balanced_; }

private:
    const Client& client_;
    std::map<RemoteId, RemoteId> ipv4_;
    std::vector<Request> reads_;
    std::vector<Request> endReads_;
    std::vector<Action> actions_;
    std::vector<RemoteId> balanced_;
};

// ---------------------------------------------------------------------------
// What rows build

RemoteId MultiServer(Scene& scene, const RemoteId& port)
{
    const RemoteId server = scene.call<RemoteId>(WireName<Wire::HTTP::MultiServer::Create>(), port);
    scene.call(WireName<Wire::HTTP::MultiServer::Start>(), server);
    scene.readAtEnd({"HTTP.MultiServer.GetCumulativeSnapshot", Arguments(server)});
    scene.readAtEnd({"HTTP.MultiServer.GetHistory", Arguments(server)});
    scene.read({"HTTP.MultiServer.GetCumulativeSnapshot", Arguments(server)});
    return server;
}

struct FlowShape {
    std::string method = "GET";
    long long sessionSize = 0;
    long long sessionDurationNs = 0;
    long long sessionRateLimit = 0;
    std::int32_t slots = 1;
    std::int32_t connectionLimit = 0;
    long long totalSize = 0;
    long long totalDurationNs = 0;
    long long initialWaitNs = 0;
};

RemoteId Flow(Scene& scene, const RemoteId& port, const std::string& to, const FlowShape& shape)
{
    using namespace Wire::HTTP::MultiClient;
    const RemoteId flow = scene.call<RemoteId>(WireName<Create>(), port);
    scene.call(WireName<SetRemoteAddress>(), flow, to);
    scene.call(WireName<SetRemotePort>(), flow, 80);
    scene.call(WireName<SetHTTPMethod>(), flow, shape.method);
    scene.call(WireName<SetMaximumConcurrentRequests>(), flow, shape.slots);
    scene.call(WireName<SetMaximumConcurrentConnectionAttempts>(), flow, shape.slots);
    if (shape.sessionSize > 0) {
        scene.call(WireName<SetSessionSize>(), flow, shape.sessionSize);
    }
    if (shape.sessionDurationNs > 0) {
        scene.call(WireName<SetSessionDuration>(), flow, shape.sessionDurationNs);
    }
    if (shape.sessionRateLimit > 0) {
        scene.call(WireName<SetSessionRateLimit>(), flow, shape.sessionRateLimit);
    }
    if (shape.connectionLimit > 0) {
        scene.call(WireName<SetCumulativeConnectionLimit>(), flow, shape.connectionLimit);
    }
    if (shape.totalSize > 0) {
        scene.call(WireName<SetTotalSize>(), flow, shape.totalSize);
    }
    if (shape.totalDurationNs > 0) {
        scene.call(WireName<SetTotalDuration>(), flow, shape.totalDurationNs);
    }
    scene.call(WireName<SetInitialTimeToWait>(), flow, shape.initialWaitNs);
    scene.call(WireName<Start>(), flow);
    scene.read({"HTTP.MultiClient.GetCumulativeSnapshot", Arguments(flow)});
    scene.read({"Sim.Http.Flow", Arguments(flow)});
    scene.readAtEnd({"HTTP.MultiClient.GetCumulativeSnapshot", Arguments(flow)});
    scene.readAtEnd({"HTTP.MultiClient.GetHistory", Arguments(flow)});
    scene.readAtEnd({"Sim.Http.Flow", Arguments(flow)});
    return flow;
}

// Where single requests go, beside the multi-session servers on port 80.
constexpr std::int32_t kSinglePort = 8080;

RemoteId SingleServer(Scene& scene, const RemoteId& port)
{
    const RemoteId server = scene.call<RemoteId>(WireName<Wire::HTTP::Server::Create>(), port);
    scene.call(WireName<Wire::HTTP::Server::SetPort>(), server, kSinglePort);
    scene.call(WireName<Wire::HTTP::Server::Start>(), server);
    scene.read({"Sim.Http.Served", Arguments(server)});
    scene.readAtEnd({"Sim.Http.Served", Arguments(server)});
    return server;
}

struct RequestShape {
    std::string method = "GET";
    long long size = 0;
    long long durationNs = 0;
    long long rateLimit = 0;
};

// A single request, its session's results read through a session information
// made at the start; started by the caller.
RemoteId SingleClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape)
{
    using namespace Wire::HTTP::Client;
    const RemoteId client = scene.call<RemoteId>(WireName<Create>(), port);
    scene.call(WireName<SetRemoteAddress>(), client, to);
    scene.call(WireName<SetRemotePort>(), client, kSinglePort);
    scene.call(WireName<SetMethod>(), client, shape.method);
    if (shape.size > 0) {
        scene.call(WireName<SetRequestSize>(), client, shape.size);
    } else {
        scene.call(WireName<SetRequestDuration>(), client, shape.durationNs);
    }
    if (shape.rateLimit > 0) {
        scene.call(WireName<SetRateLimit>(), client, shape.rateLimit);
    }
    const RemoteId info = scene.call<RemoteId>(WireName<Wire::HTTP::SessionInfo::CreateClientInfo>(), client);
    scene.read({"Sim.Http.Client", Arguments(client)});
    scene.read(Ask<GetRequestStatus>(client));
    scene.readAtEnd({"Sim.Http.Client", Arguments(client)});
    scene.readAtEnd({"HTTP.SessionInfo.GetCumulativeSnapshot", Arguments(info)});
    scene.readAtEnd({"HTTP.SessionInfo.GetCombinedSnapshotHistory", Arguments(info)});
    return client;
}

// A single request whose page-request schedule fires `waitNs` after the start.
RemoteId ScheduledClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape,
                         long long waitNs)
{
    const RemoteId client = SingleClient(scene, port, to, shape);
    const RemoteId schedule = scene.call<RemoteId>(WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), client);
    scene.call(WireName<Wire::HTTP::Client::SetRequestStartType>(), client, 2);
    scene.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, waitNs);
    scene.call(WireName<Wire::Schedule::Start>(), schedule);
    return client;
}

std::vector<unsigned char> FrameTo(const std::string& mac, std::size_t size)
{
    std::vector<unsigned char> bytes(size, 0);
    std::istringstream in(mac);
    for (std::size_t i = 0; i < 6; ++i) {
        int value = 0;
        in >> std::hex >> value;
        in.ignore(1);
        bytes[i] = static_cast<unsigned char>(value);
    }
    bytes[12] = 0x08;
    return bytes;
}

// A stream of `count` frames `gapNs` apart to `mac`, carrying a time stamp and
// a sequence number.
RemoteId TaggedStream(Scene& scene, const RemoteId& port, const std::string& mac, long long count, long long gapNs,
                      std::size_t size)
{
    const RemoteId stream = scene.call<RemoteId>(WireName<Wire::Stream::Create>(), port);
    scene.call(WireName<Wire::Stream::SetNumberOfFrames>(), stream, count);
    scene.call(WireName<Wire::Stream::SetInterFrameGap>(), stream, gapNs);
    const RemoteId frame = scene.call<RemoteId>(WireName<Wire::Frame::Create>(), stream);
    scene.call(WireName<Wire::Frame::SetBytes>(), frame, FrameTo(mac, size));
    scene.call(WireName<Wire::Frame::EnableTag>(), frame, 0, 1);
    scene.call(WireName<Wire::Frame::EnableTag>(), frame, 1, 1);
    scene.read({"Stream.GetCounters", Arguments(stream)});
    scene.readAtEnd({"Stream.GetHistoryCounters", Arguments(stream)});
    return stream;
}

// A capture of everything the port receives, and a basic trigger.
void Watch(Scene& scene, const RemoteId& port, long long framesAtMost)
{
    const RemoteId capture = scene.call<RemoteId>(WireName<Wire::Capture::Add>(), port);
    scene.call(WireName<Wire::Capture::Start>(), capture);
    const RemoteId trigger = scene.call<RemoteId>(WireName<Wire::Trigger::CreateBasic>(), port);
    scene.read({"Capture.GetStatus", Arguments(capture)});
    scene.read({"Trigger.GetCounters", Arguments(trigger)});
    scene.readAtEnd({"Capture.GetStatus", Arguments(capture)});
    scene.readAtEnd({"Capture.GetFrames", Arguments(capture, 0LL, framesAtMost)});
    scene.readAtEnd({"Trigger.GetCounters", Arguments(trigger)});
    scene.readAtEnd({"Trigger.GetHistoryCounters", Arguments(trigger)});
}

} // namespace
} // namespace sim::every_way

namespace sim::every_way {
namespace {

// ---------------------------------------------------------------------------
// The table

struct Row {
    const char* name;
    // How long the row runs, from the clock's start.
    long long runNs;
    LinkImpairment link;
    void (*build)(Scene&);
};

void SixFlowsLimitedByConnections(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    for (int flow = 0; flow < 6; ++flow) {
        Flow(scene, clients, "10.0.0.2",
             {.sessionSize = 20'000 + 5'000LL * flow, .slots = 3 + 2 * flow, .connectionLimit = 100 * (flow + 1)});
    }
}

void SinglesBesideTwoFlows(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 300'000, .slots = 4, .connectionLimit = 40});
    Flow(scene, clients, "10.0.0.2", {.sessionDurationNs = 30 * kMs, .slots = 2, .totalDurationNs = 900 * kMs});
    for (int request = 0; request < 10; ++request) {
        const RequestShape shape{.method = request % 3 == 2 ? "PUT" : "GET", .size = 2'000'000 + 700'000LL * request};
        if (request % 2 == 0) {
            ScheduledClient(scene, clients, "10.0.0.2", shape, 37 * kMs * request);
        } else {
            const RemoteId client = SingleClient(scene, clients, "10.0.0.2", shape);
            scene.at(53 * kMs * request, {Ask<Wire::HTTP::Client::StartRequest>(client)});
        }
    }
}

void LossyLimitedFlows(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2",
         {.method = "PUT", .sessionSize = 30'000, .slots = 5, .totalSize = 2'000'000, .initialWaitNs = 3 * kMs});
    Flow(scene, clients, "10.0.0.2",
         {.sessionDurationNs = 50 * kMs, .sessionRateLimit = 3'000'000, .slots = 3, .totalDurationNs = kSecond});
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 2, .totalSize = 50'000});
    const RemoteId limited = SingleClient(scene, clients, "10.0.0.2", {.size = 3'000'000, .rateLimit = 2'000'000});
    const RemoteId timed = SingleClient(scene, clients, "10.0.0.2", {.durationNs = 400 * kMs});
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(limited)});
    scene.at(211 * kMs, {Ask<Wire::HTTP::Client::StartRequest>(timed)});
}

void ReorderedStreamsIntoACapture(Scene& scene)
{
    const std::string receiverMac = "00:00:5e:00:53:b2";
    const RemoteId receiver = scene.host(0, receiverMac, "10.0.0.2");
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, receiver, 20'000);
    const RemoteId fast = TaggedStream(scene, sender, receiverMac, 9'000, 3 * kUs, 64);
    const RemoteId slow = TaggedStream(scene, sender, receiverMac, 700, 41 * kUs, 1'000);
    scene.at(0, {Ask<Wire::Stream::Start>(fast), Ask<Wire::Stream::Start>(slow)});
}

// Two frames taking turns, half of the packets held back by the link: where a
// delivery slice ends moves none of them.
void AStreamOfTwoFramesHalfReordered(Scene& scene)
{
    const std::string receiverMac = "00:00:5e:00:53:b2";
    const RemoteId receiver = scene.host(0, receiverMac, "10.0.0.2");
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, receiver, 20'000);
    const RemoteId stream = TaggedStream(scene, sender, receiverMac, 20'000, 2 * kUs, 64);
    const RemoteId second = scene.call<RemoteId>(WireName<Wire::Frame::Create>(), stream);
    scene.call(WireName<Wire::Frame::SetBytes>(), second, FrameTo(receiverMac, 128));
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
}

// Flows ended by their total size, each way, on a clean link: both ends count
// what the cut left, once nothing is on its way.
void FlowsCutByTheirTotalSize(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    for (const char* method : {"GET", "PUT"}) {
        scene.balanced(Flow(scene, clients, "10.0.0.2",
                            {.method = method, .sessionSize = 14'600, .slots = 2, .totalSize = 50'000}));
    }
    scene.balanced(Flow(scene, clients, "10.0.0.2", {.sessionSize = 5'000, .slots = 7, .totalSize = 333'333}));
}

// Flows and requests removed while the others run: what each gone one's server
// still sends until it learns of the end keeps its share, no longer.
void FlowsAndRequestsRemovedMidway(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 1'000'000, .slots = 3});
    std::vector<Request> removals;
    for (int flow = 0; flow < 4; ++flow) {
        const RemoteId gone = scene.call<RemoteId>(WireName<Wire::HTTP::MultiClient::Create>(), clients);
        scene.call(WireName<Wire::HTTP::MultiClient::SetRemoteAddress>(), gone, std::string("10.0.0.2"));
        scene.call(WireName<Wire::HTTP::MultiClient::SetRemotePort>(), gone, 80);
        scene.call(WireName<Wire::HTTP::MultiClient::SetSessionSize>(), gone, 400'000LL);
        scene.call(WireName<Wire::HTTP::MultiClient::Start>(), gone);
        removals.push_back(Ask<Wire::HTTP::MultiClient::Destroy>(gone));
    }
    for (int request = 0; request < 3; ++request) {
        const RemoteId gone = SingleClient(scene, clients, "10.0.0.2", {.size = 500'000'000});
        scene.call(WireName<Wire::HTTP::Client::StartRequest>(), gone);
        removals.push_back(Ask<Wire::HTTP::Client::Destroy>(gone));
    }
    const RemoteId kept = SingleClient(scene, clients, "10.0.0.2", {.size = 800'000'000});
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(kept)});
    scene.at(301 * kMs, removals);
}

// Lossy flows limited by their connections, ending about a second apart, one
// of them removed midway: the server's figures at every moment.
void LossyFlowsEndingOneAfterAnother(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    RemoteId removed;
    for (int flow = 0; flow < 12; ++flow) {
        const RemoteId id =
            Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 8, .connectionLimit = 400 + 350 * flow});
        if (flow == 5) {
            removed = id;
        }
    }
    scene.at(1'400 * kMs, {Ask<Wire::HTTP::MultiClient::Destroy>(removed)});
}

void AnEchoLoopIntoACapture(Scene& scene)
{
    const RemoteId pinged = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId pinger = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, pinged, 20'000);
    Watch(scene, pinger, 20'000);
    using Echo = Wire::ICMPv4::EchoCommands;
    const RemoteId session = scene.call<RemoteId>(WireName<Echo::Create>(), pinger, 7);
    scene.call(WireName<Echo::SetDestination>(), session, std::string("10.0.0.2"));
    scene.call(WireName<Echo::SetLoopInterval>(), session, 97 * kUs);
    scene.call(WireName<Echo::SetLoopCount>(), session, 4'000LL);
    scene.read(Ask<Echo::GetSnapshot>(session));
    scene.readAtEnd(Ask<Echo::GetSnapshot>(session));
    scene.at(5 * kMs, {Ask<Echo::Start>(session)});
}

// Flows whose slots begin in waves, a round trip apart and then in growing
// groups, each wave sharing the line anew, with single requests coming and
// going among them and losses on every body.
void ManySlotsInWavesOverALossyLink(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 20'000});
    Flow(scene, clients, "10.0.0.2",
         {.method = "PUT", .sessionSize = 100'000, .slots = 2'000, .connectionLimit = 30'000});
    Flow(scene, clients, "10.0.0.2", {.sessionDurationNs = 20 * kMs, .slots = 50, .totalDurationNs = 700 * kMs});
    for (int request = 0; request < 6; ++request) {
        ScheduledClient(scene, clients, "10.0.0.2", {.size = 5'000'000}, 61 * kMs * request);
    }
}

// Many single requests come and go while nothing HTTP is asked; then a client
// is removed and another command takes its local port at once, sent without
// waiting: the removal must have taken effect first.
void ARemovedClientsPortTakenAtOnce(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    for (int request = 0; request < 40; ++request) {
        ScheduledClient(scene, clients, "10.0.0.2", {.size = 100'000}, 11 * kMs * request);
    }
    const RemoteId removed = SingleClient(scene, clients, "10.0.0.2", {.size = 1'000});
    const auto port = scene.call<std::int32_t>(WireName<Wire::HTTP::Client::GetLocalPort>(), removed);
    const RemoteId telnet = scene.call<RemoteId>(WireName<Wire::Telnet::Client::Create>(), clients);
    scene.at(900 * kMs,
             {Ask<Wire::HTTP::Client::Destroy>(removed), Ask<Wire::Telnet::Client::SetLocalPort>(telnet, port),
              Ask<Wire::Telnet::Client::GetLocalPort>(telnet)});
}

// Echo loops whose responders change while nothing of ICMP is asked: one takes
// another address, the port of the other goes. Each request is answered as
// its own moment found them.
void EchoLoopsWhoseRespondersChange(Scene& scene)
{
    const RemoteId moved = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId gone = scene.host(0, "00:00:5e:00:53:b3", "10.0.0.3");
    const RemoteId pinger = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    using Echo = Wire::ICMPv4::EchoCommands;
    scene.read(Ask<Echo::GetSnapshot>(scene.call<RemoteId>(WireName<Echo::Create>(), moved, 9)));
    for (const char* to : {"10.0.0.2", "10.0.0.3"}) {
        const RemoteId session = scene.call<RemoteId>(WireName<Echo::Create>(), pinger, 7);
        scene.call(WireName<Echo::SetDestination>(), session, std::string(to));
        scene.call(WireName<Echo::SetLoopInterval>(), session, 100 * kMs);
        scene.call(WireName<Echo::SetLoopCount>(), session, 10LL);
        scene.call(WireName<Echo::Start>(), session);
        scene.read(Ask<Echo::GetSnapshot>(session));
    }
    scene.at(450 * kMs, {Ask<Wire::IPv4::SetIP>(scene.ipv4(moved), std::string("10.0.0.22"))});
    scene.at(650 * kMs, {Ask<Wire::Port::Destroy>(gone)});
}

// Join schedules that fire while nothing of IGMP is asked: one is stopped
// afterwards, the listener of the other's report leaves the sender's segment.
// Each acted as its firing found them.
void MembershipSchedulesOvertaken(Scene& scene)
{
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId listener = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    using Igmp = Wire::IGMP::Membership;
    // An IGMPv2 membership, its counters read.
    const auto member = [&scene](const RemoteId& igmp, const std::string& group) {
        const RemoteId session = scene.call<RemoteId>(WireName<Igmp::CreateSession>(), igmp, 2, group);
        scene.read(Ask<Igmp::SessionSnapshot>(scene.call<RemoteId>(WireName<Igmp::SessionInfoCreate>(), session)));
        return session;
    };
    const RemoteId senders = scene.call<RemoteId>(WireName<Igmp::Create>(), scene.ipv4(sender));
    const RemoteId listeners = scene.call<RemoteId>(WireName<Igmp::Create>(), scene.ipv4(listener));
    scene.call(WireName<Igmp::Join>(), member(listeners, "239.2.2.2"));
    std::vector<RemoteId> schedules;
    for (const auto& [group, waitNs] : {std::pair{"239.1.1.1", 100 * kMs}, std::pair{"239.2.2.2", 200 * kMs}}) {
        schedules.push_back(scene.call<RemoteId>(WireName<Igmp::CreateJoinSchedule>(), member(senders, group)));
        scene.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedules.back(), waitNs);
        scene.call(WireName<Wire::Schedule::Start>(), schedules.back());
    }
    scene.at(300 * kMs, {Ask<Wire::Schedule::Stop>(schedules[0]), Ask<Wire::VLAN::AddVLANTag>(listener)});
}

// RTCP reports every 5 s to an endpoint whose port takes another address
// between two of them while nothing of RTP is asked.
void RtcpReportsToAnEndpointThatMoves(Scene& scene)
{
    const RemoteId reporter = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId hearer = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    using namespace Wire::RTCP;
    const RemoteId to = scene.call<RemoteId>(WireName<Create>(), hearer);
    scene.call(WireName<SetLocalPort>(), to, 5005);
    const RemoteId from = scene.call<RemoteId>(WireName<Create>(), reporter);
    scene.call(WireName<SetRemoteIP>(), from, std::string("10.0.0.2"));
    scene.call(WireName<SetRemotePort>(), from, 5005);
    scene.call(WireName<StartOutbound>(), from);
    scene.read(Ask<GetOutboundResult>(from));
    scene.read(Ask<GetInboundResults>(to));
    scene.at(7 * kSecond, {Ask<Wire::IPv4::SetIP>(scene.ipv4(hearer), std::string("10.0.0.22"))});
}

LinkImpairment Link(long long latencyNs, long long jitterNs = 0, int lossPpm = 0, int reorderPpm = 0)
{
    return LinkImpairment{latencyNs, jitterNs, lossPpm, reorderPpm};
}

const Row kRows[] = {
    {"SixGetFlowsLimitedByConnectionsOnOneLine", 2 * kSecond, Link(0), SixFlowsLimitedByConnections},
    {"TenSingleRequestsBesideTwoFlows", 2 * kSecond, Link(200 * kUs), SinglesBesideTwoFlows},
    {"LossyFlowsLimitedBySizeAndDurationBesideALimitedRequest", 1500 * kMs, Link(kMs, 0, 20'000), LossyLimitedFlows},
    {"ReorderedJitteredStreamsIntoACapture", 40 * kMs, Link(5 * kUs, 2 * kUs, 10'000, 300'000),
     ReorderedStreamsIntoACapture},
    {"AStreamOfTwoFramesHalfReordered", 50 * kMs, Link(2 * kUs, 0, 0, 500'000), AStreamOfTwoFramesHalfReordered},
    {"FlowsCutByTheirTotalSizeBalance", 2 * kSecond, Link(kMs), FlowsCutByTheirTotalSize},
    {"FlowsAndRequestsRemovedMidway", 2 * kSecond, Link(3 * kMs), FlowsAndRequestsRemovedMidway},
    {"LossyFlowsEndingOneAfterAnother", 4 * kSecond, Link(kMs, 0, 50'000), LossyFlowsEndingOneAfterAnother},
    {"AnEchoLoopIntoACapture", 500 * kMs, Link(30 * kUs, 5 * kUs, 5'000), AnEchoLoopIntoACapture},
    {"ManySlotsInWavesOverALossyLink", kSecond, Link(20 * kUs, 0, 30'000), ManySlotsInWavesOverALossyLink},
    {"ARemovedClientsPortTakenAtOnce", kSecond, Link(100 * kUs), ARemovedClientsPortTakenAtOnce},
    {"EchoLoopsWhoseRespondersChange", kSecond, Link(50 * kUs), EchoLoopsWhoseRespondersChange},
    {"MembershipSchedulesOvertaken", 500 * kMs, Link(50 * kUs), MembershipSchedulesOvertaken},
    {"RtcpReportsToAnEndpointThatMoves", 12 * kSecond, Link(50 * kUs), RtcpReportsToAnEndpointThatMoves},
};

// ---------------------------------------------------------------------------
// The ways

struct Way {
    const char* name;
    // The moments the clock moves to, in thousandths of the run (the last
    // 1000), besides the rows' own moments.
    std::vector<long long> permille;
    // Another connection reads everything at every moment.
    bool readsBetween = false;
    long long turnUnits = TurnBudget::kUnitsPerTurn;
    long long slicePackets = TrafficSettings{}.deliverySlicePackets;
};

std::vector<long long> Evenly(long long moves)
{
    std::vector<long long> permille;
    for (long long move = 1; move <= moves; ++move) {
        permille.push_back(1000 * move / moves);
    }
    return permille;
}

const Way kOneMove{"one move", {1000}};
const Way kWays[] = {
    {"uneven moves", {1, 7, 77, 500, 999, 1000}},
    {"forty moves, read at each", Evenly(40), true},
    {"one move, the smallest turns", {1000}, false, 1},
    {"uneven moves, read at each, the smallest turns", {3, 10, 333, 700, 1000}, true, 1},
    {"one move, the smallest delivery slices", {1000}, false, TurnBudget::kUnitsPerTurn, 1},
    {"uneven moves, delivery slices of seven", {1, 7, 77, 500, 999, 1000}, false, TurnBudget::kUnitsPerTurn, 7},
};

// What a run answered: each row action's answers, then each final read's,
// as the bytes that came, with what was asked.
struct Answers {
    std::vector<std::string> asked;
    std::vector<std::string> payloads;
};

std::vector<std::future<std::string>> SendAll(const Client& client, const std::vector<Request>& requests)
{
    std::vector<std::future<std::string>> replies;
    for (const Request& request : requests) {
        replies.push_back(Send(client, request.command, request.arguments));
    }
    return replies;
}

void Collect(std::vector<std::future<std::string>>& replies, const std::vector<Request>& requests, Answers& into)
{
    for (std::size_t n = 0; n < replies.size(); ++n) {
        ASSERT_EQ(replies[n].wait_for(kGenerous), std::future_status::ready) << requests[n].command;
        into.asked.push_back(requests[n].command);
        into.payloads.push_back(replies[n].get());
    }
}

Answers RunWay(const Row& row, const Way& way)
{
    SimConfig config = ManualClock();
    config.traffic.link = row.link;
    config.turnUnits = way.turnUnits;
    config.traffic.deliverySlicePackets = way.slicePackets;
    SimServer server(config);
    const auto client = Connect(server);
    const auto reader = Connect(server);
    Scene scene(*client);
    row.build(scene);

    std::set<long long> moments;
    for (const long long permille : way.permille) {
        moments.insert(row.runNs / 1000 * permille);
    }
    for (const Scene::Action& action : scene.actions()) {
        moments.insert(action.offsetNs);
    }
    Answers answers;
    long long now = 0;
    for (const long long moment : moments) {
        if (moment > now) {
            Call<long long>(*reader, "Sim.Clock.Advance", moment - now);
            now = moment;
        }
        if (way.readsBetween) {
            Answers ignored;
            std::vector<std::future<std::string>> replies = SendAll(*reader, scene.reads());
            Collect(replies, scene.reads(), ignored);
        }
        for (const Scene::Action& action : scene.actions()) {
            if (action.offsetNs == moment) {
                std::vector<std::future<std::string>> replies = SendAll(*client, action.requests);
                Collect(replies, action.requests, answers);
            }
        }
    }
    std::vector<Request> last = scene.reads();
    last.insert(last.end(), scene.endReads().begin(), scene.endReads().end());
    std::vector<std::future<std::string>> replies = SendAll(*client, last);
    Collect(replies, last, answers);
    for (const RemoteId& flow : scene.balancedFlows()) {
        std::map<std::string, long long> ends;
        for (const auto& [name, value] :
             Call<std::vector<std::tuple<std::string, long long>>>(*client, "Sim.Http.Flow", flow)) {
            ends[name] = value;
        }
        EXPECT_EQ(ends["sentBytes"], ends["bytes"]) << "flow " << flow;
        EXPECT_EQ(ends["sentSegments"], ends["dataSegments"]) << "flow " << flow;
    }
    return answers;
}

// A reply's tree as lines "path: values", so that a difference shows where.
void Flatten(const RecursiveAttribute& node, const std::string& path, std::vector<std::string>& lines)
{
    auto visitor = [&](const auto& values) {
        using Element = typename std::decay_t<decltype(values)>::value_type;
        if constexpr (std::is_same_v<Element, RecursiveAttribute>) {
            for (std::size_t n = 0; n < values.size(); ++n) {
                Flatten(values[n], path + "/" + std::to_string(n), lines);
            }
        } else {
            std::ostringstream line;
            line << path << ":";
            for (const auto& value : values) {
                if constexpr (std::is_same_v<Element, std::string>) {
                    line << " " << (value.size() > 40 ? value.substr(0, 40) + "..." : value);
                } else {
                    line << " " << value;
                }
            }
            lines.push_back(line.str());
        }
    };
    RecursiveAttribute::GenericVisitorWrapper<decltype(visitor)> wrapper(visitor);
    node.apply(wrapper);
}

std::string Difference(const std::string& expected, const std::string& actual)
{
    std::vector<std::string> want;
    std::vector<std::string> got;
    Flatten(Korbalux::RPC::Deserialize(expected), "", want);
    Flatten(Korbalux::RPC::Deserialize(actual), "", got);
    std::ostringstream shown;
    int differences = 0;
    for (std::size_t n = 0; n < std::max(want.size(), got.size()) && differences < 8; ++n) {
        const std::string a = n < want.size() ? want[n] : "(none)";
        const std::string b = n < got.size() ? got[n] : "(none)";
        if (a != b) {
            shown << "\n  one move: " << a << "\n  this way: " << b;
            ++differences;
        }
    }
    return shown.str();
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class RunEveryWayTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    const Row& row = GetParam();
    const Answers expected = RunWay(row, kOneMove);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const Answers answers = RunWay(row, way);
        ASSERT_EQ(answers.asked, expected.asked);
        for (std::size_t n = 0; n < answers.payloads.size(); ++n) {
            EXPECT_TRUE(answers.payloads[n] == expected.payloads[n])
                << "answer " << n << " to " << answers.asked[n]
                << Difference(expected.payloads[n], answers.payloads[n]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sim::every_way
