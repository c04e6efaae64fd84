#pragma once

// One scenario run several ways gives the same figures: whether the clock moves
// once or in many uneven steps, whether another connection reads everything
// between the moves or nothing, and however finely the simulator splits its
// long work into turns. Each row sets up traffic of one kind over a link of
// its own (a Scene); every way's final reads must answer byte for byte what
// one clock move followed by one read answers: every counter, time stamp,
// history interval and captured frame. Commands a row sends at a moment go
// out without waiting for each other, and their answers are compared too, so
// that a command that overtook an earlier one of its connection shows.
//
// A test file holds a table of Rows (named apart from other files' tables:
// the tests are compiled several files together) and runs each through
// ExpectEveryWayGivesWhatOneMoveGives; the builders below make what many rows
// share.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/SimTestSupport.h"

namespace sim::every_way {

using namespace sim::testing;

inline constexpr long long kUs = 1'000;
inline constexpr long long kMs = 1'000'000;
inline constexpr long long kSecond = 1'000'000'000;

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
        macs_[port] = mac;
        Call(client_, WireName<Wire::IPv4::SetIP>(), ipv4, address);
        Call(client_, WireName<Wire::IPv4::SetNetmask>(), ipv4, std::string("255.255.255.0"));
        read({"Port.GetCounters", Arguments(port)});
        history({"Port.GetHistoryCounters", Arguments(port)});
        return port;
    }
    // The IPv4 protocol of a port `host` made.
    const RemoteId& ipv4(const RemoteId& port) const { return ipv4_.at(port); }
    // The MAC of a port `host` made.
    const std::string& mac(const RemoteId& port) const { return macs_.at(port); }

    template <typename R = void, typename... Args>
    R call(const std::string& command, Args&&... args)
    {
        return Call<R>(client_, command, std::forward<Args>(args)...);
    }

    // Read between the moves (by another connection) and at the end.
    void read(Request request) { reads_.push_back(std::move(request)); }
    // Read at the end only.
    void readAtEnd(Request request) { endReads_.push_back(std::move(request)); }
    // A history: read at once, so that its sampling starts with the row in
    // every way, then between the moves and at the end as `read` reads. A
    // history lists some intervals once per connection: the reads between
    // the moves come from another connection than the one at the end, so
    // each way's end read lists the same intervals.
    void history(Request request)
    {
        std::future<std::string> first = Send(client_, request.command, request.arguments);
        Decode<RecursiveAttribute>(first, request.command);
        read(std::move(request));
    }
    // Once nothing is on its way, what one end of this flow sent is what the
    // other received.
    void balanced(const RemoteId& flow) { balanced_.push_back(flow); }
    // Once nothing is on its way and the last frame of each of the stream's
    // runs arrived, what the stream sent is what the sequence analyser saw:
    // received + missing - out of sequence (sim/README.md, the missing rule).
    // A stream's counters count its latest run: `earlierRuns` is what the
    // runs before it sent.
    void sequenceBalanced(const RemoteId& stream, const RemoteId& analyser, long long earlierRuns = 0)
    {
        sequenceBalanced_.push_back({stream, analyser, earlierRuns});
    }
    struct SequenceBalance {
        RemoteId stream;
        RemoteId analyser;
        long long earlierRuns;
    };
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
    const std::vector<SequenceBalance>& sequenceBalancedStreams() const { return sequenceBalanced_; }

private:
    const Client& client_;
    std::map<RemoteId, RemoteId> ipv4_;
    std::map<RemoteId, std::string> macs_;
    std::vector<Request> reads_;
    std::vector<Request> endReads_;
    std::vector<Action> actions_;
    std::vector<RemoteId> balanced_;
    std::vector<SequenceBalance> sequenceBalanced_;
};

// ---------------------------------------------------------------------------
// What rows build

// A multi-session server on port 80 of `port`, started, its figures read.
RemoteId MultiServer(Scene& scene, const RemoteId& port);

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

// A multi-session flow to `to`:80, started, its figures read.
RemoteId Flow(Scene& scene, const RemoteId& port, const std::string& to, const FlowShape& shape);

// Where single requests go, beside the multi-session servers on port 80.
inline constexpr std::int32_t kSinglePort = 8080;

// A single-request server on kSinglePort of `port`, started, its figures read.
RemoteId SingleServer(Scene& scene, const RemoteId& port);

struct RequestShape {
    std::string method = "GET";
    long long size = 0;
    long long durationNs = 0;
    long long rateLimit = 0;
};

// A single request, its session's results read through a session information
// made at the start; started by the caller.
RemoteId SingleClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape);
// A single request whose page-request schedule fires `waitNs` after the start.
RemoteId ScheduledClient(Scene& scene, const RemoteId& port, const std::string& to, const RequestShape& shape,
                         long long waitNs);

// A frame's bytes of `size` to `mac`, of EtherType IPv4 and zeros otherwise.
std::vector<unsigned char> FrameTo(const std::string& mac, std::size_t size);
// As FrameTo, from `source` (a sender's MAC, so that filters can tell senders apart).
std::vector<unsigned char> FrameFromTo(const std::string& source, const std::string& mac, std::size_t size);
// A stream of `count` frames `gapNs` apart from `port` (made by `host`, its
// MAC the frames' source) to `mac`, carrying a time stamp and a sequence number.
RemoteId TaggedStream(Scene& scene, const RemoteId& port, const std::string& mac, long long count, long long gapNs,
                      std::size_t size);
// A capture of everything the port receives, and a basic trigger.
void Watch(Scene& scene, const RemoteId& port, long long framesAtMost);

inline LinkImpairment Link(long long latencyNs, long long jitterNs = 0, int lossPpm = 0, int reorderPpm = 0)
{
    return LinkImpairment{latencyNs, jitterNs, lossPpm, reorderPpm};
}

// ---------------------------------------------------------------------------
// The table and the check

struct Row {
    const char* name;
    // How long the row runs, from the clock's start.
    long long runNs;
    LinkImpairment link;
    void (*build)(Scene&);
};

inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Runs `row` one clock move at a time and every other way, and expects each
// way's answers to be those of the one move, byte for byte.
void ExpectEveryWayGivesWhatOneMoveGives(const Row& row);

// The test name of a row, for INSTANTIATE_TEST_SUITE_P.
inline std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

} // namespace sim::every_way
