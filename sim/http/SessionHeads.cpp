/*
 * Answers questions about a slot's sessions from a list of runs, each holding the totals of all
 * sessions before it. A query finds the one run it needs by binary search and adds that run's own
 * share, so its cost grows with the pace changes and not with the sessions. The constructor lays
 * the run from session 0, which the lookups rely on, and paceFrom replaces the tail of the list.
 * Totals are carried from one run to the next as it is appended, so runs must be added in session
 * order.
 */
#include "sim/http/SessionHeads.h"

#include <algorithm>

namespace sim {

using traffic::Clamp;
using traffic::Wide;

namespace {

// Matches the enumerators of HeadEvent and the length of the per-event arrays in Run; the three
// change together.
constexpr int kEvents = 3;

int IndexOf(HeadEvent event) { return static_cast<int>(event); }

} // namespace

SessionHeads::SessionHeads(long long requestWire, long long answerWire, long long fullWire, long long paceNs,
                           long long durationNs, long long oneWayNs)
    : requestWire_(requestWire),
      answerWire_(answerWire),
      fullWire_(fullWire),
      durationNs_(durationNs),
      oneWayNs_(oneWayNs)
{
    push(0, paceNs, {requestNsAt(paceNs), answerNsAt(paceNs)});
}

long long SessionHeads::requestNsAt(long long paceNs) const
{
    // Rounds up: 100 bytes at a pace of 1000 ns per 1538 bytes take 65.02 ns, kept as 66.
    return fullWire_ <= 0 ? 0 : Clamp((Wide(requestWire_) * paceNs + fullWire_ - 1) / fullWire_);
}

long long SessionHeads::answerNsAt(long long paceNs) const
{
    return fullWire_ <= 0 ? 0 : Clamp((Wide(answerWire_) * paceNs + fullWire_ - 1) / fullWire_);
}

bool SessionHeads::holds(HeadEvent event, const HeadTimes& times) const
{
    if (durationNs_ <= 0) {
        return true;
    }
    switch (event) {
    case HeadEvent::RequestSent:
        return times.requestNs <= durationNs_;
    case HeadEvent::AnswerSent:
        // No trip appears here because two cancel out: the request's trip delays the answer by as
        // much as the end of the session takes to reach the server.
        return Wide(times.requestNs) + times.answerNs <= durationNs_;
    case HeadEvent::AnswerReceived:
        return Wide(times.requestNs) + times.answerNs + 2 * Wide(oneWayNs_) <= durationNs_;
    }
    return false;
}

Wide SessionHeads::bodyOf(const HeadTimes& times) const
{
    // The body arrives from when the answer's head did until the session ends.
    return std::max<Wide>(0, Wide(durationNs_) - 2 * Wide(oneWayNs_) - times.requestNs - times.answerNs);
}

void SessionHeads::push(long long fromSession, long long paceNs, const HeadTimes& times)
{
    Run run;
    run.fromSession = fromSession;
    run.paceNs = paceNs;
    run.times = times;
    // The first run keeps its defaults: sums of zero, and -1 for "no such session yet".
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        // The length of the last run is known only now that its successor starts: runs from 0 and
        // 5 make it 5 sessions, the latest of them session 4.
        const long long sessions = fromSession - last.fromSession;
        run.headsBefore = last.headsBefore + Wide(sessions) * (Wide(last.times.requestNs) + last.times.answerNs);
        run.bodiesBefore = last.bodiesBefore + Wide(sessions) * bodyOf(last.times);
        for (int event = 0; event < kEvents; ++event) {
            const bool held = holds(static_cast<HeadEvent>(event), last.times);
            run.countBefore[event] = last.countBefore[event] + (held ? sessions : 0);
            run.firstBefore[event] =
                last.firstBefore[event] >= 0 ? last.firstBefore[event] : (held ? last.fromSession : -1);
            run.latestBefore[event] = held ? fromSession - 1 : last.latestBefore[event];
        }
    }
    runs_.push_back(run);
}

