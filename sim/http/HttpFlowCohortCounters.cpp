#include "sim/http/HttpFlowCohortCounters.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "sim/http/HttpFlowControl.h"

namespace sim {

namespace {

using traffic::Clamp;
using traffic::Wide;

// The heads of one kind of a cohort whose event happened by a moment: how
// many, when the first and the latest did (offsets from the cohort's start).
struct HeadsBy {
    long long count = 0;
    Wide firstNs = 0;
    Wide lastNs = 0;
};

// The heads of the cohort's `slots` slots, of sessions before `sessions` that
// `event` holds for, done at or before `limit`: a head's `timeOf` is when the
// slot that stands for the cohort sent all of it, `wireOf` the time it took,
// which the slots' copies share in turns. A slot's heads of one kind lie a
// round trip or more apart, so only the latest few of them can lie later.
template <typename TimeOf, typename WireOf>
HeadsBy HeadsByLimit(const SessionHeads& heads, HeadEvent event, long long sessions, Wide limit, long long slots,
                     TimeOf timeOf, WireOf wireOf)
{
    HeadsBy by;
    std::optional<long long> latest = heads.latestBefore(event, sessions);
    long long whole = heads.countBefore(event, sessions);
    std::optional<long long> pending;
    Wide latestNs = 0;
    while (latest && (latestNs = timeOf(*latest)) > limit) {
        --whole;
        pending = latest;
        latest = heads.latestBefore(event, *latest);
    }
    by.count = Clamp(Wide(whole) * slots);
    if (whole > 0) {
        by.lastNs = latestNs;
    }
    if (pending) {
        const Wide doneNs = timeOf(*pending);
        const Wide wireNs = wireOf(*pending);
        const long long copies = FlowCopiesBy(limit, doneNs, wireNs, slots);
        if (copies > 0) {
            by.count = Clamp(Wide(by.count) + copies);
            by.lastNs = FlowCopyDoneNs(doneNs, wireNs, copies, slots);
        }
    }
    if (by.count > 0) {
        const long long first = *heads.firstBefore(event, sessions);
        by.firstNs = FlowCopyDoneNs(timeOf(first), wireOf(first), 1, slots);
    }
    return by;
}

// The body segments a cohort carried by a moment, copies included, and when
// the first and the latest of them arrived (offsets from the cohort's start).
struct BodyBy {
    long long segments = 0;
    long long bytes = 0;
    // Of the segments, those the link lost, each sent twice.
    long long lost = 0;
    Wide firstNs = 0;
    Wide lastNs = 0;
};

// `stamped`: with the times of its first and latest segment.
BodyBy BodyOf(const FlowSlot& slot, const FlowSlotProgress& progress, long long cap, long long slots,
              const FlowCohortPlan& in, bool stamped)
{
    const auto bytesOf = [&](long long segments) {
        return FlowBodyBytes(in.shape, in.settings, in.plan.segmentBytes, segments);
    };
    BodyBy body;
    body.segments = Clamp(Wide(progress.carried.uses) * slots);
    body.bytes = Clamp(Wide(bytesOf(progress.carried.uses)) * slots);
    body.lost = Clamp(Wide(progress.carried.lost) * slots);
    // The cohort's slots take turns on the line: of the segment on its way,
    // the copies whose turn came.
    const FlowSlot::Copies copies = slot.bodyCopies(progress, cap, slots);
    if (copies.count > 0) {
        body.segments = Clamp(Wide(body.segments) + copies.count);
        body.bytes =
            Clamp(Wide(body.bytes) + Wide(copies.count) * (bytesOf(copies.segment) - bytesOf(copies.segment - 1)));
        body.lost = Clamp(Wide(body.lost) + (copies.lost ? copies.count : 0));
    }
    if (stamped && body.segments > 0) {
        std::tie(body.firstNs, body.lastNs) = slot.bodyArrivals(progress, copies, slots);
    }
    return body;
}

// `segments` acknowledgements, the first and the latest at those offsets from `startNs`.
FlowControlSegments Acknowledgements(long long segments, Wide firstNs, Wide lastNs, long long startNs)
{
    if (segments <= 0) {
        return {};
    }
    return {segments, 0, Clamp(Wide(startNs) + firstNs), Clamp(Wide(startNs) + lastNs)};
}

} // namespace

FlowCounters FlowCohortCountersAt(const FlowCohort& cohort, const FlowCohortPlan& in, const FlowCloses& closes,
                                  long long nowNs, FlowView view)
{
    const bool client = view != FlowView::Server;
    const bool server = view != FlowView::Client;
    const long long oneWay = in.plan.oneWayNs;
    const bool download = in.download;
    const long long clientAt = closes.clientNs ? std::min(nowNs, *closes.clientNs) : nowNs;
    const long long serverAt = closes.serverNs ? std::min(nowNs, *closes.serverNs) : nowNs;
    const bool closed = closes.clientNs && nowNs >= *closes.clientNs;
    const long long start = cohort.startNs;
    if (clientAt < start) {
        return {};
    }
    const Wide elapsed = Wide(clientAt) - start;
    const FlowSlot slot(in.shape, in.pace, oneWay);
    // The moments each end's bodies are counted at, as arrivals: the sender's
    // what left it (a one-way trip before it arrives), the receiver's what
    // reached it while it was open, of what left its sender while that one
    // was, and the acknowledgements the sender had back, each a one-way trip
    // after its segment arrived. Cut by the total, nothing arrives after the
    // client closed: its sender sent none of what the total leaves out.
    const Wide cutAt = closes.cut ? Wide(*closes.clientNs) : Wide(kFlowUnlimited);
    const Wide sentBy = std::min(Wide(download ? serverAt : clientAt) + oneWay, cutAt);
    const std::optional<long long> senderCloses = download ? closes.serverNs : closes.clientNs;
    const Wide receivedBy =
        std::min(senderCloses ? std::min<Wide>(download ? clientAt : serverAt, Wide(*senderCloses) + oneWay)
                              : Wide(download ? clientAt : serverAt),
                 cutAt);
    const Wide ackedBy = std::min<Wide>(receivedBy, Wide(download ? serverAt : nowNs) - oneWay);
    // No session begins once the client stopped beginning them.
    long long cap = cohort.cap;
    const Wide latest = std::max<Wide>({Wide(clientAt), sentBy, receivedBy});
    if (closes.beginsUntilNs && latest > *closes.beginsUntilNs) {
        cap = slot.at(Wide(*closes.beginsUntilNs) - start, cap).started;
        if (cap == 0) {
            return {};
        }
    }

    // One slot of the cohort; every other does the same.
    FlowCounters one;
    if (elapsed >= 2 * oneWay) {
        // Measured once the first handshake is done.
        one.roundTripNs = in.plan.roundTripNs;
    }
    const FlowSlotProgress atClient = slot.at(elapsed, cap);
    one.connections = atClient.started;
    one.sessionsCompleted = atClient.completed;
    one.sessionsActive = atClient.started - atClient.completed;
    if (closed) {
        (closes.aborts ? one.sessionsAborted : one.sessionsCompleted) += one.sessionsActive;
        one.sessionsActive = 0;
    }
    const long long slots = cohort.slots;
    FlowCounters all = one.scaled(slots);

    // The bodies: what their sender sent (and sent again, which both ends
    // report), the acknowledgements it had back, what their receiver
    // received, acknowledging each segment; the last two where the end that
    // counts them is read. The client's moment is often one of those they
    // count at.
    const bool sender = download ? server : client;
    const bool receiver = download ? client : server;
    const auto bodyAt = [&](Wide moment, bool stamped) {
        return BodyOf(slot, moment == clientAt ? atClient : slot.at(moment - start, cap), cap, slots, in, stamped);
    };
    const auto at = [start](Wide offset) { return Clamp(Wide(start) + offset); };
    const BodyBy sent = bodyAt(sentBy, sender);
    all.sentSegments = sent.segments;
    all.sentBytes = sent.bytes;
    all.retransmissions = sent.lost;
    if (sender && sent.segments > 0) {
        all.firstBodySentNs = at(sent.firstNs - oneWay);
        all.lastBodySentNs = at(sent.lastNs - oneWay);
    }
    if (sender) {
        const BodyBy acked = bodyAt(ackedBy, true);
        (download ? all.serverReceived : all.clientReceived) +=
            Acknowledgements(acked.segments, acked.firstNs + oneWay, acked.lastNs + oneWay, start);
    }
    if (receiver) {
        const BodyBy received = bodyAt(receivedBy, true);
        all.dataSegments = received.segments;
        all.bytes = received.bytes;
        if (received.segments > 0) {
            all.firstBodyReceivedNs = at(received.firstNs);
            all.lastBodyReceivedNs = at(received.lastNs);
        }
        (download ? all.clientSent : all.serverSent) +=
            Acknowledgements(received.segments, received.firstNs, received.lastNs, start);
    }

    // The handshakes and closes, every slot of the cohort alike. (Counted
    // after the bodies: the sessions' starts lie further from the bodies'
    // places in the loss tree than those do from each other.)
    FlowCounters control;
    const FlowSlotControl each =
        FlowHandshakesAndCloses(slot, start, cap, atClient, clientAt, closes, nowNs, oneWay, view);
    control.clientSent = each.clientSent;
    control.clientReceived = each.clientReceived;
    control.serverSent = each.serverSent;
    control.serverReceived = each.serverReceived;
    control = control.scaled(slots);
    all.clientSent += control.clientSent;
    all.clientReceived += control.clientReceived;
    all.serverSent += control.serverSent;
    all.serverReceived += control.serverReceived;

    // The heads: each kind counted among the sessions the client began.
    const auto requestLeaves = [&](long long session) { return slot.requestLeaves(session); };
    const auto answerLeaves = [&](long long session) { return slot.answerLeaves(session); };
    const auto requestWire = [&](long long session) { return Wide(in.pace.heads.of(session).requestNs); };
    const auto answerWire = [&](long long session) { return Wide(in.pace.heads.of(session).answerNs); };
    const SessionHeads& heads = in.pace.heads;
    const long long began = atClient.started;
    const auto note = [&](const HeadsBy& by, long long tripNs, long long& count, long long& firstNs,
                          long long& lastNs) {
        count = by.count;
        if (by.count > 0) {
            firstNs = at(by.firstNs + tripNs);
            lastNs = at(by.lastNs + tripNs);
        }
    };
    if (client) {
        note(HeadsByLimit(heads, HeadEvent::RequestSent, began, elapsed, slots, requestLeaves, requestWire), 0,
             all.requestsSent, all.firstRequestSentNs, all.lastRequestSentNs);
        note(HeadsByLimit(heads, HeadEvent::AnswerReceived, began, elapsed - oneWay, slots, answerLeaves, answerWire),
             oneWay, all.answersReceived, all.firstAnswerReceivedNs, all.lastAnswerReceivedNs);
    }
    if (server) {
        // A request reaches the server if it left the client before it closed.
        const Wide requestsBy =
            std::min<Wide>(closes.clientNs ? Wide(*closes.clientNs) : Wide(kFlowUnlimited), Wide(serverAt) - oneWay);
        note(HeadsByLimit(heads, HeadEvent::RequestSent, began, requestsBy - start, slots, requestLeaves, requestWire),
             oneWay, all.requestsReceived, all.firstRequestReceivedNs, all.lastRequestReceivedNs);
        // Cut by the total, it sends no answer that would reach the client after it closed.
        const Wide answersBy = std::min(Wide(serverAt), cutAt - oneWay);
        note(HeadsByLimit(heads, HeadEvent::AnswerSent, began, answersBy - start, slots, answerLeaves, answerWire), 0,
             all.answersSent, all.firstAnswerSentNs, all.lastAnswerSentNs);
    }
    return all;
}

} // namespace sim
