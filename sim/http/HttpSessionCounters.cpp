/*
 * Derives one end's HTTP counters from the transfer's plan for a given moment, so nothing is
 * accumulated between calls. HttpSessionTotalsAt first records the request's and the answer's
 * heads through Note, then merges the body segments into the same first and last times. The body
 * step relies on the heads being recorded before it, since it compares against their times.
 */
#include "sim/http/HttpSessionCounters.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sim/http/HttpTraffic.h"

namespace sim {

namespace {

// Notes one event of an end: its bytes and its time.
void Note(long long& firstNs, long long& lastNs, long long& bytes, long long atNs, long long addedBytes,
          long long nowNs)
{
    // An event still ahead of nowNs, or one without bytes, leaves the times untouched as well as
    // the count.
    if (atNs > nowNs || addedBytes <= 0) {
        return;
    }
    // Zero means no event yet, so only the first event recorded sets this time; a later call with
    // an earlier time would not lower it.
    if (firstNs == 0) {
        firstNs = atNs;
    }
    lastNs = std::max(lastNs, atNs);
    bytes += addedBytes;
}

} // namespace

std::string HttpAnswerHead(const TcpTransfer& transfer)
{
    if (!transfer.bySize && transfer.hasBody && transfer.download) {
        // What a download by duration carries depends on how its lines are
        // shared until it ends: the server cannot know it when it answers.
        return HttpAnswerHead(std::nullopt);
    }
    // An upload by duration, or a request without a body, also gets here with bySize false and
    // announces the planned bytes.
    return HttpAnswerHead(transfer.bySize ? transfer.value : transfer.plannedBodyBytes());
}

HttpSessionTotals HttpSessionTotalsAt(const TcpTransfer& transfer, bool clientSide, long long requestHeadBytes,
                                      const LinkHistory& links, bool latencyEnabled, long long nowNs)
{
    HttpSessionTotals totals;
    const std::optional<long long> requestLeaves = transfer.requestLeavesNs();
    if (!requestLeaves) {
        return totals;
    }
    const long long oneWay = transfer.path.oneWayNs;
    const auto arrivalOf = [&](long long segment) { return transfer.arrivalOf(segment); };
    // The request's head, then the answer's, each counted where it left and,
    // if that end was still open, where it arrived.
    HttpSessionTotals& t = totals;
    const long long answerHeadBytes = static_cast<long long>(HttpAnswerHead(transfer).size());
    if (clientSide) {
        Note(t.firstSentNs, t.lastSentNs, t.txHeaderBytes, *requestLeaves, requestHeadBytes, nowNs);
        if (const std::optional<long long> answerArrives = transfer.answerArrivesNs()) {
            Note(t.firstReceivedNs, t.lastReceivedNs, t.rxHeaderBytes, *answerArrives, answerHeadBytes, nowNs);
        }
    } else {
        if (const std::optional<long long> requestArrives = transfer.requestArrivesNs()) {
            Note(t.firstReceivedNs, t.lastReceivedNs, t.rxHeaderBytes, *requestArrives, requestHeadBytes, nowNs);
        }
        if (const std::optional<long long> answerLeaves = transfer.answerLeavesNs()) {
            Note(t.firstSentNs, t.lastSentNs, t.txHeaderBytes, *answerLeaves, answerHeadBytes, nowNs);
        }
    }
    if (!transfer.hasBody) {
        return totals;
    }
    // The client sends the body of an upload and the server that of a download, so an end is the
    // sender exactly when the two flags differ.
    const bool sender = clientSide != transfer.download;
    if (sender) {
        const TransferCounters left = transfer.sentBy(nowNs);
        if (left.dataSegments > 0) {
            // A segment left one trip before it arrives: arrival at 5000 with a trip of 2000 means
            // it left at 3000. Zero is tested first because the minimum would otherwise keep it as
            // the earliest time.
            t.firstSentNs = t.firstSentNs == 0 ? arrivalOf(1) - oneWay : std::min(t.firstSentNs, arrivalOf(1) - oneWay);
            t.lastSentNs = std::max(t.lastSentNs, arrivalOf(left.dataSegments) - oneWay);
            t.txPayloadBytes = left.bytes;
        }
    } else {
        const TransferCounters arrived = transfer.receivedBy(nowNs);
        if (arrived.dataSegments > 0) {
            t.firstReceivedNs = t.firstReceivedNs == 0 ? arrivalOf(1) : std::min(t.firstReceivedNs, arrivalOf(1));
            t.lastReceivedNs = std::max(t.lastReceivedNs, arrivalOf(arrived.dataSegments));
            t.rxPayloadBytes = arrived.bytes;
            if (latencyEnabled) {
                const long long jitterNs = links.widestJitterNs(arrivalOf(1), arrivalOf(arrived.dataSegments));
                t.latencySamples = arrived.dataSegments;
                t.latencyAverageNs = oneWay;
                // Half the jitter goes to each side: a trip of 1000 with jitter 300 gives 850 and
                // 1150. A trip of 100 with the same jitter gives 0, not -50, and 250.
                t.latencyMinimumNs = std::max(0LL, oneWay - jitterNs / 2);
                t.latencyMaximumNs = oneWay + jitterNs / 2;
                t.jitterNs = jitterNs;
            }
        }
    }
    return totals;
}

} // namespace sim
