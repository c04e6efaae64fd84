// The history records the simulator builds: which samples a reply lists,
// read after read, for a counter that grows by one every microsecond, and a
// reply listed in turns: the work each run does, and what the request answers.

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

// A sample of a reply listed in turns, as the wire carries it: {timestamp, count}.
using WireSample = std::vector<long long>;
using WireHistory = Korbalux::Communication::CounterHistory<WireSample>;

WireSample WireSampleOf(long long counts, long long atNs) { return {atNs, counts}; }

// The record a reply listed in turns carries, read back from its bytes.
WireHistory Decoded(const EncodedHistory& reply)
{
    using Korbalux::RPC::Unpack;
    WireHistory record;
    Unpack(Pack(reply), record);
    return record;
}

// What one read without a budget lists at `nowNs` from a fresh start (the
// running interval not listed, every closed one new to the connection).
WireHistory WholeRead(long long nowNs, long long bufferLength)
{
    std::map<long long, long long> boundaries{{0, 0}};
    long long listedThrough = 0;
    return SampleHistory<WireSample>(
        boundaries, kOriginNs, nowNs, kIntervalNs, bufferLength,
        [](long long atNs) { return (atNs - kOriginNs) / 1000; },
        [](long long total, long long before) { return total - before; }, WireSampleOf, &listedThrough,
        RunningSample::Omitted);
}

// What reading one boundary's totals, listing one sample and sending one
// interval cost.
struct Prices {
    long long total = 1;
    long long sample = 1;
    long long sent = 1;
};

// An object whose history a request lists in turns, as the multi-session
// HTTP histories list theirs (one connection, a buffer of kTurnBuffer closed
// intervals); the totals it reads and the samples it lists are counted.
class TurnedObject {
public:
    static constexpr long long kTurnBuffer = 60;

    TurnedObject() { sampler.startAt(kOriginNs, 0); }

    EncodedHistory& Read(HistoryListing& listing, long long nowNs, TurnBudget& turn, const Prices& prices)
    {
        return ListClosedIntervals(
            listing, sampler, listedThrough, nowNs, kIntervalNs, kTurnBuffer,
            [this, &prices](long long atNs, TurnBudget& budget) {
                budget.prepare(prices.total);
                ++totalsRead;
                return (atNs - kOriginNs) / 1000;
            },
            [](long long total, long long before) { return total - before; },
            [this](long long counts, long long atNs) {
                ++samplesListed;
                return WireSampleOf(counts, atNs);
            },
            turn, ListingPrices{prices.sample, prices.sent});
    }

    IntervalSampler<long long> sampler;
    long long listedThrough = 0;
    long long totalsRead = 0;
    long long samplesListed = 0;
};

// A request reading its objects, in order, in runs that each get a budget of
// `units` and the request's RequestKeep, as the dispatcher runs them: per run,
// the units of work each object did (totals read and samples listed at their
// prices), until the request answers with every object's record.
struct Runs {
    std::vector<std::vector<long long>> units;
    std::vector<WireHistory> answers;
};

Runs ReadInRuns(std::vector<TurnedObject*> objects, long long units, const Prices& prices,
                const std::function<long long(int run)>& nowOf)
{
    Runs runs;
    RequestKeep kept;
    for (int run = 0; runs.answers.empty(); ++run) {
        if (run == 10'000) {
            ADD_FAILURE() << "the request never answered";
            break;
        }
        TurnBudget turn(units);
        kept.rewind();
        std::vector<long long> before;
        for (const TurnedObject* object : objects) {
            before.push_back(object->totalsRead * prices.total + object->samplesListed * prices.sample);
        }
        try {
            std::vector<EncodedHistory*> listed;
            for (TurnedObject* object : objects) {
                listed.push_back(&object->Read(kept.take<HistoryListing>(), nowOf(run), turn, prices));
            }
            for (const EncodedHistory* reply : listed) {
                runs.answers.push_back(Decoded(*reply));
            }
        } catch (const ServeLater&) {
        }
        std::vector<long long> done;
        for (std::size_t n = 0; n < objects.size(); ++n) {
            done.push_back(objects[n]->totalsRead * prices.total + objects[n]->samplesListed * prices.sample -
                           before[n]);
        }
        runs.units.push_back(done);
    }
    return runs;
}

long long Sum(const std::vector<long long>& values) { return std::accumulate(values.begin(), values.end(), 0LL); }

