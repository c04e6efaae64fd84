#pragma once

// The history record a simulated server answers for any counted object: the
// closed intervals its buffer still holds, oldest first, then the running one,
// each as an interval sample (what that interval counted) and a cumulative one
// (everything up to its end). The running sample is stamped with the end of
// its interval, so its timestamp stays the same across reads and the closed
// sample later replaces it under that timestamp.
//
// Boundary k lies at origin + k * interval. An IntervalSampler takes the
// totals at each boundary once it is due (at or before the present), before
// any command's effects, whether or not anybody reads: the server's sampler
// store (sim/SamplerStore.h) brings every queued sampler up to the clock
// first thing in every command, so that a boundary at t comes before whatever
// a command at t does, and no later command changes what a boundary holds. A
// sampler whose totals at past moments can be worked out afterwards (and is
// told of every restart first) is brought up as it is read instead.
// Only the boundaries the buffer keeps are taken: after a long move of the
// clock, the ones before the buffer's reach are skipped. Sampling that starts
// at t (an interval change, a clear, a first read) counts from the totals of
// the moment just before t, which nothing at t changes, whenever they are
// first read: whatever still counts of what happened at t itself, before the
// start or after it, falls in the first interval (a Source that keeps no past
// gives its totals as they stand, and is asked before anything else counts).
//
// Counting may start again while sampling goes on (a stream's new run, a
// tracker's reset, a single request's next request, a client's next flow):
// the sampler is told before it happens (restartCounting), takes the
// boundaries due by then and keeps what the running interval counted so far.
// The interval that holds the restart counts both parts (Source::combine), the
// cumulative samples count from the restart, and the grid of boundaries stays:
// no interval is cut, none spans a negative count, and nothing depends on when
// anybody reads. A clear (sim/SamplerStore.h, Restart::Clear) cuts the running
// interval at its own moment instead (clearAt): the cut interval, stamped with
// that moment, is closed and kept with the intervals closed before it, so that
// every reader lists them as it would have before the clear, and sampling
// starts again at the clear on a grid of its own. The connection whose client
// dropped its samples as it asked for the clear lists nothing up to the
// clear's moment, the cut included (`droppedBy`): it holds the same read
// once or polled.
//
// Where totals are costly, a reply is listed in turns (ListClosedIntervals):
// each run of the request lists intervals within its TurnBudget, keeps what it
// listed as wire bytes in the request's RequestKeep and goes on in a later
// turn of the server's loop (sim/ServeLater.h); every run of one request lists
// up to the moment its first run had, and the boundaries it needs stay until
// it is done (its pin), so that the request ends even where intervals close
// faster than the runs follow each other.
//
// What a reply lists follows the real servers. A port history lists the whole
// buffer at every read; its client places each sample by its timestamp. A
// stream or frame history lists each closed interval once, starting with the
// one that was running at the previous read: its client updates only its
// newest sample in place and appends anything else, so an interval listed
// again would be held twice. Such a sampler keeps, per connection (each one
// holds its own copy of the history), `listedThrough`: the timestamp of the
// newest closed interval listed to it so far (before every timestamp when
// sampling starts, and for a connection that has not read yet; a clear keeps
// it, since the intervals it left are listed with the new ones). A
// multi-session HTTP history lists closed intervals
// only (RunningSample::Omitted, and ListClosedIntervals): its client appends
// every sample it receives, so the running one, listed again once it closed,
// would be held twice. Before its origin (a sampling that begins with a
// request still to come) a history lists nothing.
//
// A Source is what a sampler reads its object through, made for each use:
//     Counters totalAt(long long atNs, TurnBudget& turn);
//         the totals at a moment no later than now; it prices what it does in
//         `turn` and may throw ServeLater (keeping what it did where its next
//         call for the same moment finds it)
//     Counters minus(const Counters& later, const Counters& earlier);
//         what an interval that began at `earlier` counted by `later`
//     Counters combine(const Counters& before, const Counters& after);
//         one interval's counts before a restart of the counting and after it
//     long long keep();  the buffer length: how many boundaries are kept
// and may supply
//     void boundaryTaken();  called just after the totals that begin an
//         interval were taken (a receive analyser measures each interval's
//         first time and sizes itself)
//     static constexpr bool kKeepsIntervals = true;  when `minus` must be
//         worked out as the boundary is taken (it reads more than the two
//         totals), so that each boundary keeps its interval's counts
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "communication/ResultRecords.h"
#include "sim/EncodedHistory.h"
#include "sim/ServeLater.h"

