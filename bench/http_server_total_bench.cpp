// The simulator's wait for another client behind a multi-session HTTP server's
// first total over many lossy flows: flows like the one bench/http_history_bench.cpp
// reads (each 2^31 - 1 concurrent sessions of ten segments over a 1 us link),
// towards one server whose line they share, read first after they ran. Their
// slots begin in groups of waves a round trip apart, twice as many each time,
// so the later groups begin minutes and an hour in: the read first brings the
// lines' sharing up to the clock (sim/http/HttpLineShares.h), anew at each
// group's beginning for every slot begun before, then adds up every flow. The
// server answers every connection from one loop; another connection's call
// waits behind that read.
//
// The simulator runs in this process; the reader and another connection, which
// calls "Server.GetCurrentTimestamp" one call after the other while the read
// runs, are the library's RPC clients on threads of their own.
//
// Prints, per case (flows, simulated time, loss), the medians over 5 runs of
// the read and of the other connection's longest wait, then the longest wait
// behind 200 flows losing 5 % of their segments, 600 s in, beside its goal: at
// most the 100 ms another client's call may wait behind one request. Then the
// same 200 lossy flows ending one after another (each its total duration, the
// last at 600 s), so that the lines are shared anew at each end: a server's
// first total, which brings the lines' sharing up to the clock first, beside
// the goals of at most 100 ms for another connection's wait and at most 2 s
// for the whole read; and, apart, its first history read (60 intervals of
// 10 s, each boundary a total), without a goal.
// Arguments are ignored.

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
constexpr long long kSessionBytes = 10 * 1460;
constexpr std::int32_t kMostSessions = 2147483647;
constexpr int kRuns = 5;
constexpr double kGoalMs = 100;
constexpr double kWholeGoalMs = 2000;
constexpr int kTimeoutSeconds = 300;
// The intervals a server's history holds: its buffer's default length, which
// the flows' time fills.
constexpr long long kIntervals = 60;
// The traffic interface both hosts are ports of (the default set's second trunk one).
constexpr long long kInterface = 4;

struct Case {
    int flows;
    long long seconds;
    int lossPpm;
    // Flow n of N runs for (n + 1) / N of the time; otherwise every flow
    // runs on.
    bool endingOneAfterAnother = false;
};

// What the bench asks of the server once the flows ran.
enum class Ask { Total, History };

sim::SimConfig Config(int lossPpm)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.traffic.link.latencyNs = 1'000;
    config.traffic.link.lossPpm = lossPpm;
    return config;
}

RemoteId Host(Korbalux::RPC::Client& client, const std::string& address)
{
    return BurstmillBench::IPv4Host(client, kInterface, address, "total bench");
}

// Milliseconds, one per run: the read, and the other connection's longest
// wait meanwhile.
struct Read {
    std::vector<double> wholeMs;
    std::vector<double> waitMs;
};

Read Measure(const Case& row, Ask ask = Ask::Total)
{
    Read read;
    for (int run = 0; run < kRuns; ++run) {
        sim::SimServer server(Config(row.lossPpm));
        Korbalux::RPC::Client reader(server.host(), server.port(), kTimeoutSeconds);
        const RemoteId serving = reader.send<MultiServer::Create>(Host(reader, "10.0.0.2"));
        reader.send<MultiServer::Start>(serving);
        const RemoteId clients = Host(reader, "10.0.0.1");
        for (int flow = 0; flow < row.flows; ++flow) {
            const RemoteId client = reader.send<MultiClient::Create>(clients);
            reader.send<MultiClient::SetRemoteAddress>(client, std::string("10.0.0.2"));
            reader.send<MultiClient::SetRemotePort>(client, 80);
            reader.send<MultiClient::SetSessionSize>(client, kSessionBytes);
            reader.send<MultiClient::SetMaximumConcurrentRequests>(client, kMostSessions);
            if (row.endingOneAfterAnother) {
                reader.send<MultiClient::SetTotalDuration>(client, (flow + 1) * row.seconds * kSecondNs / row.flows);
            }
            reader.send<MultiClient::Start>(client);
        }
        reader.send<MultiServer::Sampling::SetInterval>(serving, row.seconds * kSecondNs / kIntervals);
        server.withState([&](sim::SimState& state) { state.clock().advance(row.seconds * kSecondNs); });

        const BurstmillBench::OtherClientWait measured =
            BurstmillBench::MeasureOtherClientWait(server, kTimeoutSeconds, [&] {
                if (ask == Ask::Total) {
                    reader.send<MultiServer::Results::GetCumulativeSnapshot>(serving);
                } else if (reader.send<MultiServer::Results::GetHistory>(serving).interval.size() !=
                           static_cast<std::size_t>(kIntervals)) {
                    std::fprintf(stderr, "the history read did not list %lld intervals\n", kIntervals);
                    std::exit(1);
                }
            });
        read.wholeMs.push_back(measured.requestMs);
        read.waitMs.push_back(measured.longestWaitMs);
    }
    return read;
}

} // namespace