// The work a run does, totals read and samples listed alike, stays within its
// budget, shared by every object of the request; a large reply is sent in a
// run that did nothing else; each object lists what one unlimited read lists,
// however many runs it took and whichever object was complete first.
TEST(IntervalHistoryTurnsTest, EachRunWorksWithinTheRequestsBudgetAndALargeReplyHasARunOfItsOwn)
{
    const long long now = End(100) + 300000;
    const WireHistory expected = WholeRead(now, TurnedObject::kTurnBuffer);
    ASSERT_EQ(expected.interval.size(), 60u);

    // The first object has every total already (another connection read
    // them); the two others have none.
    TurnedObject ready;
    {
        HistoryListing listing;
        TurnBudget unlimited(1'000'000);
        ready.Read(listing, now, unlimited, Prices{});
        ready.listedThrough = 0;
    }
    TurnedObject fresh;
    TurnedObject other;

    constexpr long long kUnits = 70;
    const Prices prices{10, 2, 1};
    const Runs runs = ReadInRuns({&ready, &fresh, &other}, kUnits, prices, [now](int) { return now; });
    ASSERT_EQ(runs.answers.size(), 3u);
    for (std::size_t run = 0; run < runs.units.size(); ++run) {
        SCOPED_TRACE(run);
        EXPECT_LE(Sum(runs.units[run]), kUnits);
    }
    EXPECT_EQ(Sum(runs.units.back()), 0);
    for (const WireHistory& answer : runs.answers) {
        EXPECT_EQ(answer.refreshTimestamp, now);
        EXPECT_EQ(answer.interval, expected.interval);
        EXPECT_EQ(answer.cumulative, expected.cumulative);
    }

    // The next request lists nothing twice; one that reads a total and lists
    // an interval answers at once.
    HistoryListing again;
    TurnBudget budget(kUnits);
    EXPECT_TRUE(Decoded(fresh.Read(again, now, budget, prices)).interval.empty());
    HistoryListing later;
    TurnBudget laterBudget(kUnits);
    const WireHistory next = Decoded(fresh.Read(later, End(101) + 1, laterBudget, prices));
    EXPECT_EQ(next.interval, (std::vector<WireSample>{{End(101), 1000}}));
    EXPECT_EQ(next.cumulative, (std::vector<WireSample>{{End(101), 101000}}));
}

// The first piece of every run goes ahead, however much it costs: a total
// dearer than the whole budget is read one a run, and the request still ends.
TEST(IntervalHistoryTurnsTest, EveryRunDoesOnePieceHoweverMuchItCosts)
{
    const long long now = End(100) + 300000;
    TurnedObject fresh;
    const Runs runs = ReadInRuns({&fresh}, 70, Prices{1000, 1, 1}, [now](int) { return now; });
    ASSERT_EQ(runs.answers.size(), 1u);
    // 61 totals (boundaries 40 to 100), each in a run of its own.
    EXPECT_EQ(fresh.totalsRead, 61);
    for (std::size_t run = 0; run < runs.units.size(); ++run) {
        EXPECT_LT(runs.units[run][0], 2000) << run;
    }
    EXPECT_EQ(runs.answers[0].interval, WholeRead(now, TurnedObject::kTurnBuffer).interval);
}

// Where intervals close faster than a request's runs read their totals (a real
// clock, short intervals), the request still ends: every run lists up to the
// moment its first run had, and the next request goes on from there.
TEST(IntervalHistoryTurnsTest, ARequestThatRunsAgainListsUpToItsFirstRunsMoment)
{
    const long long start = End(100) + 300000;
    TurnedObject fresh;
    // Twenty intervals close between two runs; a run reads seven totals.
    const Runs runs =
        ReadInRuns({&fresh}, 70, Prices{10, 0, 0}, [start](int run) { return start + run * 20 * kIntervalNs; });
    ASSERT_EQ(runs.answers.size(), 1u);
    const WireHistory expected = WholeRead(start, TurnedObject::kTurnBuffer);
    EXPECT_EQ(runs.answers[0].interval, expected.interval);
    EXPECT_EQ(runs.answers[0].cumulative, expected.cumulative);
    EXPECT_EQ(runs.answers[0].refreshTimestamp, start);

    HistoryListing next;
    TurnBudget unlimited(1'000'000);
    EXPECT_EQ(Decoded(fresh.Read(next, start + 2 * kIntervalNs, unlimited, Prices{})).interval,
              (std::vector<WireSample>{{End(101), 1000}, {End(102), 1000}}));
}

// A run whose buffer has moved past every boundary kept (the origin) trims
// them all, and the budget refuses the total it needs next: sampling goes on
// (a read that started it again would trim and stop again, for ever), and the
// next run reads the boundaries the reply needs.
TEST(IntervalHistoryTurnsTest, ARunThatTrimsEveryBoundaryKeptLeavesSamplingToGoOn)
{
    TurnedObject object;
    const long long now = End(100) + 1;
    HistoryListing listing;
    TurnBudget spent(10);
    spent.prepare(10);
    EXPECT_THROW(object.Read(listing, now, spent, Prices{10, 1, 1}), ServeLater);
    EXPECT_TRUE(object.sampler.boundaries.empty());
    EXPECT_TRUE(object.sampler.started());

    TurnBudget unlimited(1'000'000);
    EXPECT_EQ(Decoded(object.Read(listing, now, unlimited, Prices{})).interval,
              WholeRead(now, TurnedObject::kTurnBuffer).interval);
}

// A listing begun before sampling started again (the interval changed, a new
// flow) begins again from the new start, at the moment of the run that finds
// it stale.
TEST(IntervalHistoryTurnsTest, AListingBegunBeforeSamplingRestartedBeginsAgain)
{
    TurnedObject object;
    HistoryListing listing;
    TurnBudget first(25);
    EXPECT_THROW(object.Read(listing, End(10), first, Prices{10, 1, 1}), ServeLater);
    ASSERT_EQ(listing.listed, 2);

    object.sampler.startAt(End(20), 20'000);
    TurnBudget second(1'000'000);
    const WireHistory restarted = Decoded(object.Read(listing, End(23) + 1, second, Prices{}));
    EXPECT_EQ(restarted.refreshTimestamp, End(23) + 1);
    EXPECT_EQ(restarted.interval, (std::vector<WireSample>{{End(21), 1000}, {End(22), 1000}, {End(23), 1000}}));
}

} // namespace
} // namespace sim
