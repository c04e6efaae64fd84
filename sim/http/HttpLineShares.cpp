#include "sim/http/HttpLineShares.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "sim/http/HttpObjects.h"
#include "sim/http/HttpTraffic.h"
#include "sim/tcp/TcpLineShares.h"

namespace sim {

namespace {

// A request, or a cohort of a flow's slots (its group), with the moments it
// holds its share between.
struct Sharer {
    TcpTransfer* transfer = nullptr;
    HttpFlow* flow = nullptr;
    long long group = 0;
    long long beginNs = 0;
    long long endNs = 0;
    LineDemand demand;

    bool holdsAt(long long atNs) const { return beginNs <= atNs && atNs < endNs; }
};

std::vector<Sharer> SharersOf(SimState& state)
{
    std::vector<Sharer> sharers;
    for (HttpClientObject* client : state.objects().all<HttpClientObject>()) {
        if (!client->transfer) {
            continue;
        }
        TcpTransfer& transfer = *client->transfer;
        const TcpPathPlan& path = transfer.path;
        if (path.outcome != PathOutcome::Connected || !transfer.hasBody || path.lines.empty()) {
            continue;
        }
        sharers.push_back({&transfer, nullptr, 0, transfer.dataStartNs(), transfer.sharesUntilNs(),
                           LineDemand{path.lines, 1, path.wireBytes, path.ownPaceNs}});
    }
    for (HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
        if (!client->flow) {
            continue;
        }
        HttpFlow& flow = *client->flow;
        const TcpPathPlan& path = flow.plan();
        for (const HttpFlow::SlotShare& share : flow.slotShares()) {
            sharers.push_back({nullptr, &flow, share.group, share.beginNs, share.endNs,
                               LineDemand{path.lines, share.slots, path.wireBytes, path.ownPaceNs}});
        }
    }
    return sharers;
}

void ShareAt(std::vector<Sharer>& sharers, long long atNs)
{
    std::vector<Sharer*> holding;
    std::vector<LineDemand> demands;
    for (Sharer& sharer : sharers) {
        if (sharer.holdsAt(atNs)) {
            holding.push_back(&sharer);
            demands.push_back(sharer.demand);
        }
    }
    const std::vector<long long> paces = SharedPaces(demands);
    for (std::size_t n = 0; n < holding.size(); ++n) {
        if (holding[n]->transfer != nullptr) {
            holding[n]->transfer->repace(atNs, paces[n]);
        } else {
            holding[n]->flow->repace(holding[n]->group, atNs, paces[n]);
        }
    }
}

// The first moment from `fromNs` (itself included where `inclusive`) up to
// `untilNs` at which a sharer comes or goes.
std::optional<long long> NextChange(const std::vector<Sharer>& sharers, long long fromNs, bool inclusive,
                                    long long untilNs)
{
    std::optional<long long> next;
    for (const Sharer& sharer : sharers) {
        for (const long long at : {sharer.beginNs, sharer.endNs}) {
            const bool after = inclusive ? at >= fromNs : at > fromNs;
            if (after && at <= untilNs && (!next || at < *next)) {
                next = at;
            }
        }
    }
    return next;
}

} // namespace

void SettleHttpLines(SimState& state)
{
    HttpLineSharing& sharing = state.family<HttpLineSharing>();
    if (sharing.settling) {
        return;
    }
    sharing.settling = true;
    struct Done {
        HttpLineSharing& sharing;
        ~Done() { sharing.settling = false; }
    } done{sharing};

    const long long nowNs = state.clock().nowNs();
    for (HttpClientObject* client : state.objects().all<HttpClientObject>()) {
        StartDueHttpRequest(state, *client);
    }
    // A request that came at the moment of the last call (a start after it)
    // is shared at that moment too.
    long long at = sharing.settledNs;
    bool inclusive = true;
    while (true) {
        std::vector<Sharer> sharers = SharersOf(state);
        const std::optional<long long> next = NextChange(sharers, at, inclusive, nowNs);
        if (!next) {
            break;
        }
        ShareAt(sharers, *next);
        at = *next;
        inclusive = false;
    }
    std::vector<Sharer> sharers = SharersOf(state);
    ShareAt(sharers, nowNs);
    sharing.settledNs = nowNs;
}

} // namespace sim
