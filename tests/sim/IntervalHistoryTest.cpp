// The history records the simulator builds: which samples a reply lists,
// read after read, for a counter that grows by one every microsecond; what a
// restart of the counting within an interval leaves there, whenever anybody
// reads; and a reply listed in turns: the work each run does, and what the
// request answers.

#include "sim/IntervalHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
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

// A counter that grows by one every microsecond from `zeroNs`, where its
// counting last started, as a sampler reads it; the totals it gives are
// counted and priced.
struct Counting {
    long long zeroNs = kOriginNs;
    long long buffer = 4;
    long long price = 1;
    long long totalsRead = 0;

    long long totalAt(long long atNs, TurnBudget& turn)
    {
        turn.prepare(price);
        ++totalsRead;
        return atNs < zeroNs ? 0 : (atNs - zeroNs) / 1000;
    }
    static long long minus(long long later, long long earlier) { return later - earlier; }
    static long long combine(long long before, long long after) { return before + after; }
    long long keep() const { return buffer; }
};

Sample SampleOf(long long counts, long long atNs) { return {atNs, counts}; }

class IntervalHistoryTest : public ::testing::Test {
protected:
    IntervalHistoryTest() { sampler.startAt(kOriginNs, kIntervalNs); }

    // What the server's store does before every command at `nowNs`.
    void CatchUp(long long nowNs)
    {
        TurnBudget unlimited(1'000'000'000);
        sampler.takeDue(counting, nowNs, unlimited);
    }
    // The counters are cleared at `atNs`, the sampler told first; the client
    // on `droppedBy` dropped its samples as it asked.
    void ClearAt(long long atNs, std::optional<std::uint64_t> droppedBy)
    {
        CatchUp(atNs);
        TurnBudget unlimited(1'000'000'000);
        sampler.clearAt(counting, atNs, kIntervalNs, unlimited, droppedBy);
        counting.zeroNs = atNs;
    }
    // Reads at `nowNs`; `listedThrough` as the stream and frame samplers keep
    // it, or null as the port sampler reads.
    Korbalux::Communication::CounterHistory<Sample> ReadAt(long long nowNs, long long* listedThrough)
    {
        CatchUp(nowNs);
        return SampleHistory<Sample>(sampler, counting, nowNs, counting.buffer, SampleOf, listedThrough);
    }
    // The counting starts again at `atNs`, the sampler told first.
    void RestartAt(long long atNs)
    {
        CatchUp(atNs);
        TurnBudget unlimited(1'000'000'000);
        sampler.restartCounting(counting, atNs, unlimited);
        counting.zeroNs = atNs;
    }

    Counting counting;
    IntervalSampler<long long> sampler;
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
    EXPECT_EQ(listedThrough, End(2));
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

// A long move of the clock takes only the boundaries the buffer keeps: a
// buffer of four lists three closed intervals (8, 9 and 10) and the running
// one, and nothing before them is ever listed, even once the buffer grows.
TEST_F(IntervalHistoryTest, ALongMoveTakesOnlyTheBoundariesTheBufferKeeps)
{
    long long listedThrough = 0;
    ReadAt(End(0) + 1, &listedThrough);
    const long long before = counting.totalsRead;
    auto late = ReadAt(End(10) + 1000, &listedThrough);
    EXPECT_EQ(late.interval, (std::vector<Sample>{{End(8), 1000}, {End(9), 1000}, {End(10), 1000}, {End(11), 1}}));
    EXPECT_EQ(late.cumulative.front(), Sample(End(8), 8000));
    // Boundaries 6 to 10, and the running interval's totals.
    EXPECT_EQ(counting.totalsRead - before, 6);

    counting.buffer = 20;
    long long fresh = 0;
    EXPECT_EQ(ReadAt(End(10) + 1000, &fresh).interval.front(), Sample(End(7), 1000));
}

// The counting starts again within interval 2: that interval counts what was
// counted before and after, the cumulative samples count from the restart,
// and a reader at every boundary and one reading once get the same samples.
TEST_F(IntervalHistoryTest, ARestartWithinAnIntervalCountsBothPartsThereWhateverTheReads)
{
    const long long restartNs = End(1) + 400000;
    std::map<long long, std::pair<long long, long long>> often;
    std::map<long long, std::pair<long long, long long>> once;
    for (auto* samples : {&often, &once}) {
        counting = Counting{};
        sampler.startAt(kOriginNs, kIntervalNs);
        long long listedThrough = 0;
        const std::vector<long long> reads = samples == &often
                                                 ? std::vector<long long>{End(1), restartNs, End(2), End(3) + 1}
                                                 : std::vector<long long>{End(3) + 1};
        for (const long long readNs : reads) {
            if (readNs > restartNs && counting.zeroNs != restartNs) {
                RestartAt(restartNs);
            }
            const auto record = ReadAt(readNs, &listedThrough);
            for (std::size_t n = 0; n < record.interval.size(); ++n) {
                (*samples)[record.interval[n].first] = {record.interval[n].second, record.cumulative[n].second};
            }
        }
    }
    using Listed = std::map<long long, std::pair<long long, long long>>;
    EXPECT_EQ(once,
              (Listed{{End(1), {1000, 1000}}, {End(2), {1000, 600}}, {End(3), {1000, 1600}}, {End(4), {0, 1600}}}));
    EXPECT_EQ(often, once);
}

// The tie rule: a restart at exactly a boundary leaves that boundary's
// interval and totals to the counting before it.
TEST_F(IntervalHistoryTest, ARestartAtABoundaryLeavesItToTheCountingBefore)
{
    RestartAt(End(2));
    long long listedThrough = 0;
    const auto record = ReadAt(End(3) + 1000, &listedThrough);
    EXPECT_EQ(record.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 1000}, {End(4), 1}}));
    EXPECT_EQ(record.cumulative, (std::vector<Sample>{{End(1), 1000}, {End(2), 2000}, {End(3), 1000}, {End(4), 1001}}));
}

// A clear within interval 3 cuts it at the clear's moment: every reader lists
// the cut interval after those before it and then the new sampling's, whether
// it read before the clear or not, with a cursor or the whole buffer; the
// connection that asked for the clear, and dropped its samples, lists from
// the new sampling on.
TEST_F(IntervalHistoryTest, AClearCutsTheRunningIntervalAtItsMomentAndListsItToEveryReaderButTheOneThatAsked)
{
    constexpr std::uint64_t kAsked = 7;
    constexpr std::uint64_t kPolled = 8;
    constexpr std::uint64_t kOnce = 9;
    const long long clearNs = End(2) + 400000;
    const long long next = clearNs + kIntervalNs;
    counting.buffer = 6;

    ReadAt(End(2) + 100000, &sampler.listedTo(kPolled));
    ReadAt(End(2) + 100000, &sampler.listedTo(kAsked));
    ClearAt(clearNs, kAsked);

    const long long endNs = End(4) + 1;
    const auto polled = ReadAt(endNs, &sampler.listedTo(kPolled));
    // The running interval of the previous read, stamped End(3), was cut.
    EXPECT_EQ(polled.interval, (std::vector<Sample>{{clearNs, 400}, {next, 1000}, {next + kIntervalNs, 600}}));
    EXPECT_EQ(polled.cumulative, (std::vector<Sample>{{clearNs, 2400}, {next, 1000}, {next + kIntervalNs, 1600}}));
    const auto once = ReadAt(endNs, &sampler.listedTo(kOnce));
    EXPECT_EQ(
        once.interval,
        (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {clearNs, 400}, {next, 1000}, {next + kIntervalNs, 600}}));
    EXPECT_EQ(ReadAt(endNs, &sampler.listedTo(kAsked)).interval,
              (std::vector<Sample>{{next, 1000}, {next + kIntervalNs, 600}}));

