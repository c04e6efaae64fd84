// The sleep of a bulk start until the start time: the destruction of an object
// it watches ends it, before or during the sleep, and only such a destruction;
// an interruption ends it as it ends any wait.

#include "api/hubstead/DepartureWatch.h"

#include <chrono>
#include <climits>
#include <future>

#include <gtest/gtest.h>

#include "rpc/ReplyWait.h"

namespace API::Detail {
namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr long long kHourNs = 3600LL * 1000000000LL;

TEST(DepartureWatchTest, AWatchedObjectDestroyedDuringTheSleepEndsItLongBeforeItsEnd)
{
    int roamling = 0, hubstead = 0;
    DepartureWatch watch({&hubstead, &roamling});
    std::promise<void> sleeping;
    std::future<bool> slept = std::async(std::launch::async, [&watch, &sleeping] {
        sleeping.set_value();
        return watch.SleepUntil(NowNs() + kHourNs);
    });
    sleeping.get_future().wait();
    DepartureWatch::Departing(&roamling);
    // An hour away otherwise; before or during the sleep, the answer is the same.
    EXPECT_TRUE(slept.get());
}

TEST(DepartureWatchTest, OnlyAWatchedObjectEndsTheSleep)
{
    struct Row {
        const char* name;
        bool departs;
        long long untilNs;
        bool expected;
    };
    int watched = 0, other = 0;
    const Row rows[] = {
        {"a watched object went before the sleep", true, kHourNs, true},
        {"another object went", false, 0, false},
        {"nothing went", false, -kHourNs, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DepartureWatch watch({&watched});
        DepartureWatch::Departing(row.departs ? &watched : &other);
        EXPECT_EQ(watch.SleepUntil(NowNs() + row.untilNs), row.expected);
    }
    // A watch no longer there is not woken.
    DepartureWatch::Departing(&watched);
}

TEST(DepartureWatchTest, AnInterruptionEndsTheSleep)
{
    int watched = 0;
    DepartureWatch watch({&watched});
    Korbalux::RPC::SetInterruptionCheck([]() noexcept { return true; });
    EXPECT_THROW(watch.SleepUntil(NowNs() + kHourNs), Korbalux::RPC::WaitInterrupted);
    Korbalux::RPC::SetInterruptionCheck(nullptr);
}

TEST(DepartureWatchTest, AStartTimeAtTheEndsOfTheClockIsNoOverflow)
{
    int watched = 0;
    DepartureWatch watch({&watched});
    EXPECT_FALSE(watch.SleepUntil(LLONG_MIN));
    DepartureWatch::Departing(&watched);
    EXPECT_TRUE(watch.SleepUntil(LLONG_MAX));
}

} // namespace
} // namespace API::Detail
