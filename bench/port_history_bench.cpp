// The simulator's first read of a port's history after its line queued, as
// a script meets it: "reset the port's counters, run, read the history at the
// end". Frames come faster than a 1 Gbit/s port's line carries (its queue
// fills and drops for good), the port's counters are reset as they start, the
// clock is moved by 400 intervals and the line brought up to it (as a script
// polling the port's counters meanwhile would have), and the history is read:
// each of the 400 boundaries is worked out again frame by frame from the
// line's checkpoints, in turns, another connection answered between them.
//
// The simulator runs in this process; the reader and another connection, which
// calls "Server.GetCurrentTimestamp" one call after the other while the read
// runs, are the library's RPC clients on threads of their own.
//
// Cases: a 10 Gbit/s line-rate stream of 64-byte frames with intervals of
// 1 ms (each boundary goes on from the one before) and of 10 ms (each starts
// from a checkpoint, a full queue's worth of frames before it); two 1 Gbit/s
// streams at 60 % with intervals of 10 ms. Prints per case the medians over 5
// runs of the whole read (goal: at most 2 s for the 400 boundaries) and the
// worst of the other connection's longest waits meanwhile (goal: within the
// 100 ms another client's call may wait behind one request). Arguments are
// ignored.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/OtherClientWait.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "sim/traffic/TrafficEngine.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr long long kMs = 1'000'000;
constexpr long long kBoundaries = 400;
constexpr int kRuns = 5;
constexpr double kGoalSeconds = 2;
constexpr double kBudgetMs = 100;
constexpr int kTimeoutSeconds = 300;
// The default set's traffic interfaces: two at 1 Gbit/s, then two at 10 Gbit/s.
constexpr std::size_t kSlowInterface = 1;
constexpr std::size_t kFastInterface = 2;
constexpr std::size_t kOtherSlowInterface = 0;
// 60 bytes and 24 of preamble, CRC and gap at 10 Gbit/s; and 60 % of a
// 1 Gbit/s line.
constexpr long long kLineRateGapNs = 68;
constexpr long long kSixtyPercentGapNs = 1'120;

sim::SimConfig Config()
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    return config;
}

RemoteId InterfaceAt(Korbalux::RPC::Client& client, std::size_t n)
{
    std::vector<RemoteId> all;
    for (const auto& descriptor : client.send<Wire::Server::GetInterfaces>()) {
        for (const RemoteId& id : descriptor.getInterfaceIds()) {
            all.push_back(id);
        }
    }
    return all.at(n);
}

// Seconds of the whole read, and milliseconds of the other connection's
// longest wait, one per run.
struct Read {
    std::vector<double> wholeS;
    std::vector<double> waitMs;
};

// Senders, each a stream of 64-byte frames `gapNs` apart from a port of its
// own interface, into the port; the port's history interval.
struct Sender {
    std::size_t interface;
    long long gapNs;
};
struct Case {
    std::string name;
    std::vector<Sender> senders;
    long long intervalNs;
};

