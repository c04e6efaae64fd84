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
// Where totals are costly, a reply reads them within its run's TurnBudget and
// goes on in later turns of the server's loop (sim/ServeLater.h); every run of
// one request reads up to the moment its first run had, so that the request
// ends even where intervals close faster than the runs follow each other.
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
// only (RunningSample::Omitted): its client appends every sample it receives,
// so the running one, listed again once it closed, would be held twice.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "communication/ResultRecords.h"
#include "sim/ServeLater.h"

namespace sim {

// Where one object's sampling began and the totals kept at its boundaries, as
// SampleHistory reads and trims them; Counters is the family's totals type.
template <typename Counters>
struct IntervalSampler {
    long long originNs = 0;
    // Totals at boundary k (origin + k * interval); 0 is the origin. Empty
    // until sampling starts.
    std::map<long long, Counters> boundaries;
    // SampleHistory's `listedThrough` per connection id, for histories that
    // list each interval once.
    std::map<std::uint64_t, long long> listedThrough;

    // What a read by one connection passes to SampleHistory: its cursor and
    // the moment it lists up to.
    struct Read {
        long long* listedThrough;
        long long nowNs;
    };

    bool started() const { return !boundaries.empty(); }
    void startAt(long long nowNs, const Counters& total)
    {
        originNs = nowNs;
        boundaries = {{0, total}};
        listedThrough.clear();
        lastRead.clear();
    }
    // The cursor a read by connection `connection` passes to SampleHistory.
    long long* listedThroughFor(std::uint64_t connection) { return &listedThrough[connection]; }
    // The read of request `request` (CommandContext::request; 0, outside the
    // dispatcher, is a new one each time) by `connection` at `nowNs`: a
    // request that runs again (sim/ServeLater.h) gets the cursor and the
    // moment its first run got, so that it lists what that run would have.
    Read readFor(std::uint64_t connection, std::uint64_t request, long long nowNs)
    {
        long long& through = listedThrough[connection];
        Request& last = lastRead[connection];
        if (request != 0 && last.request == request) {
            through = last.listedBefore;
        } else {
            last = Request{request, through, nowNs};
        }
        return Read{&through, last.nowNs};
    }
    // The next read starts sampling again.
    void restart() { boundaries.clear(); }

private:
    // Per connection id, the request that read last, the cursor before it
    // and the moment it read at.
    struct Request {
        std::uint64_t request = 0;
        long long listedBefore = 0;
        long long nowNs = 0;
    };
    std::map<std::uint64_t, Request> lastRead;
};

// Whether a reply ends with the running interval.
enum class RunningSample { Listed, Omitted };

// `totalAt(ns)` gives the object's totals at a moment, `minus(later, earlier)`
// what lies between two totals, and `sampleOf(totals, stampNs)` the wire sample.
// `listedThrough`: null lists the whole buffer; otherwise only the intervals
// closed after it, and it is advanced to the newest closed one.
// `turn` (null: no limit): each boundary total read is prepared work of
// `unitsPerTotal` units, and the reply answering work of one unit per interval
// it lists; where the budget refuses either, the totals read are kept and
// ServeLater is thrown before anything else changes, for the request to go on
// in a later turn (pass IntervalSampler::readFor's cursor and moment).
template <typename Sample, typename Counters, typename TotalAt, typename Minus, typename SampleOf>
Korbalux::Communication::CounterHistory<Sample> SampleHistory(std::map<long long, Counters>& boundaries,
                                                              long long originNs, long long nowNs, long long intervalNs,
                                                              long long bufferLength, TotalAt totalAt, Minus minus,
                                                              SampleOf sampleOf, long long* listedThrough,
                                                              RunningSample running = RunningSample::Listed,
                                                              TurnBudget* turn = nullptr, long long unitsPerTotal = 1)
{
    const long long closed = (nowNs - originNs) / intervalNs;
    // bufferLength - 1 closed intervals and the running one (bufferLength
    // closed ones where the running one is not listed); one boundary more for
    // the oldest interval's start.
    const long long held = running == RunningSample::Listed ? bufferLength - 1 : bufferLength;
    const long long first = std::max(0LL, closed - held);
    boundaries.erase(boundaries.begin(), boundaries.lower_bound(first));
    // Walked beside k: a read that goes on in turns finds where it stopped
    // without a lookup per boundary it has.
    auto kept = boundaries.begin();
    for (long long k = first; k <= closed; ++k) {
        if (kept != boundaries.end() && kept->first == k) {
            ++kept;
            continue;
        }
        if (turn != nullptr) {
            turn->prepare(unitsPerTotal);
        }
        boundaries.emplace_hint(kept, k, totalAt(originNs + k * intervalNs));
    }

    long long oldestListed = std::max(first + 1, 1LL);
    if (listedThrough != nullptr) {
        oldestListed = std::max(oldestListed, *listedThrough + 1);
    }
    if (turn != nullptr) {
        turn->answer(std::max(0LL, closed - oldestListed + 1) + (running == RunningSample::Listed ? 1 : 0));
    }
    if (listedThrough != nullptr) {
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

} // namespace sim