namespace sim {

// Where a sampler stands in the sampler store's queue (sim/SamplerStore.h):
// the store's own bookkeeping.
struct DueSlot {
    bool queued = false;
    long long atNs = 0;
    std::uint64_t ticket = 0;
};

// What taking one boundary's totals of a cheap closed-form family costs, in
// TurnBudget units (listing one sample): a catch-up over many samplers goes
// in turns too.
inline constexpr long long kBoundaryUnits = 1;

// Where one object's sampling began and the totals kept at its boundaries;
// Counters is the family's totals type.
template <typename Counters>
class IntervalSampler {
public:
    // The totals at one boundary, and what the interval it ends counted where
    // that is not `minus` of its totals and the previous boundary's.
    struct Boundary {
        Counters total;
        std::optional<Counters> interval;
    };

    // A closed interval of an earlier sampling, kept as a clear left it.
    struct Closed {
        long long stampNs;
        Counters interval;
        Counters total;
    };

    // The sampler store's place for it.
    DueSlot due;
    // SampleHistory's `listedThrough` per connection id, for histories that
    // list each interval once: a timestamp (ns); see listedTo.
    std::map<std::uint64_t, long long> listedThrough;
    // How many times sampling started: a reply listed in turns that began
    // under an earlier start begins again.
    long long starts = 0;

    bool started() const { return started_; }
    long long originNs() const { return originNs_; }
    // The moment whose totals the first interval starts from.
    long long firstBaseAtNs() const { return startBaseAtNs_; }
    long long intervalNs() const { return intervalNs_; }
    const std::map<long long, Boundary>& boundaries() const { return boundaries_; }

    // Sampling begins (again) at `originNs`, boundaries `intervalNs` apart
    // (above 0). Its first interval holds whatever happens at the origin's
    // own moment, before any command at it or after: it starts from the
    // totals of the moment just before, which no command at the origin or
    // later changes, so that it does not matter when they are read (when
    // first needed). The origin may lie ahead: nothing is listed before it.
    void startAt(long long originNs, long long intervalNs) { startAt(originNs, intervalNs, originNs - 1); }
    // As above, from the totals of `baseAtNs` (at most `originNs`): for a
    // history that begins at a boundary whose own totals are all that is kept
    // of what came before (a server's flows that went, folded there).
    void startAt(long long originNs, long long intervalNs, long long baseAtNs)
    {
        begin(originNs, intervalNs, baseAtNs);
        listedThrough.clear();
        droppedThrough_.clear();
        before_.clear();
    }
    // The counters are cleared at `atNs` (the present; the source still
    // counts as before the clear): the boundaries due by then are taken, the
    // running interval is cut at `atNs` and kept, closed, with the intervals
    // closed before it (as many as the buffer holds), and sampling starts
    // again there on a grid of its own, `intervalNs` apart, from the totals
    // just before the clear (as startAt, where sampling had not started).
    // `droppedBy`: the connection whose client dropped its samples as it
    // asked for the clear.
    template <typename Source>
    void clearAt(Source& source, long long atNs, long long intervalNs, TurnBudget& turn,
                 std::optional<std::uint64_t> droppedBy)
    {
        if (!started_) {
            startAt(atNs, intervalNs);
        } else {
            if (atNs > originNs_) {
                takeDue(source, atNs, turn);
                for (long long k = firstListable(); k <= taken_; ++k) {
                    before_.push_back({stampOf(k), intervalOf(source, k), boundaries_.at(k).total});
                }
                if (atNs > stampOf(taken_)) {
                    auto [interval, total] = running(source, atNs, turn);
                    before_.push_back({atNs, std::move(interval), std::move(total)});
                }
                const auto keep = static_cast<std::size_t>(std::max(1LL, source.keep()));
                if (before_.size() > keep) {
                    before_.erase(before_.begin(), before_.end() - static_cast<std::ptrdiff_t>(keep));
                }
            }
            begin(atNs, intervalNs, atNs - 1);
        }
        if (droppedBy) {
            droppedThrough_[*droppedBy] = atNs;
            long long& listed = listedTo(*droppedBy);
            listed = std::max(listed, atNs);
        }
    }
    // The cursor of `connection` in `listedThrough`: before every timestamp
    // until it read.
    long long& listedTo(std::uint64_t connection)
    {
        return listedThrough.try_emplace(connection, std::numeric_limits<long long>::min()).first->second;
    }
    // The moment of the latest clear `connection` asked for and dropped its
    // samples at (before every timestamp where it asked for none): nothing
    // stamped up to then is listed to it.
    long long droppedBy(std::uint64_t connection) const
    {
        const auto found = droppedThrough_.find(connection);
        return found != droppedThrough_.end() ? found->second : std::numeric_limits<long long>::min();
    }
    // The closed intervals an earlier sampling left at a clear, oldest first.
    const std::vector<Closed>& before() const { return before_; }
    // When interval k of the current sampling ends.
    long long stampOf(long long k) const { return originNs_ + k * intervalNs_; }
    // The first interval of the current sampling that ends after `stampNs`.
    long long firstEndingAfter(long long stampNs) const
    {
        if (stampNs < originNs_) {
            return 1;
        }
        return (stampNs - originNs_) / intervalNs_ + 1;
    }

