/*
 * Builds traffic scenarios on a simulator and checks that its answers do not depend on how the
 * clock moves or the work is split up. The builders create objects through a Scene, which sends
 * commands at once but keeps reads and timed actions for later. RunWay then takes a new server,
 * lets the row build its Scene, moves the clock from moment to moment, sends the actions due at
 * each and collects the raw answers. The last function compares each way with a reference run by
 * position, so all runs must ask the same requests in the same order.
 */
#include "tests/sim/everyway/EveryWay.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <type_traits>

#include "communication/commands/Capture.h"
#include "communication/commands/Frame.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Trigger.h"
#include "rpc/Serialization.h"
#include "tests/sim/everyway/TrueNetwork.h"

namespace sim::every_way {

RemoteId MultiServer(Scene& scene, const RemoteId& port)
{
    const RemoteId server = scene.call<RemoteId>(WireName<Wire::HTTP::MultiServer::Create>(), port);
    scene.call(WireName<Wire::HTTP::MultiServer::Start>(), server);
    // Registered with both readAtEnd and read, the snapshot is asked twice in RunWay's last batch:
    // once among the reads and once behind them all, with no clock move in between.
    scene.readAtEnd({"HTTP.MultiServer.GetCumulativeSnapshot", Arguments(server)});
    // Unlike read and readAtEnd, which only store the request, history also sends it right away,
    // so the server must exist by this point.
    scene.history({"HTTP.MultiServer.GetHistory", Arguments(server)});
    scene.read({"HTTP.MultiServer.GetCumulativeSnapshot", Arguments(server)});
    return server;
}

RemoteId Flow(Scene& scene, const RemoteId& port, const std::string& to, const FlowShape& shape)
{
    using namespace Wire::HTTP::MultiClient;
    const RemoteId flow = scene.call<RemoteId>(WireName<Create>(), port);
    scene.call(WireName<SetRemoteAddress>(), flow, to);
    scene.call(WireName<SetRemotePort>(), flow, 80);
    scene.call(WireName<SetHTTPMethod>(), flow, shape.method);
    scene.call(WireName<SetMaximumConcurrentRequests>(), flow, shape.slots);
    scene.call(WireName<SetMaximumConcurrentConnectionAttempts>(), flow, shape.slots);
    // From here to the total duration, a field of zero is not sent, so the simulator's own default
    // holds for it.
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
    scene.history({"HTTP.MultiClient.GetHistory", Arguments(flow)});
    scene.readAtEnd({"Sim.Http.Flow", Arguments(flow)});
    return flow;
}

RemoteId SingleServer(Scene& scene, const RemoteId& port)
{
    const RemoteId server = scene.call<RemoteId>(WireName<Wire::HTTP::Server::Create>(), port);
    scene.call(WireName<Wire::HTTP::Server::SetPort>(), server, kSinglePort);
    scene.call(WireName<Wire::HTTP::Server::Start>(), server);
    scene.read({"Sim.Http.Served", Arguments(server)});
    scene.readAtEnd({"Sim.Http.Served", Arguments(server)});
    return server;
}

RemoteId SingleClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape)
{
    using namespace Wire::HTTP::Client;
    const RemoteId client = scene.call<RemoteId>(WireName<Create>(), port);
    scene.call(WireName<SetRemoteAddress>(), client, to);
    scene.call(WireName<SetRemotePort>(), client, kSinglePort);
    scene.call(WireName<SetMethod>(), client, shape.method);
    // A request is bounded either by size or by duration. Size wins when both are given, and a
    // size of 0 sends the duration even if that is 0 too.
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
    // The snapshot and the history take the session information's id, which the caller never gets
    // back, so they have to be registered here.
    scene.readAtEnd({"HTTP.SessionInfo.GetCumulativeSnapshot", Arguments(info)});
    scene.history({"HTTP.SessionInfo.GetCombinedSnapshotHistory", Arguments(info)});
    return client;
}

// A single request whose page-request schedule fires `waitNs` after the start.
RemoteId ScheduledClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape,
                         long long waitNs)
{
    const RemoteId client = SingleClient(scene, port, to, shape);
    // SingleClient sends no start of its own, so this schedule is what sets the request off. Its
    // wait must be set before it is started.
    const RemoteId schedule = scene.call<RemoteId>(WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), client);
    scene.call(WireName<Wire::HTTP::Client::SetRequestStartType>(), client, 2);
    scene.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, waitNs);
    scene.call(WireName<Wire::Schedule::Start>(), schedule);
    return client;
}

namespace {

// Stores six hexadecimal groups at bytes[at] to bytes[at + 5], which must exist. With `at` 6,
// "02:00:00:00:00:0a" puts 0x0a into bytes[11].
void WriteMac(const std::string& mac, std::vector<unsigned char>& bytes, std::size_t at)
{
    std::istringstream in(mac);
    for (std::size_t i = 0; i < 6; ++i) {
        // An int, because extracting into an unsigned char would take a single character: "0a"
        // must give 10, not the character '0'.
        int value = 0;
        in >> std::hex >> value;
        // Steps over the one separator after a group, whatever character it is.
        in.ignore(1);
        bytes[at + i] = static_cast<unsigned char>(value);
    }
}

} // namespace

