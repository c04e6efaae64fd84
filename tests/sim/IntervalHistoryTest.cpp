// The history records the simulator builds: which samples a reply lists,
// read after read, for a counter that grows by one every microsecond, and a
// read in turns: the work each run does, and what the request answers.

#include "sim/IntervalHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace sim {
namespace {

constexpr long long kIntervalNs = 1000000; // 1000 counts per interval
constexpr long long kOriginNs = 5000000;

// (timestamp, count) on the wire.
using Sample = std::pair<long long, long long>;

// The end of interval k, which stamps its samples.
long long End(long long k) { return kOriginNs + k * kIntervalNs; }

class IntervalHistoryTest : public ::testing::Test {
protected:
    // Reads at `nowNs`; `listedThrough` as the stream and frame samplers keep
    // it, or null as the port sampler reads.
    Korbalux::Communication::CounterHistory<Sample> ReadAt(long long nowNs, long long* listedThrough,
                                                           long long bufferLength = 4)
    {
        return SampleHistory<Sample>(
            boundaries, kOriginNs, nowNs, kIntervalNs, bufferLength,
            [](long long atNs) { return (atNs - kOriginNs) / 1000; },
            [](long long total, long long before) { return total - before; },
            [](long long counts, long long atNs) { return Sample(atNs, counts); }, listedThrough);
    }

    std::map<long long, long long> boundaries{{0, 0}};
};

TEST_F(IntervalHistoryTest, EachReadListsTheIntervalsClosedSinceThePreviousOneAndTheRunningOne)
{
    long long listedThrough = 0;
    auto first = ReadAt(End(0) + 300000, &listedThrough);
    EXPECT_EQ(first.interval, (std::vector<Sample>{{End(1), 300}}));
    EXPECT_EQ(first.cumulative, (std::vector<Sample>{{End(1), 300}}));
    EXPECT_EQ(first.refreshTimestamp, End(0) + 300000);

    // The running interval of the previous read comes first, now closed.
    auto second = ReadAt(End(2) + 500000, &listedThrough);
    EXPECT_EQ(second.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 500}}));
    EXPECT_EQ(second.cumulative, (std::vector<Sample>{{End(1), 1000}, {End(2), 2000}, {End(3), 2500}}));

    // Within the same interval: the running one only.
    auto third = ReadAt(End(2) + 700000, &listedThrough);
    EXPECT_EQ(third.interval, (std::vector<Sample>{{End(3), 700}}));
    EXPECT_EQ(third.cumulative, (std::vector<Sample>{{End(3), 2700}}));
    EXPECT_EQ(listedThrough, 2);
}

TEST_F(IntervalHistoryTest, IntervalsThatLeftTheBufferBetweenReadsAreNotListed)
{
    long long listedThrough = 0;
    ReadAt(End(0) + 1, &listedThrough);
    // A buffer of four: three closed intervals (8, 9 and 10) and the running one.
    auto late = ReadAt(End(10) + 1000, &listedThrough);
    EXPECT_EQ(late.interval, (std::vector<Sample>{{End(8), 1000}, {End(9), 1000}, {End(10), 1000}, {End(11), 1}}));
    EXPECT_EQ(late.cumulative.front(), Sample(End(8), 8000));
}

TEST_F(IntervalHistoryTest, WithoutACursorEveryReadListsTheWholeBuffer)
{
    ReadAt(End(0) + 1000, nullptr);
    ReadAt(End(1) + 1000, nullptr);
    auto third = ReadAt(End(2) + 1000, nullptr);
    EXPECT_EQ(third.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 1}}));
    auto fourth = ReadAt(End(2) + 2000, nullptr);
    EXPECT_EQ(fourth.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 2}}));
}

// ---- Reads in turns ------------------------------------------------------------

// An object whose history a request reads in turns, as the multi-session HTTP
// histories read theirs (connection 1, a buffer of kTurnBuffer closed
// intervals, the running one not listed); the totals it reads are counted.
class TurnedObject {
public:
    TurnedObject() { sampler.startAt(kOriginNs, 0); }

    Korbalux::Communication::CounterHistory<Sample> Read(std::uint64_t request, long long nowNs, TurnBudget* turn,
                                                         long long unitsPerTotal)
    {
        const auto read = sampler.readFor(1, request, nowNs);
        return SampleHistory<Sample>(
            sampler.boundaries, kOriginNs, read.nowNs, kIntervalNs, kTurnBuffer,
            [this](long long atNs) {
                ++totalsRead;
                return (atNs - kOriginNs) / 1000;
            },
            [](long long total, long long before) { return total - before; },
            [](long long counts, long long atNs) { return Sample(atNs, counts); }, read.listedThrough,
            RunningSample::Omitted, turn, unitsPerTotal);
    }

    static constexpr long long kTurnBuffer = 60;
    IntervalSampler<long long> sampler;
    long long totalsRead = 0;
};

// What one read without a budget lists at `nowNs` from a fresh start.
Korbalux::Communication::CounterHistory<Sample> WholeRead(long long nowNs)
{
    TurnedObject whole;
    return whole.Read(1, nowNs, nullptr, 1);
}

// A request reading its objects, in order, in runs that each get a budget of
// `units`: per run, the totals each object read, until the request answers.
struct Runs {
    std::vector<std::vector<long long>> totals;
    std::vector<Korbalux::Communication::CounterHistory<Sample>> answers;
};

