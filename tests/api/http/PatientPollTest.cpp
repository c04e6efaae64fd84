// The pacing of the HTTP clients' waits on a clock of the test's own: the
// delays grow as polls go by, the rest of the limit is slept before the last
// poll, and a poll whose reply is slow takes its time from the limit, so a
// wait ends within its limit plus the one poll under way.

#include "api/http/PatientPoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace API::Detail {
namespace {

constexpr long long kMs = 1'000'000;

struct Row {
    std::string name;
    PollPacing::DelayRule rule;
    long long firstDelayMs;
    long long timeoutNs;
    // How long each poll takes (its reply's wait).
    long long pollNs;
    std::vector<long long> sleepsNs;
};

TEST(PollPacingTest, SleepsTheGrowingDelaysThenTheRestAndEndsWithinTheLimitPlusOnePoll)
{
    using Rule = PollPacing::DelayRule;
    const std::vector<Row> rows = {
        {"a connection wait of 250 ms", Rule::WhileMoreThanDelay, 100, 250 * kMs, 0, {100 * kMs, 110 * kMs, 40 * kMs}},
        {"a finish wait of 1.5 s: full delays while more than a second is left",
         Rule::WhileMoreThanOneSecond,
         50,
         1500 * kMs,
         0,
         {50 * kMs, 55 * kMs, 60 * kMs, 66 * kMs, 72 * kMs, 79 * kMs, 86 * kMs, 94 * kMs, 938 * kMs}},
        {"no time at all: the first poll only", Rule::WhileMoreThanOneSecond, 50, 0, 0, {}},
        {"a limit below 0", Rule::WhileMoreThanDelay, 100, -5, 0, {}},
        {"polls of 30 ms count against the limit",
         Rule::WhileMoreThanDelay,
         100,
         250 * kMs,
         30 * kMs,
         {100 * kMs, 90 * kMs}},
        {"a server that holds each reply a second",
         Rule::WhileMoreThanOneSecond,
         50,
         2000 * kMs,
         1000 * kMs,
         {1000 * kMs}},
        {"a reply slower than the whole limit", Rule::WhileMoreThanOneSecond, 50, 2000 * kMs, 7500 * kMs, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        long long now = 1'000'000'000'000;
        const long long begin = now;
        std::vector<long long> slept;
        PollPacing pacing(row.timeoutNs, row.firstDelayMs, row.rule,
                          WaitClock{[&now] { return now; },
                                    [&now, &slept](long long ns) {
                                        slept.push_back(ns);
                                        now += ns;
                                    }});
        int polls = 0;
        do {
            ++polls;
            now += row.pollNs;
        } while (pacing.SleepBeforeNextPoll());
        EXPECT_EQ(slept, row.sleepsNs);
        EXPECT_EQ(polls, static_cast<int>(row.sleepsNs.size()) + 1);
        EXPECT_LE(now - begin, std::max(0LL, row.timeoutNs) + row.pollNs);
    }
}

} // namespace
} // namespace API::Detail