int main()
{
    const Case cases[] = {{50, 60, 0}, {50, 60, 50'000}, {200, 600, 0}, {200, 600, 50'000}};
    std::printf("%-8s %10s %8s %14s %22s\n", "flows", "seconds", "loss", "ms per read", "ms longest other wait");
    bool met = true;
    for (const Case& row : cases) {
        const Read read = Measure(row);
        const double wait = BurstmillBench::MedianOf(read.waitMs);
        std::printf("%-8d %10lld %7.1f%% %14.2f %22.2f\n", row.flows, row.seconds, row.lossPpm / 1e4,
                    BurstmillBench::MedianOf(read.wholeMs), wait);
        const std::string name = std::to_string(row.flows) + (row.lossPpm > 0 ? " lossy" : " lossless") + " flows, " +
                                 std::to_string(row.seconds) +
                                 " s in, longest wait of another "
                                 "connection during a server's first total";
        const bool goal = row.flows == 200 && row.lossPpm > 0;
        if (goal) {
            met = wait <= kGoalMs;
            std::printf(
                "another connection waits %.1f ms behind a server's first total over 200 lossy flows 600 s "
                "in (goal: at most %.0f ms)\n",
                wait, kGoalMs);
        }
        BurstmillBench::PrintFigureLine("http_server_total_bench", name, "ms", read.waitMs, goal ? "<= 100" : "",
                                        goal && met);
    }
    const Case ending{200, 600, 50'000, true};
    for (const Ask ask : {Ask::Total, Ask::History}) {
        const Read read = Measure(ending, ask);
        const double wait = BurstmillBench::MedianOf(read.waitMs);
        const double whole = BurstmillBench::MedianOf(read.wholeMs);
        const std::string name = std::string("200 lossy flows ending one after another, 600 s in, ") +
                                 (ask == Ask::Total ? "first total" : "first history read");
        if (ask == Ask::History) {
            std::printf("%s: %.1f ms, another connection waits %.1f ms\n", name.c_str(), whole, wait);
            BurstmillBench::PrintFigureLine("http_server_total_bench", name + ": longest wait of another connection",
                                            "ms", read.waitMs);
            BurstmillBench::PrintFigureLine("http_server_total_bench", name + ": whole read", "ms", read.wholeMs);
            continue;
        }
        const bool waitMet = wait <= kGoalMs;
        const bool wholeMet = whole <= kWholeGoalMs;
        met = met && waitMet && wholeMet;
        std::printf("%s: %.1f ms (goal: at most %.0f ms), another connection waits %.1f ms (goal: at most %.0f ms)\n",
                    name.c_str(), whole, kWholeGoalMs, wait, kGoalMs);
        BurstmillBench::PrintFigureLine("http_server_total_bench", name + ": longest wait of another connection", "ms",
                                        read.waitMs, "<= 100", waitMet);
        BurstmillBench::PrintFigureLine("http_server_total_bench", name + ": whole read", "ms", read.wholeMs, "<= 2000",
                                        wholeMet);
    }
    return met ? 0 : 1;
}