Runs ReadInRuns(std::vector<TurnedObject*> objects, std::uint64_t request, long long units, long long unitsPerTotal,
                const std::function<long long(int run)>& nowOf)
{
    Runs runs;
    for (int run = 0; runs.answers.empty(); ++run) {
        if (run == 10'000) {
            ADD_FAILURE() << "the request never answered";
            break;
        }
        TurnBudget turn(units);
        std::vector<long long> before;
        for (TurnedObject* object : objects) {
            before.push_back(object->totalsRead);
        }
        std::vector<Korbalux::Communication::CounterHistory<Sample>> answers;
        try {
            for (TurnedObject* object : objects) {
                answers.push_back(object->Read(request, nowOf(run), &turn, unitsPerTotal));
            }
            runs.answers = std::move(answers);
        } catch (const ServeLater&) {
        }
        std::vector<long long> read;
        for (std::size_t n = 0; n < objects.size(); ++n) {
            read.push_back(objects[n]->totalsRead - before[n]);
        }
        runs.totals.push_back(read);
    }
    return runs;
}

long long Sum(const std::vector<long long>& values) { return std::accumulate(values.begin(), values.end(), 0LL); }

// The totals a run reads stay within its budget, shared by every object of the
// request; a large answer is built in a run that read nothing; each object
// lists what one unlimited read lists, however many runs it took and whichever
// object was complete first.
TEST(IntervalHistoryTurnsTest, EachRunReadsWithinTheRequestsBudgetAndALargeAnswerHasARunOfItsOwn)
{
    const long long now = End(100) + 300000;
    const auto expected = WholeRead(now);
    ASSERT_EQ(expected.interval.size(), 60u);

    // The first object has every total already (another request read them);
    // the two others have none.
    TurnedObject ready;
    ready.Read(7, now, nullptr, 1);
    ready.sampler.listedThrough[1] = 0;
    TurnedObject fresh;
    TurnedObject other;

    constexpr long long kUnits = 70;
    constexpr long long kUnitsPerTotal = 10;
    const Runs runs = ReadInRuns({&ready, &fresh, &other}, 9, kUnits, kUnitsPerTotal, [now](int) { return now; });
    for (std::size_t run = 0; run < runs.totals.size(); ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(runs.totals[run][0], 0);
        EXPECT_LE(Sum(runs.totals[run]), kUnits / kUnitsPerTotal);
    }
    // 61 totals each (boundaries 40 to 100): nine runs each (eight of seven,
    // one of five), then one for the answers.
    EXPECT_EQ(runs.totals.size(), 2 * 9 + 1);
    EXPECT_EQ(Sum(runs.totals.back()), 0);
    ASSERT_EQ(runs.answers.size(), 3u);
    for (const auto& answer : runs.answers) {
        EXPECT_EQ(answer.interval, expected.interval);
        EXPECT_EQ(answer.cumulative, expected.cumulative);
    }

    // The next request lists nothing twice; one that reads a total and lists
    // an interval answers at once.
    TurnBudget again(kUnits);
    EXPECT_TRUE(fresh.Read(10, now, &again, kUnitsPerTotal).interval.empty());
    TurnBudget later(kUnits);
    const auto next = fresh.Read(11, End(101) + 1, &later, kUnitsPerTotal);
    EXPECT_EQ(next.interval, (std::vector<Sample>{{End(101), 1000}}));
}

TEST(IntervalHistoryTurnsTest, EveryRunReadsATotalHoweverMuchItCosts)
{
    const long long now = End(100) + 300000;
    TurnedObject fresh;
    const Runs runs = ReadInRuns({&fresh}, 3, 70, 1000, [now](int) { return now; });
    ASSERT_EQ(runs.totals.size(), 62u);
    ASSERT_EQ(runs.answers.size(), 1u);
    for (std::size_t run = 0; run + 1 < runs.totals.size(); ++run) {
        EXPECT_EQ(runs.totals[run][0], 1) << run;
    }
    EXPECT_EQ(runs.answers[0].interval, WholeRead(now).interval);
}

// Where intervals close faster than a request's runs read their totals (a real
// clock, short intervals), the request still ends: every run lists up to the
// moment its first run had, and the next request goes on from there.
TEST(IntervalHistoryTurnsTest, ARequestThatRunsAgainListsUpToItsFirstRunsMoment)
{
    const long long start = End(100) + 300000;
    TurnedObject fresh;
    // Twenty intervals close between two runs; a run reads seven totals.
    const Runs runs = ReadInRuns({&fresh}, 5, 70, 10, [start](int run) { return start + run * 20 * kIntervalNs; });
    ASSERT_EQ(runs.answers.size(), 1u);
    const auto expected = WholeRead(start);
    EXPECT_EQ(runs.answers[0].interval, expected.interval);
    EXPECT_EQ(runs.answers[0].cumulative, expected.cumulative);
    EXPECT_EQ(runs.answers[0].refreshTimestamp, start);

    const auto next = fresh.Read(6, start + 2 * kIntervalNs, nullptr, 1);
    EXPECT_EQ(next.interval, (std::vector<Sample>{{End(101), 1000}, {End(102), 1000}}));
}

} // namespace
} // namespace sim
