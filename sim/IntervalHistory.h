#pragma once

// The history record a simulated server answers for any counted object: the
// closed intervals its buffer still holds, oldest first, then the running one,
// each as an interval sample (what that interval counted) and a cumulative one
// (everything up to its end). The running sample is stamped with the end of
// its interval, so its timestamp stays the same across reads and the closed
// sample later replaces it under that timestamp.
//
// Boundary k lies at origin + k * interval. Totals at boundaries are read when
// a reply first needs them and kept in `boundaries`, which drops what falls out
// of the buffer; boundary 0 (the origin) must be there when sampling starts.
// Where totals are costly, a reply is listed in turns (ListClosedIntervals):
// each run of the request reads totals and lists intervals within its
// TurnBudget, keeps what it listed as wire bytes in the request's RequestKeep
// and goes on in a later turn of the server's loop (sim/ServeLater.h); every
// run of one request lists up to the moment its first run had, so that the
// request ends even where intervals close faster than the runs follow each
// other.
//
// What a reply lists follows the real servers. A port history lists the whole
// buffer at every read; its client places each sample by its timestamp. A
// stream or frame history lists each closed interval once, starting with the
// one that was running at the previous read: its client updates only its
// newest sample in place and appends anything else, so an interval listed
// again would be held twice. Such a sampler keeps, per connection (each one
// holds its own copy of the history), `listedThrough`: the newest closed
// interval listed to it so far (0 when sampling starts, and for a connection
// that has not read yet). A multi-session HTTP history lists closed intervals
// only (RunningSample::Omitted, and ListClosedIntervals): its client appends
// every sample it receives, so the running one, listed again once it closed,
// would be held twice.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "communication/ResultRecords.h"
#include "sim/EncodedHistory.h"
#include "sim/ServeLater.h"

namespace sim {

// Where one object's sampling began and the totals kept at its boundaries, as
// SampleHistory and ListClosedIntervals read and trim them; Counters is the
// family's totals type.
template <typename Counters>
struct IntervalSampler {
    long long originNs = 0;
    // Totals at boundary k (origin + k * interval); 0 is the origin. Empty
    // until sampling starts.
    std::map<long long, Counters> boundaries;
    // SampleHistory's `listedThrough` per connection id, for histories that
    // list each interval once.
    std::map<std::uint64_t, long long> listedThrough;
    // How many times sampling started: a reply listed in turns that began
    // under an earlier start begins again.
    long long starts = 0;