    // Sampling stops; a read may start it again.
    void stop()
    {
        started_ = false;
        boundaries_.clear();
        carried_.reset();
        pins_.clear();
        before_.clear();
    }

    // When the next boundary is due; none while sampling is stopped.
    std::optional<long long> nextDueNs() const
    {
        if (!started_) {
            return std::nullopt;
        }
        return originNs_ + (taken_ + 1) * intervalNs_;
    }
    // The newest boundary taken (0: none but the origin).
    long long taken() const { return taken_; }

    // Takes every boundary due by `untilNs` not taken yet, as far back as the
    // buffer reaches, each within `turn`: where the turn runs out (ServeLater),
    // the boundaries taken so far stay and the next call goes on.
    template <typename Source>
    void takeDue(Source& source, long long untilNs, TurnBudget& turn)
    {
        if (!started_) {
            return;
        }
        if (pendingBaseAtNs_ && *pendingBaseAtNs_ <= untilNs) {
            resolveBase(source, turn);
        }
        if (untilNs < originNs_ + intervalNs_) {
            return;
        }
        const long long closed = (untilNs - originNs_) / intervalNs_;
        if (closed <= taken_) {
            return;
        }
        const long long keep = std::max(1LL, source.keep());
        const long long first = std::max(taken_ + 1, closed - keep);
        if (first > taken_ + 1) {
            // The intervals before lie beyond the buffer's reach: none of
            // them, nor the one this boundary ends, is ever listed.
            carried_.reset();
            firstListable_ = first + 1;
        }
        for (long long k = first; k <= closed; ++k) {
            Counters total = source.totalAt(originNs_ + k * intervalNs_, turn);
            Boundary boundary{std::move(total), std::nullopt};
            if (k == taken_ + 1 && (!baseIsPrevious_ || carried_ || KeepsIntervals<Source>())) {
                Counters part = source.minus(boundary.total, base());
                boundary.interval = carried_ ? Combine(source, *carried_, part) : std::move(part);
            }
            base_.reset();
            baseIsPrevious_ = true;
            carried_.reset();
            taken_ = k;
            boundaries_.insert_or_assign(k, std::move(boundary));
            BoundaryTaken(source);
        }
        trim(closed - keep);
    }

