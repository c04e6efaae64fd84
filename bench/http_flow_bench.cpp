// The simulator's cost of a multi-session HTTP flow as its session count grows:
// one flow over an hour of simulated time whose sessions each last an hour /
// N (N = 1, 100, 10,000), on a link with latency and loss, read at 1,000
// moments spread over the hour (the status and the counters, as the flow's
// commands read them). A flow is counted in closed form per slot, so the cost
// per read should barely grow with N: the goal is at most twice the cost of one
// session at 10,000.
//
// Prints, per session count and kind of session (by duration, by size), the
// median over 5 runs of the time per read and its spread, then the ratio of
// 10,000 sessions to 1 beside the goal. Arguments are ignored.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/http/HttpFlow.h"
#include "sim/tcp/TcpTransfer.h"

namespace {

constexpr long long kHourNs = 3'600'000'000'000LL;
constexpr long long kOneWayNs = 1'000'000;
constexpr long long kPaceNs = 12'304;
constexpr long long kSegmentBytes = 1460;
constexpr int kReads = 1000;
constexpr int kRuns = 5;
constexpr int kSlots = 1;
constexpr double kGoalRatio = 2.0;

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

sim::TcpPathPlan Plan()
{
    sim::TcpPathPlan plan;
    plan.outcome = sim::PathOutcome::Connected;
    plan.oneWayNs = kOneWayNs;
    plan.resolveNs = 2 * kOneWayNs;
    plan.segmentBytes = kSegmentBytes;
    plan.stream.seed = 1;
    plan.stream.key = 42;
    plan.stream.lossPpm = 1000;
    plan.stream.paceNs = kPaceNs;
    plan.stream.retransmitNs = 2 * kOneWayNs;
    return plan;
}

// A flow of `kSlots` slot(s) running `sessions` sessions over the hour.
sim::FlowSettings Settings(long long sessions, bool bySize)
{
    sim::FlowSettings settings;
    settings.concurrency = kSlots;
    settings.totalDurationNs = kHourNs;
    const long long sessionNs = kHourNs * kSlots / sessions;
    if (bySize) {
        // The segments that fill a session after its handshake and request.
        settings.sessionSize = std::max(1LL, (sessionNs - 4 * kOneWayNs) / kPaceNs) * kSegmentBytes;
    } else {
        settings.sessionDurationNs = sessionNs - 2 * kOneWayNs;
    }
    return settings;
}

// Nanoseconds per read, the median of kRuns runs, and the runs' spread.
struct Cost {
    double median = 0;
    double spread = 0;
    long long sessions = 0;
};

Cost Measure(long long sessions, bool bySize)
{
    std::vector<double> perRead;
    long long counted = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new flow each run, so that nothing it caches carries over.
        const sim::HttpFlow flow(0, Settings(sessions, bySize), Plan(), true, 1'000'000'000LL);
        long long sink = 0;
        const long long start = NowNs();
        for (int read = 1; read <= kReads; ++read) {
            const long long at = kHourNs / kReads * read;
            sink += static_cast<long long>(flow.stateAt(at)) + flow.countersAt(at, sim::FlowView::Client).bytes;
        }
        perRead.push_back(static_cast<double>(NowNs() - start) / kReads);
        const sim::FlowCounters done = flow.countersAt(kHourNs);
        counted = done.sessionsCompleted + (sink == -1 ? 1 : 0);
    }
    std::sort(perRead.begin(), perRead.end());
    return {perRead[kRuns / 2], perRead.back() - perRead.front(), counted};
}

} // namespace

int main()
{
    std::printf("%-10s %10s %14s %16s %12s\n", "sessions", "kind", "counted", "ns per read", "spread ns");
    bool met = true;
    for (const bool bySize : {false, true}) {
        const char* kind = bySize ? "by size" : "by time";
        double one = 0;
        double many = 0;
        for (const long long sessions : {1LL, 100LL, 10000LL}) {
            const Cost cost = Measure(sessions, bySize);
            std::printf("%-10lld %10s %14lld %16.0f %12.0f\n", sessions, kind, cost.sessions, cost.median, cost.spread);
            (sessions == 1 ? one : many) = cost.median;
        }
        const double ratio = many / std::max(one, 1.0);
        met = met && ratio <= kGoalRatio;
        std::printf("%s: 10,000 sessions cost %.2fx one session per read (goal: at most %.1fx)\n", kind, ratio,
                    kGoalRatio);
    }
    return met ? 0 : 1;
}
