/*
 * Adds up and multiplies the tallies of a flow, so that one slot can stand for many and several
 * tallies can become one. Counts are summed or multiplied and held within the range of long long,
 * while times are merged as an earliest or a latest and never scaled. FlowCohortCountersAt first
 * scales one slot's counts by the cohort's slots, then adds segment tallies that are already
 * multiplied.
 */
#include "sim/http/HttpFlowCounters.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using traffic::Clamp;
using traffic::Wide;

// Held at the int64 bounds.
void AddCount(long long& into, long long more)
{
    long long sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of `more` alone
    // tells which bound was passed.
    into = __builtin_add_overflow(into, more, &sum)
               ? (more > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min())
               : sum;
}

// The earliest of the times that are there (0: none).
void Earliest(long long& into, long long other)
{
    // Zero must not win the minimum: 0 and 500 give 500, 300 and 0 give 300, 300 and 500 give 300.
    into = into == 0 ? other : (other == 0 ? into : std::min(into, other));
}

void ScaleCount(long long& count, long long times)
{
    long long scaled = 0;
    // The plain product serves unless it overflows; only then is it worked out again in Wide and
    // clamped.
    count = __builtin_mul_overflow(count, times, &scaled) ? Clamp(Wide(count) * times) : scaled;
}

} // namespace

FlowControlSegments& FlowControlSegments::operator+=(const FlowControlSegments& other)
{
    // The times of whichever has segments (a flow may begin at 0).
    if (other.segments == 0) {
        return *this;
    }
    // Both times are settled before the counts are added, since `segments == 0` has to test the
    // old count; otherwise an empty left side would keep its own unset times. For example, 2
    // segments over 10 to 40 plus 3 over 5 to 20 give 5 over 5 to 40.
    firstNs = segments == 0 ? other.firstNs : std::min(firstNs, other.firstNs);
    lastNs = segments == 0 ? other.lastNs : std::max(lastNs, other.lastNs);
    AddCount(segments, other.segments);
    AddCount(syns, other.syns);
    return *this;
}

FlowCounters& FlowCounters::operator+=(const FlowCounters& other)
{
    // Only the first entry names std::pair: the list's element type is deduced from it, and the
    // braced entries convert to that. Each pairs a pointer into this object with the other's
    // value.
    for (auto [into, more] : {std::pair{&connections, other.connections},
                              {&sessionsCompleted, other.sessionsCompleted},
                              {&sessionsFailed, other.sessionsFailed},
                              {&sessionsAborted, other.sessionsAborted},
                              {&sessionsActive, other.sessionsActive},
                              {&connecting, other.connecting},
                              {&bytes, other.bytes},
                              {&dataSegments, other.dataSegments},
                              {&sentBytes, other.sentBytes},
                              {&sentSegments, other.sentSegments},
                              {&retransmissions, other.retransmissions},
                              {&requestsSent, other.requestsSent},
                              {&requestsReceived, other.requestsReceived},
                              {&answersSent, other.answersSent},
                              {&answersReceived, other.answersReceived}}) {
        AddCount(*into, more);
    }
    // A round trip is a measurement, not a count, so the larger stays; a cohort whose first
    // handshake is not done has not set its own.
    roundTripNs = std::max(roundTripNs, other.roundTripNs);
    for (auto [into, first] : {std::pair{&firstBodySentNs, other.firstBodySentNs},
                               {&firstBodyReceivedNs, other.firstBodyReceivedNs},
                               {&firstRequestSentNs, other.firstRequestSentNs},
                               {&firstRequestReceivedNs, other.firstRequestReceivedNs},
                               {&firstAnswerSentNs, other.firstAnswerSentNs},
                               {&firstAnswerReceivedNs, other.firstAnswerReceivedNs}}) {
        Earliest(*into, first);
    }
    // Latest times need no test for 0, as a plain maximum lets any later time replace it.
    for (auto [into, last] : {std::pair{&lastBodySentNs, other.lastBodySentNs},
                              {&lastBodyReceivedNs, other.lastBodyReceivedNs},
                              {&lastRequestSentNs, other.lastRequestSentNs},
                              {&lastRequestReceivedNs, other.lastRequestReceivedNs},
                              {&lastAnswerSentNs, other.lastAnswerSentNs},
                              {&lastAnswerReceivedNs, other.lastAnswerReceivedNs},
                              {&serverUntilNs, other.serverUntilNs}}) {
        *into = std::max(*into, last);
    }
    clientSent += other.clientSent;
    clientReceived += other.clientReceived;
    serverSent += other.serverSent;
    serverReceived += other.serverReceived;
    return *this;
}

// Slots of a cohort act alike, so 3 connections scaled by 4 become 12 while first and last times
// and the round trip stay as they are. Call it before adding anything that already covers all
// slots, or that would be multiplied twice.
FlowCounters FlowCounters::scaled(long long times) const
{
    FlowCounters all = *this;
    if (times == 1) {
        return all;
    }
    // A count missing from this list would keep one slot's value, so a new counter belongs both
    // here and in operator+=.
    for (long long* count : {&all.connections,
                             &all.sessionsCompleted,
                             &all.sessionsFailed,
                             &all.sessionsAborted,
                             &all.sessionsActive,
                             &all.connecting,
                             &all.bytes,
                             &all.dataSegments,
                             &all.sentBytes,
                             &all.sentSegments,
                             &all.retransmissions,
                             &all.requestsSent,
                             &all.requestsReceived,
                             &all.answersSent,
                             &all.answersReceived,
                             &all.clientSent.segments,
                             &all.clientSent.syns,
                             &all.clientReceived.segments,
                             &all.clientReceived.syns,
                             &all.serverSent.segments,
                             &all.serverSent.syns,
                             &all.serverReceived.segments,
                             &all.serverReceived.syns}) {
        ScaleCount(*count, times);
    }
    return all;
}

} // namespace sim