Read Measure(const Case& scene)
{
    const long long intervalNs = scene.intervalNs;
    Read read;
    for (int run = 0; run < kRuns; ++run) {
        sim::SimServer server(Config());
        Korbalux::RPC::Client reader(server.host(), server.port(), kTimeoutSeconds);
        const RemoteId receiver =
            reader.send<Wire::Port::Create>(InterfaceAt(reader, kSlowInterface), std::string("history bench"));
        reader.send<Wire::Port::SetMAC>(receiver, std::string("00:00:5e:00:53:b2"));
        std::vector<RemoteId> streams;
        for (const Sender& from : scene.senders) {
            const RemoteId sender =
                reader.send<Wire::Port::Create>(InterfaceAt(reader, from.interface), std::string("history bench"));
            const RemoteId stream = reader.send<Wire::Stream::Create>(sender);
            reader.send<Wire::Stream::SetNumberOfFrames>(stream, -1LL);
            reader.send<Wire::Stream::SetInterFrameGap>(stream, from.gapNs);
            std::vector<unsigned char> bytes(60, 0);
            bytes[2] = 0x5e;
            bytes[4] = 0x53;
            bytes[5] = 0xb2;
            reader.send<Wire::Frame::SetBytes>(reader.send<Wire::Frame::Create>(stream), bytes);
            streams.push_back(stream);
        }
        reader.send<Wire::Port::Results::SetIntervalDuration>(receiver, intervalNs);
        reader.send<Wire::Port::Results::SetBufferLength>(receiver, kBoundaries + 1);
        reader.send<Wire::Port::ResetCounters>(receiver);
        for (const RemoteId& stream : streams) {
            reader.send<Wire::Stream::Start>(stream);
        }

        // The other connection is made before the clock moves: a connection's
        // first commands read figures, and would take the boundaries first.
        Korbalux::RPC::Client other(server.host(), server.port(), kTimeoutSeconds);
        server.withState([&](sim::SimState& state) {
            state.clock().advance(kBoundaries * intervalNs);
            state.traffic().receiveCounters(receiver, state.clock().nowNs());
        });
        std::atomic<bool> reading{true};
        long long longestWaitNs = 0;
        std::thread calls([&] {
            while (reading.load()) {
                const long long start = BurstmillBench::MonotonicNowNs();
                other.send<Wire::Server::GetCurrentTimestamp>();
                longestWaitNs = std::max(longestWaitNs, BurstmillBench::MonotonicNowNs() - start);
            }
        });
        const long long start = BurstmillBench::MonotonicNowNs();
        const auto history = reader.send<Wire::Port::Results::GetHistory>(receiver);
        BurstmillBench::OtherClientWait measured;
        measured.requestMs = static_cast<double>(BurstmillBench::MonotonicNowNs() - start) / 1e6;
        reading.store(false);
        calls.join();
        measured.longestWaitMs = static_cast<double>(longestWaitNs) / 1e6;
        read.wholeS.push_back(measured.requestMs / 1000);
        read.waitMs.push_back(measured.longestWaitMs);
        if (history.interval.size() != static_cast<std::size_t>(kBoundaries + 1)) {
            std::fprintf(stderr, "the read listed %zu intervals, not %lld\n", history.interval.size(), kBoundaries + 1);
            std::exit(1);
        }
    }
    return read;
}

} // namespace

int main()
{
    std::printf("%-40s %12s %22s\n", "case", "s per read", "ms longest other wait");
    bool met = true;
    const std::vector<Case> cases{
        {"10 Gbit/s line rate, 1 ms intervals", {{kFastInterface, kLineRateGapNs}}, 1 * kMs},
        {"10 Gbit/s line rate, 10 ms intervals", {{kFastInterface, kLineRateGapNs}}, 10 * kMs},
        {"two 1 Gbit/s at 60 %, 10 ms intervals",
         {{kOtherSlowInterface, kSixtyPercentGapNs}, {kFastInterface, kSixtyPercentGapNs}},
         10 * kMs},
    };
    for (const Case& scene : cases) {
        const std::string& kind = scene.name;
        const Read read = Measure(scene);
        const double wholeS = BurstmillBench::MedianOf(read.wholeS);
        const double worstMs = *std::max_element(read.waitMs.begin(), read.waitMs.end());
        std::printf("%-40s %12.3f %22.2f\n", kind.c_str(), wholeS, BurstmillBench::MedianOf(read.waitMs));
        const bool wholeMet = wholeS <= kGoalSeconds;
        const bool waitMet = worstMs <= kBudgetMs;
        met = met && wholeMet && waitMet;
        BurstmillBench::PrintFigureLine("port_history_bench",
                                        kind + ", first read of 400 boundaries after a queued line", "s", read.wholeS,
                                        "<= 2", wholeMet);
        BurstmillBench::PrintFigureLine(
            "port_history_bench",
            kind + ", worst of " + std::to_string(kRuns) + " runs: longest wait of another connection during the read",
            "ms", {worstMs}, "<= 100", waitMet);
    }
    return met ? 0 : 1;
}