    // The whole buffer (five closed intervals and the running one) holds
    // what the clear left before the new sampling's; the asker's, none of it.
    counting.buffer = 4;
    EXPECT_EQ(ReadAt(endNs, nullptr).interval,
              (std::vector<Sample>{{End(2), 1000}, {clearNs, 400}, {next, 1000}, {next + kIntervalNs, 600}}));
    EXPECT_EQ(SampleHistory<Sample>(sampler, counting, endNs, counting.buffer, SampleOf, nullptr, RunningSample::Listed,
                                    clearNs)
                  .interval,
              (std::vector<Sample>{{next, 1000}, {next + kIntervalNs, 600}}));
}

// A clear at exactly a boundary cuts nothing: that boundary's interval is the
// last one before it.
TEST_F(IntervalHistoryTest, AClearAtABoundaryCutsNothing)
{
    ClearAt(End(2), std::nullopt);
    const auto record = ReadAt(End(3) + 1000, nullptr);
    EXPECT_EQ(record.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 1000}, {End(4), 1}}));
    EXPECT_EQ(record.cumulative, (std::vector<Sample>{{End(1), 1000}, {End(2), 2000}, {End(3), 1000}, {End(4), 1001}}));
}

// A sampling whose origin lies ahead (a request still to start) lists nothing
// before it; its first interval counts from the moment before the origin.
TEST_F(IntervalHistoryTest, NothingIsListedBeforeTheOrigin)
{
    counting.zeroNs = End(2);
    sampler.startAt(End(2), kIntervalNs);
    long long listedThrough = 0;
    const auto early = ReadAt(End(1), &listedThrough);
    EXPECT_TRUE(early.interval.empty());
    EXPECT_TRUE(early.cumulative.empty());
    EXPECT_EQ(ReadAt(End(3) + 1000, &listedThrough).interval, (std::vector<Sample>{{End(3), 1000}, {End(4), 1}}));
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
    IntervalSampler<long long> sampler;
    sampler.startAt(kOriginNs, kIntervalNs);
    Counting counting;
    counting.buffer = bufferLength;
    long long listedThrough = 0;
    return SampleHistory<WireSample>(sampler, counting, nowNs, bufferLength, WireSampleOf, &listedThrough,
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
// intervals): each run takes the boundaries due first, then lists; the totals
// it reads and the samples it lists are counted.
class TurnedObject {
public:
    static constexpr long long kTurnBuffer = 60;

    TurnedObject()
    {
        sampler.startAt(kOriginNs, kIntervalNs);
        counting.buffer = kTurnBuffer;
    }

    EncodedHistory& Read(HistoryListing& listing, long long nowNs, TurnBudget& turn, const Prices& prices)
    {
        counting.price = prices.total;
        sampler.takeDue(counting, nowNs, turn);
        return ListClosedIntervals(
            listing, sampler, counting, listedThrough, nowNs, kTurnBuffer,
            [this](long long counts, long long atNs) {
                ++samplesListed;
                return WireSampleOf(counts, atNs);
            },
            turn, ListingPrices{prices.sample, prices.sent});
    }

    IntervalSampler<long long> sampler;
    Counting counting;
    long long listedThrough = 0;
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

long long Work(const TurnedObject& object, const Prices& prices)
{
    return object.counting.totalsRead * prices.total + object.samplesListed * prices.sample;
}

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
            before.push_back(Work(*object, prices));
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
            done.push_back(Work(*objects[n], prices) - before[n]);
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

    // The first object has every boundary taken already (the server's
    // catch-up took them); the two others have none.
    TurnedObject ready;
    {
        TurnBudget unlimited(1'000'000);
        ready.sampler.takeDue(ready.counting, now, unlimited);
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

    // The next request lists nothing twice; one a boundary later lists it.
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
// dearer than the whole budget is taken one a run, and the request still ends.
TEST(IntervalHistoryTurnsTest, EveryRunDoesOnePieceHoweverMuchItCosts)
{
    const long long now = End(100) + 300000;
    TurnedObject fresh;
    const Runs runs = ReadInRuns({&fresh}, 70, Prices{1000, 1, 1}, [now](int) { return now; });
    ASSERT_EQ(runs.answers.size(), 1u);
    // The origin's and 61 boundaries' totals (40 to 100), each in a run of its own.
    EXPECT_EQ(fresh.counting.totalsRead, 62);
    for (std::size_t run = 0; run < runs.units.size(); ++run) {
        EXPECT_LT(runs.units[run][0], 2000) << run;
    }
    EXPECT_EQ(runs.answers[0].interval, WholeRead(now, TurnedObject::kTurnBuffer).interval);
}

// Where intervals close faster than a request's runs take their totals (a
// real clock, short intervals), the request still ends: every run lists up to
// the moment its first run had, the boundaries it lists staying while later
// ones push the buffer on, and the next request goes on from there.
TEST(IntervalHistoryTurnsTest, ARequestThatRunsAgainListsUpToItsFirstRunsMoment)
{
    const long long start = End(100) + 300000;
    TurnedObject fresh;
    // Twenty intervals close between two runs; a run lists 35 samples.
    const Runs runs =
        ReadInRuns({&fresh}, 70, Prices{0, 2, 0}, [start](int run) { return start + run * 20 * kIntervalNs; });
    ASSERT_EQ(runs.answers.size(), 1u);
    ASSERT_GT(runs.units.size(), 3u);
    const WireHistory expected = WholeRead(start, TurnedObject::kTurnBuffer);
    EXPECT_EQ(runs.answers[0].interval, expected.interval);
    EXPECT_EQ(runs.answers[0].cumulative, expected.cumulative);
    EXPECT_EQ(runs.answers[0].refreshTimestamp, start);

    HistoryListing next;
    TurnBudget unlimited(1'000'000);
    const long long nextNs = start + static_cast<long long>(runs.units.size() - 1) * 20 * kIntervalNs;
    const WireHistory following = Decoded(fresh.Read(next, nextNs, unlimited, Prices{}));
    ASSERT_FALSE(following.interval.empty());
    EXPECT_EQ(following.interval.back(), (WireSample{End((nextNs - kOriginNs) / kIntervalNs), 1000}));
}

// Boundaries a run could not afford are taken by the next, from where the
// first stopped: nothing is taken twice.
TEST(IntervalHistoryTurnsTest, BoundariesTheTurnRefusedAreTakenByTheNextRun)
{
    TurnedObject object;
    const long long now = End(100) + 1;
    TurnBudget spent(10);
    spent.prepare(10);
    object.counting.price = 10;
    EXPECT_THROW(object.sampler.takeDue(object.counting, now, spent), ServeLater);
    EXPECT_TRUE(object.sampler.started());
    EXPECT_EQ(object.sampler.taken(), 0);

    TurnBudget some(35);
    EXPECT_THROW(object.sampler.takeDue(object.counting, now, some), ServeLater);
    const long long taken = object.sampler.taken();
    EXPECT_GT(taken, 0);
    TurnBudget unlimited(1'000'000);
    object.sampler.takeDue(object.counting, now, unlimited);
    // The origin's totals, then boundaries 40 to 100 once each.
    EXPECT_EQ(object.counting.totalsRead, 62);
    HistoryListing listing;
    EXPECT_EQ(Decoded(object.Read(listing, now, unlimited, Prices{})).interval,
              WholeRead(now, TurnedObject::kTurnBuffer).interval);
}

// A listing begun before sampling started again (the interval changed) begins
// again from the new start, at the moment of the run that finds it stale.
TEST(IntervalHistoryTurnsTest, AListingBegunBeforeSamplingRestartedBeginsAgain)
{
    TurnedObject object;
    HistoryListing listing;
    TurnBudget first(25);
    EXPECT_THROW(object.Read(listing, End(10), first, Prices{1, 1, 1}), ServeLater);
    ASSERT_GT(listing.listed, 0);

    object.sampler.startAt(End(20), kIntervalNs);
    TurnBudget second(1'000'000);
    const WireHistory restarted = Decoded(object.Read(listing, End(23) + 1, second, Prices{}));
    EXPECT_EQ(restarted.refreshTimestamp, End(23) + 1);
    // The first interval holds the count of the new start's own moment too.
    EXPECT_EQ(restarted.interval, (std::vector<WireSample>{{End(21), 1001}, {End(22), 1000}, {End(23), 1000}}));
}

} // namespace
} // namespace sim
