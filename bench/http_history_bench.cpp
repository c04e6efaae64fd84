// The simulator's worst single request of a multi-session HTTP flow: the
// first history read of a flow claiming 2^31 - 1 concurrent sessions over a
// lossy 1 microsecond link, at the largest buffer (3,600 intervals of a
// second), where every boundary's totals are counted at once. The server
// answers every connection from one loop, so it counts such a read in turns of
// sim::kFlowTotalsPerTurn totals, serving other connections in between: a
// turn is what another client's call may wait behind.
//
// Prints, per kind of session (short ones by size, by duration) and link
// (lossless, 0.1 % loss), the medians over 5 runs of the whole read and of its
// longest turn, then per kind the lossy read's longest turn as a share of the
// 100 ms that another client's call may wait behind one request (goal: at most
// 0.1 of it), and the whole lossy read beside the lossless one.
// Arguments are ignored.

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "sim/http/HttpFlow.h"
#include "sim/http/HttpMultiResults.h"
#include "sim/http/TcpTransfer.h"

namespace {

constexpr long long kSecondNs = 1'000'000'000LL;
constexpr long long kIntervals = 3'600;
constexpr long long kOneWayNs = 1'000;
constexpr long long kPaceNs = 1'230;
constexpr long long kSegmentBytes = 1460;
constexpr std::int32_t kMostSlots = 2147483647;
constexpr int kRuns = 5;
constexpr double kBudgetMs = 100;
constexpr double kGoalShare = 0.1;

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

sim::TcpPathPlan Plan(int lossPpm, std::uint64_t seed)
{
    sim::TcpPathPlan plan;
    plan.outcome = sim::PathOutcome::Connected;
    plan.oneWayNs = kOneWayNs;
    plan.resolveNs = 2 * kOneWayNs;
    plan.segmentBytes = kSegmentBytes;
    plan.stream.seed = seed;
    plan.stream.key = 42;
    plan.stream.lossPpm = lossPpm;
    plan.stream.paceNs = kPaceNs;
    plan.stream.retransmitNs = 2 * kOneWayNs;
    return plan;
}

sim::FlowSettings Settings(bool bySize)
{
    sim::FlowSettings settings;
    settings.concurrency = kMostSlots;
    if (bySize) {
        settings.sessionSize = 10 * kSegmentBytes;
    } else {
        settings.sessionDurationNs = 1'000'000;
    }
    return settings;
}

// Milliseconds, one per run: the whole read and its longest turn.
struct Read {
    std::vector<double> wholeMs;
    std::vector<double> turnMs;
};

Read Measure(bool bySize, int lossPpm)
{
    Read read;
    long long sink = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A seed of its own each run: nothing drawn before is kept to reuse.
        const sim::HttpFlow flow(0, Settings(bySize), Plan(lossPpm, 1000 + static_cast<std::uint64_t>(run)), true,
                                 kSecondNs);
        double whole = 0;
        double longest = 0;
        for (long long first = 0; first <= kIntervals; first += sim::kFlowTotalsPerTurn) {
            const long long start = NowNs();
            for (long long k = first; k < first + sim::kFlowTotalsPerTurn && k <= kIntervals; ++k) {
                const long long at = k * kSecondNs;
                sink += static_cast<long long>(flow.stateAt(at)) + flow.countersAt(at).retransmissions;
            }
            const double turn = static_cast<double>(NowNs() - start) / 1e6;
            whole += turn;
            longest = std::max(longest, turn);
        }
        read.wholeMs.push_back(whole);
        read.turnMs.push_back(longest);
    }
    if (sink == -1) {
        std::printf("\n");
    }
    return read;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    std::printf("%-10s %-10s %14s %18s\n", "kind", "link", "ms per read", "ms longest turn");
    bool met = true;
    for (const bool bySize : {true, false}) {
        const std::string kind = bySize ? "by size" : "by time";
        const Read lossless = Measure(bySize, 0);
        const Read lossy = Measure(bySize, 1000);
        for (const auto& [link, read] : {std::pair{"lossless", &lossless}, std::pair{"lossy", &lossy}}) {
            std::printf("%-10s %-10s %14.2f %18.2f\n", kind.c_str(), link, Median(read->wholeMs), Median(read->turnMs));
        }
        std::vector<double> shares;
        std::vector<double> ratios;
        for (int run = 0; run < kRuns; ++run) {
            shares.push_back(lossy.turnMs[run] / kBudgetMs);
            ratios.push_back(lossy.wholeMs[run] / std::max(lossless.wholeMs[run], 1e-3));
        }
        const double share = Median(shares);
        met = met && share <= kGoalShare;
        std::printf(
            "%s: the lossy read's longest turn takes %.3f of the 100 ms budget (goal: at most %.1f); the "
            "whole read %.1fx the lossless one\n",
            kind.c_str(), share, kGoalShare, Median(ratios));
        BurstmillBench::PrintFigureLine("http_history_bench", kind + ", longest turn of a lossy first read / 100 ms",
                                        "x", shares, "<= 0.1", share <= kGoalShare);
        BurstmillBench::PrintFigureLine("http_history_bench", kind + ", lossy / lossless whole first read", "x",
                                        ratios);
    }
    return met ? 0 : 1;
}