void SessionHeads::paceFrom(long long fromSession, long long paceNs, std::optional<HeadTimes> partial)
{
    const long long firstChanged = partial ? fromSession - 1 : fromSession;
    // The pace the partial session's heads went at before, for fastestPaceNs.
    const long long before = runOf(std::max(0LL, firstChanged)).paceNs;
    // A run starting exactly at the first changed session goes too, or two runs would share a
    // start. The pace above is read first, since its run may be dropped here.
    while (!runs_.empty() && runs_.back().fromSession >= firstChanged) {
        runs_.pop_back();
    }
    if (partial) {
        // A pace is a time per bytes, so the smaller value is the faster one; the partial
        // session's heads may have gone at both.
        push(firstChanged, std::min(before, paceNs), *partial);
    }
    push(fromSession, paceNs, {requestNsAt(paceNs), answerNsAt(paceNs)});
}

const SessionHeads::Run& SessionHeads::runOf(long long session) const
{
    // Finds the first run that starts after the session; the one before it holds the session. This
    // needs a session of at least 0 and a list that is not empty.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), session,
                                        [](long long value, const Run& run) { return value < run.fromSession; });
    return *(after - 1);
}

HeadTimes SessionHeads::of(long long session) const { return runOf(session).times; }

Wide SessionHeads::headsBefore(long long sessions) const
{
    if (sessions <= 0) {
        return 0;
    }
    // Looks up the last session counted. With runs from 0 and 5, seven sessions end in the second
    // run, which adds the heads of sessions 5 and 6 to its stored sum.
    const Run& run = runOf(sessions - 1);
    return run.headsBefore + Wide(sessions - run.fromSession) * (Wide(run.times.requestNs) + run.times.answerNs);
}

Wide SessionHeads::bodiesBefore(long long sessions) const
{
    if (sessions <= 0) {
        return 0;
    }
    const Run& run = runOf(sessions - 1);
    return run.bodiesBefore + Wide(sessions - run.fromSession) * bodyOf(run.times);
}

Wide SessionHeads::bodyOf(long long session) const { return bodyOf(of(session)); }

long long SessionHeads::sessionOfBody(Wide bodyNs) const
{
    // The latest run whose bodies began before it; its sessions' bodies are
    // alike (a run without body has none to hold it).
    const auto after = std::lower_bound(runs_.begin(), runs_.end(), bodyNs,
                                        [](const Run& run, Wide value) { return run.bodiesBefore < value; });
    const Run& run = after == runs_.begin() ? *after : *(after - 1);
    const Wide body = bodyOf(run.times);
    // The 1 taken off leaves a body's last moment with its own session: in a run from session 5
    // with 500 ns before it and bodies of 100 ns, 700 gives session 6 and 701 gives session 7.
    return body <= 0 ? run.fromSession : Clamp(run.fromSession + (bodyNs - run.bodiesBefore - 1) / body);
}

long long SessionHeads::countBefore(HeadEvent event, long long sessions) const
{
    if (sessions <= 0) {
        return 0;
    }
    const Run& run = runOf(sessions - 1);
    return run.countBefore[IndexOf(event)] + (holds(event, run.times) ? sessions - run.fromSession : 0);
}

std::optional<long long> SessionHeads::firstBefore(HeadEvent event, long long sessions) const
{
    if (sessions <= 0) {
        return std::nullopt;
    }
    const Run& run = runOf(sessions - 1);
    // An earlier run's session comes before any of this run's, so the stored one is preferred;
    // latestBefore checks in the opposite order.
    if (run.firstBefore[IndexOf(event)] >= 0) {
        return run.firstBefore[IndexOf(event)];
    }
    return holds(event, run.times) ? std::optional(run.fromSession) : std::nullopt;
}

std::optional<long long> SessionHeads::latestBefore(HeadEvent event, long long sessions) const
{
    if (sessions <= 0) {
        return std::nullopt;
    }
    const Run& run = runOf(sessions - 1);
    if (holds(event, run.times)) {
        return sessions - 1;
    }
    return run.latestBefore[IndexOf(event)] >= 0 ? std::optional(run.latestBefore[IndexOf(event)]) : std::nullopt;
}

long long SessionHeads::fastestPaceNs() const
{
    // Takes in the runs of sessions long past as well, as long as no pace change has dropped them.
    long long fastest = runs_.front().paceNs;
    for (const Run& run : runs_) {
        fastest = std::min(fastest, run.paceNs);
    }
    return fastest;
}

} // namespace sim
