#include "sim/http/HttpGoneFlows.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "sim/http/HttpMultiResults.h"
#include "sim/http/HttpMultiTotals.h"
#include "sim/http/HttpObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// The earliest moment a read to come may count `server`'s totals at: the
// present, what its history may still read, what reads in progress count at.
long long FloorOf(SimState& state, const HttpMultiServerObject& server, long long nowNs)
{
    const long long floor = std::min(nowNs, ServerHistoryNeedsFromNs(state, server, nowNs));
    return std::min(floor, state.family<HeldTotalMoments>().earliest().value_or(floor));
}

// When a first read of the history of `server` no longer lists a boundary
// before `atNs`: its buffer's oldest boundary passed it.
long long BufferPassesNs(const HttpMultiServerObject& server, long long atNs)
{
    const long long interval = server.samplingIntervalNs;
    const long long boundary = (std::max(0LL, atNs - server.createdNs) + interval - 1) / interval;
    return server.createdNs + (boundary + server.samplingBufferLength) * interval;
}

// The flow as `server` keeps it; none where the server let go of it already.
ServedFlow* Kept(HttpMultiServerObject& server, std::uint64_t serial)
{
    const auto at =
        std::lower_bound(server.flows.begin(), server.flows.end(), serial,
                         [](const ServedFlow& served, std::uint64_t wanted) { return served.serial < wanted; });
    return at != server.flows.end() && at->serial == serial ? &*at : nullptr;
}

void FoldNoted(SimState& state, GoneFlowsDue& gone, long long nowNs)
{
    std::sort(gone.toFold.begin(), gone.toFold.end());
    gone.toFold.erase(std::unique(gone.toFold.begin(), gone.toFold.end()), gone.toFold.end());
    for (const RemoteId& id : gone.toFold) {
        if (auto* server = state.objects().find<HttpMultiServerObject>(id)) {
            FoldGoneFlows(state, *server, FloorOf(state, *server, nowNs));
        }
    }
    gone.toFold.clear();
}

} // namespace

void NoteGoneFlow(SimState& state, const std::shared_ptr<HttpFlow>& flow)
{
    if (!flow->firstListener()) {
        return;
    }
    const auto* server = state.objects().find<HttpMultiServerObject>(*flow->firstListener());
    if (server == nullptr) {
        return;
    }
    const auto kept = std::find_if(server->flows.rbegin(), server->flows.rend(),
                                   [&flow](const ServedFlow& served) { return served.flow == flow; });
    if (kept == server->flows.rend()) {
        return;
    }
    // Nothing changes its count before its slots leave their lines, its last
    // segments and its closing exchange then a few one-way trips on their way.
    long long fromNs = flow->endNs().value_or(state.clock().nowNs());
    for (const HttpFlow::SlotShare& share : flow->slotShares()) {
        fromNs = std::max(fromNs, share.endNs);
    }
    fromNs += 3 * flow->plan().oneWayNs;
    state.family<GoneFlowsDue>().due.push({fromNs, fromNs, server->id(), kept->serial});
}

void FoldGoneFlowsDue(SimState& state, TurnBudget& turn)
{
    GoneFlowsDue& gone = state.family<GoneFlowsDue>();
    const long long nowNs = state.clock().nowNs();
    if (gone.toFold.empty() && (gone.due.empty() || gone.due.top().atNs > nowNs)) {
        return;
    }
    FoldNoted(state, gone, nowNs);
    // The floor of the server met last: what its history holds does not
    // change within a catch-up, and most flows due at once went from one server.
    std::optional<std::pair<RemoteId, long long>> floorOf;
    while (!gone.due.empty() && gone.due.top().atNs <= nowNs) {
        GoneFlowsDue::Due due = gone.due.top();
        auto* server = state.objects().find<HttpMultiServerObject>(due.server);
        ServedFlow* served = server != nullptr ? Kept(*server, due.serial) : nullptr;
        if (served == nullptr) {
            gone.due.pop();
            continue;
        }
        if (!floorOf || floorOf->first != due.server) {
            floorOf.emplace(due.server, FloorOf(state, *server, nowNs));
        }
        const long long floorNs = floorOf->second;
        if (floorNs < due.fromNs) {
            // A read to come may count it as it was before: again once the
            // history's buffer passed it, or the reads in progress answered.
            gone.due.pop();
            const bool history = ServerHistoryNeedsFromNs(state, *server, nowNs) < due.fromNs;
            due.atNs = history ? std::max(nowNs + 1, BufferPassesNs(*server, due.fromNs)) : nowNs + 1;
            gone.due.push(std::move(due));
            continue;
        }
        // ServeLater leaves it due for the next turn.
        const bool settled = SettleGoneFlow(state, *server, *served, floorNs, turn);
        gone.due.pop();
        if (settled) {
            gone.toFold.push_back(due.server);
        } else {
            due.fromNs = floorNs + 2 * served->flow->plan().oneWayNs + 1;
            due.atNs = std::max(nowNs + 1, due.fromNs);
            gone.due.push(std::move(due));
        }
    }
    FoldNoted(state, gone, nowNs);
}

} // namespace sim