    // Whether sampling started and goes on. A reply listed in turns may trim
    // every boundary it kept before it could read the ones it needs: sampling
    // goes on, and the next run reads them.
    bool started() const { return started_; }
    void startAt(long long nowNs, const Counters& total)
    {
        originNs = nowNs;
        boundaries = {{0, total}};
        listedThrough.clear();
        ++starts;
        started_ = true;
    }
    // The cursor a read by connection `connection` passes to SampleHistory.
    long long* listedThroughFor(std::uint64_t connection) { return &listedThrough[connection]; }
    // The next read starts sampling again.
    void restart()
    {
        boundaries.clear();
        started_ = false;
    }

private:
    bool started_ = false;
};

// Whether a reply ends with the running interval.
enum class RunningSample { Listed, Omitted };

// `totalAt(ns)` gives the object's totals at a moment, `minus(later, earlier)`
// what lies between two totals, and `sampleOf(totals, stampNs)` the wire sample.
// `listedThrough`: null lists the whole buffer; otherwise only the intervals
// closed after it, and it is advanced to the newest closed one.
template <typename Sample, typename Counters, typename TotalAt, typename Minus, typename SampleOf>
Korbalux::Communication::CounterHistory<Sample> SampleHistory(std::map<long long, Counters>& boundaries,
                                                              long long originNs, long long nowNs, long long intervalNs,
                                                              long long bufferLength, TotalAt totalAt, Minus minus,
                                                              SampleOf sampleOf, long long* listedThrough,
                                                              RunningSample running = RunningSample::Listed)
{
    const long long closed = (nowNs - originNs) / intervalNs;
    // bufferLength - 1 closed intervals and the running one (bufferLength
    // closed ones where the running one is not listed); one boundary more for
    // the oldest interval's start.
    const long long held = running == RunningSample::Listed ? bufferLength - 1 : bufferLength;
    const long long first = std::max(0LL, closed - held);
    boundaries.erase(boundaries.begin(), boundaries.lower_bound(first));
    auto kept = boundaries.begin();
    for (long long k = first; k <= closed; ++k) {
        if (kept != boundaries.end() && kept->first == k) {
            ++kept;
            continue;
        }
        boundaries.emplace_hint(kept, k, totalAt(originNs + k * intervalNs));
    }

    long long oldestListed = std::max(first + 1, 1LL);
    if (listedThrough != nullptr) {
        oldestListed = std::max(oldestListed, *listedThrough + 1);
        *listedThrough = closed;
    }

    Korbalux::Communication::CounterHistory<Sample> record;
    record.refreshTimestamp = nowNs;
    for (long long k = oldestListed; k <= closed; ++k) {
        const long long at = originNs + k * intervalNs;
        const Counters& total = boundaries.at(k);
        record.interval.push_back(sampleOf(minus(total, boundaries.at(k - 1)), at));
        record.cumulative.push_back(sampleOf(total, at));
    }
    if (running == RunningSample::Omitted) {
        return record;
    }
    const long long runningEnd = originNs + (closed + 1) * intervalNs;
    const Counters total = totalAt(nowNs);
    record.interval.push_back(sampleOf(minus(total, boundaries.at(closed)), runningEnd));
    record.cumulative.push_back(sampleOf(total, runningEnd));
    return record;
}

// A reply ListClosedIntervals lists over the runs of one request, kept in the
// request's RequestKeep between them.
struct HistoryListing {
    // IntervalSampler::starts when the listing began; -1 before it began.
    long long sampling = -1;
    // The oldest boundary the buffer held at the request's moment, and the
    // oldest and newest closed intervals the reply lists.
    long long first = 0;
    long long oldest = 0;
    long long newest = 0;
    // Samples listed so far: every interval sample, then every cumulative one.
    long long listed = 0;
    // Stamped with the request's moment.
    EncodedHistory reply;
};

// What listing a reply in turns costs, in TurnBudget units: listing one
// sample (preparing), and putting one interval's samples into the reply and
// sending them (answering). Reading a boundary's totals is priced by what
// reads them.
struct ListingPrices {
    long long sample = 1;
    long long sent = 1;
};

// The closed intervals the sampler's buffer (`bufferLength` of them) holds at
// `nowNs`, as SampleHistory lists them with RunningSample::Omitted and the
// connection's cursor `listedThrough`, listed over the runs of one request
// within each run's `turn`, in `listing` (the request's, from its
// RequestKeep): `nowNs` is taken from the run that begins the listing (again
// where sampling restarted since), and a run that finds the listing complete
// goes on from there. `totalAt(atNs, turn)` reads the totals at a boundary
// within the turn: it prices what it does, and throws ServeLater (keeping
// what it did where its next call finds it) where the turn cannot afford it.
// Where the budget refuses a total, a sample or the reply, the totals read
// and the samples listed are kept and ServeLater is thrown; the run that
// returns advances `listedThrough`. Returns the complete reply, which stays in
// `listing`.
template <typename Counters, typename TotalAt, typename Minus, typename SampleOf>
EncodedHistory& ListClosedIntervals(HistoryListing& listing, IntervalSampler<Counters>& sampler,
                                    long long& listedThrough, long long nowNs, long long intervalNs,
                                    long long bufferLength, TotalAt totalAt, Minus minus, SampleOf sampleOf,
                                    TurnBudget& turn, const ListingPrices& prices)
{
    if (listing.sampling != sampler.starts) {
        const long long closed = (nowNs - sampler.originNs) / intervalNs;
        listing = HistoryListing{};
        listing.sampling = sampler.starts;
        listing.first = std::max(0LL, closed - bufferLength);
        listing.oldest = std::max({listing.first + 1, 1LL, listedThrough + 1});
        listing.newest = closed;
        listing.reply.stamp(nowNs);
    }
    std::map<long long, Counters>& boundaries = sampler.boundaries;
    boundaries.erase(boundaries.begin(), boundaries.lower_bound(listing.first));
    // The totals at boundary k, read where no request read them yet or
    // another one's trim dropped them.
    const auto boundary = [&](long long k) -> const Counters& {
        const auto at = boundaries.lower_bound(k);
        if (at != boundaries.end() && at->first == k) {
            return at->second;
        }
        Counters total = totalAt(sampler.originNs + k * intervalNs, turn);
        return boundaries.emplace_hint(boundaries.lower_bound(k), k, std::move(total))->second;
    };
    const long long intervals = std::max(0LL, listing.newest - listing.oldest + 1);
    for (; listing.listed < 2 * intervals; ++listing.listed) {
        const bool cumulative = listing.listed >= intervals;
        const long long k = listing.oldest + listing.listed % intervals;
        const long long stampNs = sampler.originNs + k * intervalNs;
        if (cumulative) {
            const Counters& total = boundary(k);
            turn.prepare(prices.sample);
            listing.reply.appendCumulative(sampleOf(total, stampNs));
        } else {
            const Counters& before = boundary(k - 1);
            const Counters& total = boundary(k);
            turn.prepare(prices.sample);
            listing.reply.appendInterval(sampleOf(minus(total, before), stampNs));
            if (listing.listed == 0) {
                listing.reply.expect(static_cast<std::size_t>(2 * intervals - 1));
            }
        }
    }
    turn.answer(prices.sent * intervals);
    listedThrough = std::max(listedThrough, listing.newest);
    return listing.reply;
}

} // namespace sim