    // The counting starts again at `atNs` (no later than now; the state still
    // counts as it did before): the boundaries due by then are taken, and what
    // the running interval counted up to then is kept for it.
    template <typename Source>
    void restartCounting(Source& source, long long atNs, TurnBudget& turn)
    {
        if (!started_) {
            return;
        }
        if (atNs < originNs_) {
            // Nothing counted yet: the first interval starts from the new
            // counting.
            pendingBaseAtNs_ = startBaseAtNs_;
            baseIsPrevious_ = false;
            return;
        }
        takeDue(source, atNs, turn);
        resolveBase(source, turn);
        Counters part = source.minus(source.totalAt(atNs, turn), base());
        carried_ = carried_ ? Combine(source, *carried_, part) : std::move(part);
        pendingBaseAtNs_ = atNs - 1;
        baseIsPrevious_ = false;
    }

    // What the running interval counted by `nowNs`, and the totals then.
    template <typename Source>
    std::pair<Counters, Counters> running(Source& source, long long nowNs, TurnBudget& turn)
    {
        resolveBase(source, turn);
        Counters total = source.totalAt(nowNs, turn);
        Counters part = source.minus(total, base());
        if (carried_) {
            part = Combine(source, *carried_, part);
        }
        return {std::move(part), std::move(total)};
    }

    // The oldest closed interval a read may list: those before lie beyond the
    // buffer's reach (or before a boundary the buffer skipped).
    long long firstListable() const
    {
        long long first = firstListable_;
        if (!boundaries_.empty()) {
            const auto& [k, oldest] = *boundaries_.begin();
            first = std::max(first, oldest.interval ? k : k + 1);
        }
        return first;
    }
    // What interval k (taken, listable) counted.
    template <typename Source>
    Counters intervalOf(Source& source, long long k) const
    {
        const Boundary& boundary = boundaries_.at(k);
        if (boundary.interval) {
            return *boundary.interval;
        }
        return source.minus(boundary.total, boundaries_.at(k - 1).total);
    }

    // Keeps the boundaries from `oldest` on until the returned pin goes (a
    // reply listed in turns).
    std::shared_ptr<const long long> pin(long long oldest)
    {
        std::erase_if(pins_, [](const std::weak_ptr<const long long>& pin) { return pin.expired(); });
        auto held = std::make_shared<const long long>(oldest);
        pins_.push_back(held);
        return held;
    }

private:
    // Sampling begins at `originNs`, the cursors and what a clear left kept.
    void begin(long long originNs, long long intervalNs, long long baseAtNs)
    {
        originNs_ = originNs;
        intervalNs_ = intervalNs;
        startBaseAtNs_ = baseAtNs;
        pendingBaseAtNs_ = startBaseAtNs_;
        baseIsPrevious_ = false;
        boundaries_.clear();
        carried_.reset();
        taken_ = 0;
        firstListable_ = 1;
        pins_.clear();
        ++starts;
        started_ = true;
    }

    template <typename Source>
    static constexpr bool KeepsIntervals()
    {
        if constexpr (requires { Source::kKeepsIntervals; }) {
            return Source::kKeepsIntervals;
        } else {
            return false;
        }
    }
    // What a restart of the counting left of the running interval, and what
    // came after: only a Source whose counting restarts has parts to combine.
    template <typename Source>
    static Counters Combine(Source& source, const Counters& before, const Counters& after)
    {
        if constexpr (requires { source.combine(before, after); }) {
            return source.combine(before, after);
        } else {
            return after;
        }
    }
    template <typename Source>
    static void BoundaryTaken(Source& source)
    {
        if constexpr (requires { source.boundaryTaken(); }) {
            source.boundaryTaken();
        }
    }

    // The totals the running interval counts from, where a start or a restart
    // left them to be read.
    template <typename Source>
    void resolveBase(Source& source, TurnBudget& turn)
    {
        if (pendingBaseAtNs_) {
            base_ = source.totalAt(*pendingBaseAtNs_, turn);
            baseIsPrevious_ = false;
            pendingBaseAtNs_.reset();
            BoundaryTaken(source);
        }
    }

    // The totals the running interval counts from: the newest boundary's,
    // kept once, or those a start or a restart read.
    const Counters& base() const { return baseIsPrevious_ ? boundaries_.at(taken_).total : *base_; }