std::vector<unsigned char> FrameTo(const std::string& mac, std::size_t size)
{
    std::vector<unsigned char> bytes(size, 0);
    WriteMac(mac, bytes, 0);
    // Bytes 12 and 13 hold the EtherType. The second stays zero from the fill, which gives 0x0800,
    // so `size` must be at least 14 for both to fit.
    bytes[12] = 0x08;
    return bytes;
}

std::vector<unsigned char> FrameFromTo(const std::string& source, const std::string& mac, std::size_t size)
{
    std::vector<unsigned char> bytes = FrameTo(mac, size);
    WriteMac(source, bytes, 6);
    return bytes;
}

RemoteId TaggedStream(Scene& scene, const RemoteId& port, const std::string& mac, long long count, long long gapNs,
                      std::size_t size)
{
    const RemoteId stream = scene.call<RemoteId>(WireName<Wire::Stream::Create>(), port);
    scene.call(WireName<Wire::Stream::SetNumberOfFrames>(), stream, count);
    scene.call(WireName<Wire::Stream::SetInterFrameGap>(), stream, gapNs);
    const RemoteId frame = scene.call<RemoteId>(WireName<Wire::Frame::Create>(), stream);
    // scene.mac looks the port up with at(), so a port that Scene::host did not make throws here.
    scene.call(WireName<Wire::Frame::SetBytes>(), frame, FrameFromTo(scene.mac(port), mac, size));
    scene.call(WireName<Wire::Frame::EnableTag>(), frame, 0, 1);
    scene.call(WireName<Wire::Frame::EnableTag>(), frame, 1, 1);
    // The stream is returned unstarted; the row decides when it runs, for example with a request
    // given to Scene::at.
    scene.read({"Stream.GetCounters", Arguments(stream)});
    scene.history({"Stream.GetHistoryCounters", Arguments(stream)});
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
    scene.history({"Trigger.GetHistoryCounters", Arguments(trigger)});
}

namespace {

// ---------------------------------------------------------------------------
// The ways

struct Way {
    const char* name;
    // The moments the clock moves to, in thousandths of the run (the last
    // 1000), besides the rows' own moments.
    std::vector<long long> permille;
    // Another connection reads everything at every moment.
    bool readsBetween = false;
    // How finely the simulator cuts its work, by turn here and by delivery slice below. A way that
    // names neither keeps the defaults and differs only in its clock moves and reads.
    long long turnUnits = TurnBudget::kUnitsPerTurn;
    long long slicePackets = TrafficSettings{}.deliverySlicePackets;
};

std::vector<long long> Evenly(long long moves)
{
    std::vector<long long> permille;
    for (long long move = 1; move <= moves; ++move) {
        // Multiplying before dividing keeps the spacing: 40 moves give 25, 50 and so on, 3 moves
        // give 333, 666 and 1000. The last is 1000 for any positive count.
        permille.push_back(1000 * move / moves);
    }
    return permille;
}

// The reference. RunWay adds the moments of the row's actions here too, so the clock makes a
// single move only if no action falls between start and end.
const Way kOneMove{"one move", {1000}};
// Each way has to end at 1000, or its final reads would see an earlier moment than the
// reference's. The fields are positional, so the entries that change the slice spell out the
// default turn units to reach it.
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
    // Parallel lists: payloads[n] answers asked[n]. Reads between the moves are kept out, since
    // their number differs from way to way.
    std::vector<std::string> asked;
    std::vector<std::string> payloads;
};

std::vector<std::future<std::string>> SendAll(const Client& client, const std::vector<Request>& requests)
{
    // Every request is sent before any reply is waited for. The futures keep the order of the
    // requests, so that Collect can pair them by index.
    std::vector<std::future<std::string>> replies;
    for (const Request& request : requests) {
        replies.push_back(Send(client, request.command, request.arguments));
    }
    return replies;
}

// Fills `into` rather than returning it, because ASSERT_EQ needs a function that returns void. A
// reply that misses the deadline ends the collecting, and `into` keeps only the answers before it.
void Collect(std::vector<std::future<std::string>>& replies, const std::vector<Request>& requests, Answers& into)
{
    for (std::size_t n = 0; n < replies.size(); ++n) {
        ASSERT_EQ(replies[n].wait_for(kGenerous), std::future_status::ready) << requests[n].command;
        into.asked.push_back(requests[n].command);
        into.payloads.push_back(replies[n].get());
    }
}

