// The simulator's worst single request of a multi-session HTTP flow, as the
// other clients of the server meet it: the first history read of a flow
// claiming 2^31 - 1 concurrent sessions over a lossy 1 microsecond link, at
// the largest buffer (3,600 intervals of a second), where every boundary's
// totals are counted at once. The server answers every connection from one
// loop, so it counts such a read in turns (sim/ServeLater.h) and serves other
// connections in between; what another connection's call may wait behind is
// the longest of those turns.
//
// The simulator runs in this process; the reader and another connection, which
// calls "Server.GetCurrentTimestamp" one call after the other while the read
// runs, are the library's RPC clients on threads of their own.
//
// Prints, per kind of session (short ones by size, by duration), the medians
// over 20 runs of the whole read and of the other connection's longest wait,
// and the worst of those waits; then per kind the median wait as a share of
// the 100 ms another client's call may wait behind one request on a busy
// machine (goal: at most half of it here, so that a busier one stays within
// it), and the worst wait of the 20 runs (goal: within the 100 ms, busy or
// not). Arguments are ignored.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/OtherClientWait.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace MultiClient = Wire::HTTP::MultiClient;
namespace MultiServer = Wire::HTTP::MultiServer;

constexpr long long kSecondNs = 1'000'000'000LL;
constexpr long long kIntervals = 3'600;
constexpr long long kSessionBytes = 10 * 1460;
constexpr long long kSessionNs = 1'000'000;
constexpr std::int32_t kMostSessions = 2147483647;
constexpr int kRuns = 20;
constexpr double kBudgetMs = 100;
constexpr double kGoalShare = 0.5;
constexpr int kTimeoutSeconds = 300;
// The traffic interface both hosts are ports of (the default set's second trunk one).
constexpr long long kInterface = 4;

sim::SimConfig Config()
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.traffic.link.latencyNs = 1'000;
    config.traffic.link.lossPpm = 1'000;
    return config;
}

RemoteId Host(Korbalux::RPC::Client& client, const std::string& address)
{
    return BurstmillBench::IPv4Host(client, kInterface, address, "history bench");
}

// Milliseconds, one per run: the whole read, and the other connection's
// longest wait meanwhile.
struct Read {
    std::vector<double> wholeMs;
    std::vector<double> waitMs;
};

Read Measure(bool bySize)
{
    Read read;
    for (int run = 0; run < kRuns; ++run) {
        sim::SimServer server(Config());
        Korbalux::RPC::Client reader(server.host(), server.port(), kTimeoutSeconds);
        const RemoteId serving = reader.send<MultiServer::Create>(Host(reader, "10.0.0.2"));
        reader.send<MultiServer::Start>(serving);
        const RemoteId flow = reader.send<MultiClient::Create>(Host(reader, "10.0.0.1"));
        reader.send<MultiClient::SetRemoteAddress>(flow, std::string("10.0.0.2"));
        reader.send<MultiClient::SetRemotePort>(flow, 80);
        if (bySize) {
            reader.send<MultiClient::SetSessionSize>(flow, kSessionBytes);
        } else {
            reader.send<MultiClient::SetSessionDuration>(flow, kSessionNs);
        }
        reader.send<MultiClient::SetMaximumConcurrentRequests>(flow, kMostSessions);
        reader.send<MultiClient::Sampling::SetInterval>(flow, kSecondNs);
        reader.send<MultiClient::Sampling::SetBufferLength>(flow, kIntervals);
        reader.send<MultiClient::Start>(flow);
        server.withState([](sim::SimState& state) { state.clock().advance(kIntervals * kSecondNs); });

        decltype(reader.send<MultiClient::Results::GetHistory>(flow)) history;
        const BurstmillBench::OtherClientWait measured = BurstmillBench::MeasureOtherClientWait(
            server, kTimeoutSeconds, [&] { history = reader.send<MultiClient::Results::GetHistory>(flow); });
        read.wholeMs.push_back(measured.requestMs);
        read.waitMs.push_back(measured.longestWaitMs);
        if (history.interval.size() != static_cast<std::size_t>(kIntervals)) {
            std::fprintf(stderr, "the read listed %zu intervals, not %lld\n", history.interval.size(), kIntervals);
            std::exit(1);
        }
    }
    return read;
}

} // namespace

int main()
{
    std::printf("%-10s %14s %22s %20s\n", "kind", "ms per read", "ms longest other wait", "ms worst of the runs");
    bool met = true;
    for (const bool bySize : {true, false}) {
        const std::string kind = bySize ? "by size" : "by time";
        const Read read = Measure(bySize);
        const double worstMs = *std::max_element(read.waitMs.begin(), read.waitMs.end());
        std::printf("%-10s %14.2f %22.2f %20.2f\n", kind.c_str(), BurstmillBench::MedianOf(read.wholeMs),
                    BurstmillBench::MedianOf(read.waitMs), worstMs);
        std::vector<double> shares;
        for (double wait : read.waitMs) {
            shares.push_back(wait / kBudgetMs);
        }
        const double share = BurstmillBench::MedianOf(shares);
        const bool shareMet = share <= kGoalShare;
        const bool worstMet = worstMs <= kBudgetMs;
        met = met && shareMet && worstMet;
        std::printf(
            "%s: another connection's longest wait during the read takes %.3f of the 100 ms budget (goal: at "
            "most %.2f); the worst of %d runs waited %.2f ms (goal: at most 100 ms)\n",
            kind.c_str(), share, kGoalShare, kRuns, worstMs);
        BurstmillBench::PrintFigureLine("http_history_bench",
                                        kind + ", longest wait of another connection during a first read / 100 ms", "x",
                                        shares, "<= 0.5", shareMet);
        BurstmillBench::PrintFigureLine("http_history_bench",
                                        kind + ", worst of " + std::to_string(kRuns) +
                                            " runs: longest wait of another connection during a first read",
                                        "ms", {worstMs}, "<= 100", worstMet);
        BurstmillBench::PrintFigureLine("http_history_bench", kind + ", whole first read", "ms", read.wholeMs);
    }
    return met ? 0 : 1;
}