    // Drops the boundaries before `oldest`, but for those a pin holds.
    void trim(long long oldest)
    {
        std::erase_if(pins_, [](const std::weak_ptr<const long long>& pin) { return pin.expired(); });
        for (const std::weak_ptr<const long long>& pin : pins_) {
            if (const auto held = pin.lock()) {
                oldest = std::min(oldest, *held);
            }
        }
        boundaries_.erase(boundaries_.begin(), boundaries_.lower_bound(oldest));
    }

    bool started_ = false;
    long long originNs_ = 0;
    long long intervalNs_ = 1;
    long long startBaseAtNs_ = 0;
    std::map<long long, Boundary> boundaries_;
    long long taken_ = 0;
    long long firstListable_ = 1;
    // The totals the running interval counts from where they are no
    // boundary's, once read.
    std::optional<Counters> base_;
    std::optional<long long> pendingBaseAtNs_;
    // Whether the base is the newest boundary's totals, so that the next
    // interval is `minus` of two boundaries' totals.
    bool baseIsPrevious_ = false;
    // What the running interval counted before the counting started again.
    std::optional<Counters> carried_;
    std::vector<std::weak_ptr<const long long>> pins_;
    // Empty but after a clear: a sampler that is never cleared holds no block.
    std::vector<Closed> before_;
    // Per connection id, droppedBy.
    std::map<std::uint64_t, long long> droppedThrough_;
};

// Whether a reply ends with the running interval.
enum class RunningSample { Listed, Omitted };

// The history of `sampler` at `nowNs` (the boundaries due by then taken
// first, where the store has not yet): the closed intervals the buffer
// (`bufferLength`) holds, those a clear left first, and, unless omitted, the
// running one read from `source`. `sampleOf(totals, stampNs)` makes a wire
// sample. `listedThrough`: null lists the whole buffer; otherwise only the
// intervals closed after that timestamp, and it is advanced to the newest
// closed one. Nothing stamped at or before `droppedThroughNs` is listed.
template <typename Sample, typename Counters, typename Source, typename SampleOf>
Korbalux::Communication::CounterHistory<Sample> SampleHistory(
    IntervalSampler<Counters>& sampler, Source& source, long long nowNs, long long bufferLength, SampleOf sampleOf,
    long long* listedThrough, RunningSample running = RunningSample::Listed,
    long long droppedThroughNs = std::numeric_limits<long long>::min())
{
    Korbalux::Communication::CounterHistory<Sample> record;
    record.refreshTimestamp = nowNs;
    if (!sampler.started() || nowNs < sampler.originNs()) {
        return record;
    }
    TurnBudget unlimited(std::numeric_limits<long long>::max());
    sampler.takeDue(source, nowNs, unlimited);
    const long long closed = (nowNs - sampler.originNs()) / sampler.intervalNs();
    // bufferLength - 1 closed intervals and the running one (bufferLength
    // closed ones where the running one is not listed).
    const long long held = running == RunningSample::Listed ? bufferLength - 1 : bufferLength;
    const long long oldestHeld = std::max(closed - held + 1, sampler.firstListable());
    const long long room = std::max(0LL, held - std::max(0LL, closed - oldestHeld + 1));
    long long after = droppedThroughNs;
    if (listedThrough != nullptr) {
        after = std::max(after, *listedThrough);
    }
    const auto& before = sampler.before();
    const std::size_t firstBefore = before.size() - std::min(before.size(), static_cast<std::size_t>(room));
    for (std::size_t n = firstBefore; n < before.size(); ++n) {
        if (before[n].stampNs > after) {
            record.interval.push_back(sampleOf(before[n].interval, before[n].stampNs));
            record.cumulative.push_back(sampleOf(before[n].total, before[n].stampNs));
        }
    }
    for (long long k = std::max(oldestHeld, sampler.firstEndingAfter(after)); k <= closed; ++k) {
        const long long at = sampler.stampOf(k);
        record.interval.push_back(sampleOf(sampler.intervalOf(source, k), at));
        record.cumulative.push_back(sampleOf(sampler.boundaries().at(k).total, at));
    }
    if (listedThrough != nullptr) {
        if (closed > 0) {
            *listedThrough = std::max(*listedThrough, sampler.stampOf(closed));
        } else if (!before.empty()) {
            *listedThrough = std::max(*listedThrough, before.back().stampNs);
        }
    }
    if (running == RunningSample::Omitted) {
        return record;
    }
    auto [interval, total] = sampler.running(source, nowNs, unlimited);
    const long long runningEnd = sampler.stampOf(closed + 1);
    record.interval.push_back(sampleOf(std::move(interval), runningEnd));
    record.cumulative.push_back(sampleOf(std::move(total), runningEnd));
    return record;
}

// A reply ListClosedIntervals lists over the runs of one request, kept in the
// request's RequestKeep between them.
struct HistoryListing {
    // IntervalSampler::starts when the listing began; -1 before it began.
    long long sampling = -1;
    // The oldest and newest closed intervals the reply lists (none: newest
    // before oldest).
    long long oldest = 1;
    long long newest = 0;
    // Samples listed so far: every interval sample, then every cumulative one.
    long long listed = 0;
    // Keeps the boundaries the reply needs.
    std::shared_ptr<const long long> pin;
    // Stamped with the request's moment.
    EncodedHistory reply;
};

// What listing a reply in turns costs, in TurnBudget units: listing one
// sample (preparing), and putting one interval's samples into the reply and
// sending them (answering).
struct ListingPrices {
    long long sample = 1;
    long long sent = 1;
};

// The closed intervals the sampler's buffer (`bufferLength` of them) holds at
// `nowNs`, every boundary due by then taken, as SampleHistory lists them with
// RunningSample::Omitted and the connection's cursor `listedThrough` (a
// timestamp), listed
// over the runs of one request within each run's `turn`, in `listing` (the
// request's, from its RequestKeep): `nowNs` is taken from the run that begins
// the listing (again where sampling restarted since), and a run that finds
// the listing complete goes on from there. Where the budget refuses a sample
// or the reply, the samples listed are kept and ServeLater is thrown; the run
// that returns advances `listedThrough`. Returns the complete reply, which
// stays in `listing`.
template <typename Counters, typename Source, typename SampleOf>
EncodedHistory& ListClosedIntervals(HistoryListing& listing, IntervalSampler<Counters>& sampler, Source& source,
                                    long long& listedThrough, long long nowNs, long long bufferLength,
                                    SampleOf sampleOf, TurnBudget& turn, const ListingPrices& prices)
{
    if (listing.sampling != sampler.starts) {
        listing = HistoryListing{};
        listing.sampling = sampler.starts;
        listing.reply.stamp(nowNs);
        if (sampler.started() && nowNs >= sampler.originNs()) {
            const long long closed = (nowNs - sampler.originNs()) / sampler.intervalNs();
            listing.oldest =
                std::max({closed - bufferLength + 1, sampler.firstListable(), sampler.firstEndingAfter(listedThrough)});
            listing.newest = closed;
            listing.pin = sampler.pin(listing.oldest - 1);
        }
    }
    const long long intervals = std::max(0LL, listing.newest - listing.oldest + 1);
    for (; listing.listed < 2 * intervals; ++listing.listed) {
        const bool cumulative = listing.listed >= intervals;
        const long long k = listing.oldest + listing.listed % intervals;
        const long long stampNs = sampler.originNs() + k * sampler.intervalNs();
        turn.prepare(prices.sample);
        if (cumulative) {
            listing.reply.appendCumulative(sampleOf(sampler.boundaries().at(k).total, stampNs));
        } else {
            listing.reply.appendInterval(sampleOf(sampler.intervalOf(source, k), stampNs));
            if (listing.listed == 0) {
                listing.reply.expect(static_cast<std::size_t>(2 * intervals - 1));
            }
        }
    }
    turn.answer(prices.sent * intervals);
    if (listing.newest > 0) {
        listedThrough = std::max(listedThrough, sampler.stampOf(listing.newest));
    }
    listing.pin.reset();
    return listing.reply;
}

} // namespace sim