// What a true network gives at the end of a way: each balanced stream's frames
// all accounted for by its sequence analyser.
void ExpectSequencesBalance(const Client& client, const Scene& scene)
{
    for (const auto& [stream, analyser, earlierRuns] : scene.sequenceBalancedStreams()) {
        const auto sent = Call<Wire::Stream::StreamResult>(client, "Stream.GetCounters", stream);
        std::map<std::string, long long> seen;
        for (const auto& [name, value] :
             Call<std::vector<std::tuple<std::string, long long>>>(client, "Sim.Rx.Counters", analyser)) {
            seen[name] = value;
        }
        const long long* packets = sent.counters.find(Wire::Stream::CounterId::PacketCount);
        ASSERT_NE(packets, nullptr) << "stream " << stream;
        // With 100 frames sent and one lost, 99 received + 1 missing - 0 = 100. A frame that is
        // counted missing and then arrives late gives 100 + 1 - 1 = 100. A counter absent from the
        // reply reads as 0 through the map.
        EXPECT_EQ(earlierRuns + *packets, seen["PacketCount"] + seen["MissingPacketCount"] - seen["OutOfSequenceCount"])
            << "stream " << stream << ": received " << seen["PacketCount"] << ", missing " << seen["MissingPacketCount"]
            << ", out of sequence " << seen["OutOfSequenceCount"];
    }
}

// What a true network gives in every answer: no history interval below zero,
// intervals adding up to the cumulative samples.
void ExpectTrueNetwork(const Answers& answers)
{
    for (std::size_t n = 0; n < answers.payloads.size(); ++n) {
        for (const std::string& problem : TrueNetworkProblems(answers.asked[n], answers.payloads[n])) {
            ADD_FAILURE() << "answer " << n << ": " << problem;
        }
    }
}

Answers RunWay(const Row& row, const Way& way)
{
    SimConfig config = ManualClock();
    config.traffic.link = row.link;
    config.turnUnits = way.turnUnits;
    config.traffic.deliverySlicePackets = way.slicePackets;
    // A new server for each run, so no object or clock time carries over from another way. The
    // scene keeps a reference to the client, so the client is declared first and outlives it.
    SimServer server(config);
    const auto client = Connect(server);
    // The reader moves the clock and does the reads between the moves, so `client` carries the
    // same commands in the same order in every way.
    const auto reader = Connect(server);
    Scene scene(*client);
    row.build(scene);

    // The set sorts the moments and merges equal ones, so an action at the very end of the run
    // adds no second visit.
    std::set<long long> moments;
    for (const long long permille : way.permille) {
        // Dividing first drops what is below a thousandth: a run of 2,000,000,500 ns ends at
        // 2,000,000,000. The loss is the same in every way. A run shorter than 1000 ns would not
        // move the clock here.
        moments.insert(row.runNs / 1000 * permille);
    }
    for (const Scene::Action& action : scene.actions()) {
        moments.insert(action.offsetNs);
    }
    Answers answers;
    long long now = 0;
    for (const long long moment : moments) {
        // An action at offset 0 needs no advance, but still goes out below.
        if (moment > now) {
            Call<long long>(*reader, "Sim.Clock.Advance", moment - now);
            now = moment;
        }
        // These answers are waited for and then dropped. They are all in before this moment's
        // actions go out.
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
    // Asked after the last answers are collected, so these calls are not among the figures the
    // ways are compared on.
    for (const RemoteId& flow : scene.balancedFlows()) {
        std::map<std::string, long long> ends;
        for (const auto& [name, value] :
             Call<std::vector<std::tuple<std::string, long long>>>(*client, "Sim.Http.Flow", flow)) {
            ends[name] = value;
        }
        EXPECT_EQ(ends["sentBytes"], ends["bytes"]) << "flow " << flow;
        EXPECT_EQ(ends["sentSegments"], ends["dataSegments"]) << "flow " << flow;
    }
    ExpectSequencesBalance(*client, scene);
    return answers;
}

// A reply's tree as lines "path: values", so that a difference shows where.
void Flatten(const RecursiveAttribute& node, const std::string& path, std::vector<std::string>& lines)
{
    // Each leaf vector becomes one line under a path of child positions: values 5 and 6 in the
    // second child of the root's first child read "/0/1: 5 6".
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
                    // The cut shortens the report only. Equality is decided on the raw bytes, so a
                    // difference after the fortieth character still fails the check.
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
    // Lines are compared by position, so one entry inserted early shifts all that follow; the
    // limit of eight keeps such a report short.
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

} // namespace

void ExpectEveryWayGivesWhatOneMoveGives(const Row& row)
{
    const Answers expected = RunWay(row, kOneMove);
    // Checking the reference is enough: the other ways must match its bytes, and so share these
    // properties.
    ExpectTrueNetwork(expected);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const Answers answers = RunWay(row, way);
        // Guards the indexing below, as equal lists of requests mean equally many payloads. A
        // mismatch leaves the function, so the remaining ways are not run.
        ASSERT_EQ(answers.asked, expected.asked);
        for (std::size_t n = 0; n < answers.payloads.size(); ++n) {
            // EXPECT_TRUE keeps the raw payloads out of the failure message. What is streamed is
            // evaluated only on failure, so Difference does no work when the bytes agree.
            EXPECT_TRUE(answers.payloads[n] == expected.payloads[n])
                << "answer " << n << " to " << answers.asked[n]
                << Difference(expected.payloads[n], answers.payloads[n]);
        }
    }
}

} // namespace sim::every_way
