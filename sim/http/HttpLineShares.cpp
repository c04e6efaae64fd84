#include "sim/http/HttpLineShares.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "sim/http/HttpObjects.h"
#include "sim/http/HttpTraffic.h"
#include "sim/http/PageRequestSchedules.h"
#include "sim/tcp/TcpLineShares.h"

namespace sim {

namespace {

// A request, or a cohort of a flow's slots (its group), with the moments it
// holds its share between, its connections and the kind of demand they make.
struct Sharer {
    long long group = 0;
    long long beginNs = 0;
    long long endNs = 0;
    long long connections = 1;
    std::size_t demand = 0;

    bool holdsAt(long long atNs) const { return beginNs <= atNs && atNs < endNs; }
};

// What makes the sharers of one request or flow: their entries in the table.
struct Owner {
    TcpTransfer* transfer = nullptr;
    HttpFlow* flow = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
    // The demand its sharers make.
    std::size_t demand = 0;
    // Its shares' ends move with its pace (a request by size, a flow with a
    // connection or size limit): they are read anew after it changes.
    bool endsFollowPace = false;
};

// What makes a demand (sim/tcp/TcpLineShares.h) but its connections. Sharers
// that make the same demand get the same pace, so the lines are shared once
// per kind, their connections summed, however many cohorts a flow has.
using DemandKey = std::tuple<std::vector<TcpLine>, long long, long long>;

bool LineLess(const TcpLine& x, const TcpLine& y) { return x < y || (!(y < x) && x.speedBps < y.speedBps); }

bool KeyLess(const DemandKey& a, const DemandKey& b)
{
    const auto& [linesA, wireA, ownA] = a;
    const auto& [linesB, wireB, ownB] = b;
    if (std::lexicographical_compare(linesA.begin(), linesA.end(), linesB.begin(), linesB.end(), LineLess)) {
        return true;
    }
    if (std::lexicographical_compare(linesB.begin(), linesB.end(), linesA.begin(), linesA.end(), LineLess)) {
        return false;
    }
    return std::tie(wireA, ownA) < std::tie(wireB, ownB);
}

// Every HTTP connection that shares its lines, read once per settling and
// again where a pace change moves its ends.
class SharerTable {
public:
    explicit SharerTable(SimState& state)
    {
        const HttpLineSharing& sharing = state.family<HttpLineSharing>();
        for (HttpClientObject* client : state.objects().all<HttpClientObject>()) {
            if (client->transfer) {
                addTransfer(*client->transfer);
            }
        }
        for (const std::shared_ptr<TcpTransfer>& gone : sharing.goneTransfers) {
            addTransfer(*gone);
        }
        for (HttpMultiClientObject* client : state.objects().all<HttpMultiClientObject>()) {
            if (client->flow) {
                addFlow(*client->flow);
            }
        }
        for (const std::shared_ptr<HttpFlow>& gone : sharing.goneFlows) {
            addFlow(*gone);
        }
    }

    // The first moment from `fromNs` (itself included where `inclusive`) up to
    // `untilNs` at which a sharer comes or goes.
    std::optional<long long> nextChange(long long fromNs, bool inclusive, long long untilNs) const
    {
        std::optional<long long> next;
        for (const Sharer& sharer : sharers_) {
            for (const long long at : {sharer.beginNs, sharer.endNs}) {
                const bool after = inclusive ? at >= fromNs : at > fromNs;
                if (after && at <= untilNs && (!next || at < *next)) {
                    next = at;
                }
            }
        }
        return next;
    }

    // Shares the lines among those that hold a share at `atNs` and gives each
    // its pace from then on.
    void shareAt(long long atNs)
    {
        std::vector<long long> connections(demands_.size(), 0);
        for (const Sharer& sharer : sharers_) {
            if (sharer.holdsAt(atNs)) {
                connections[sharer.demand] += sharer.connections;
            }
        }
        std::vector<LineDemand> demands;
        std::vector<std::size_t> indexOf(demands_.size(), 0);
        for (std::size_t kind = 0; kind < demands_.size(); ++kind) {
            if (connections[kind] > 0) {
                indexOf[kind] = demands.size();
                demands.push_back(demands_[kind]);
                demands.back().connections = connections[kind];
            }
        }
        const std::vector<long long> paces = SharedPaces(demands);
        for (std::size_t owner = 0; owner < owners_.size(); ++owner) {
            Owner& of = owners_[owner];
            bool changed = false;
            for (std::size_t n = of.first; n < of.first + of.count; ++n) {
                const Sharer& sharer = sharers_[n];
                if (!sharer.holdsAt(atNs)) {
                    continue;
                }
                const long long pace = paces[indexOf[sharer.demand]];
                if (of.transfer != nullptr) {
                    changed = of.transfer->path.stream.currentPaceNs() != std::max(1LL, pace) || changed;
                    of.transfer->repace(atNs, pace);
                } else {
                    changed = of.flow->repace(sharer.group, atNs, pace) || changed;
                }
            }
            if (changed && of.endsFollowPace) {
                reread(owner);
            }
        }
    }

private:
    void addTransfer(TcpTransfer& transfer) { add(Owner{.transfer = &transfer, .endsFollowPace = true}); }
    void addFlow(HttpFlow& flow)
    {
        const FlowSettings& settings = flow.settings();
        add(Owner{.flow = &flow, .endsFollowPace = settings.connectionLimit > 0 || settings.totalSize > 0});
    }

    void add(Owner owner)
    {
        owner.first = sharers_.size();
        owner.demand = demandOf(owner.transfer != nullptr ? owner.transfer->path : owner.flow->plan());
        owners_.push_back(owner);
        reread(owners_.size() - 1);
        owners_.back().count = sharers_.size() - owners_.back().first;
    }

    // The owner's sharers as they stand now (as many as when first read).
    void reread(std::size_t index)
    {
        const Owner& owner = owners_[index];
        std::size_t next = owner.first;
        const auto put = [&](const Sharer& sharer) {
            if (next < sharers_.size() && next < owner.first + owner.count) {
                sharers_[next] = sharer;
            } else {
                sharers_.push_back(sharer);
            }
            ++next;
        };
        if (owner.transfer != nullptr) {
            const TcpTransfer& transfer = *owner.transfer;
            const TcpPathPlan& path = transfer.path;
            if (path.outcome == PathOutcome::Connected && transfer.hasBody && !path.lines.empty()) {
                put({0, transfer.dataStartNs(), transfer.sharesUntilNs(), 1, owner.demand});
            }
            return;
        }
        for (const HttpFlow::SlotShare& share : owner.flow->slotShares()) {
            put({share.group, share.beginNs, share.endNs, share.slots, owner.demand});
        }
    }

public:
    // What reading or sharing over the connections costs, in TurnBudget units.
    long long price() const { return static_cast<long long>(sharers_.size()) / kSharersPerTurnUnit + 1; }

private:
    std::size_t demandOf(const TcpPathPlan& path)
    {
        DemandKey key{path.lines, path.wireBytes, path.ownPaceNs};
        const auto found = kinds_.find(key);
        if (found != kinds_.end()) {
            return found->second;
        }
        demands_.push_back(LineDemand{path.lines, 0, path.wireBytes, path.ownPaceNs});
        kinds_.emplace(std::move(key), demands_.size() - 1);
        return demands_.size() - 1;
    }

    std::vector<Sharer> sharers_;
    std::vector<Owner> owners_;
    std::vector<LineDemand> demands_;
    std::map<DemandKey, std::size_t, decltype(&KeyLess)> kinds_{&KeyLess};
};

} // namespace

namespace {

// The moments before the present at which a connection came or went, within
// `turn` where one is given; with `present`, the present moment too.
void Settle(SimState& state, TurnBudget* turn, bool present)
{
    HttpLineSharing& sharing = state.family<HttpLineSharing>();
    const long long nowNs = state.clock().nowNs();
    if (sharing.settling || (!present && nowNs <= sharing.nextChangeNs && !PageRequestsDue(state, nowNs))) {
        return;
    }
    sharing.settling = true;
    struct Done {
        HttpLineSharing& sharing;
        ~Done() { sharing.settling = false; }
    } done{sharing};

    // The requests whose page-request schedules fired by now start at their
    // moments, in time order among the moments shared.
    DueRequests due(state, nowNs);
    if (present && sharing.presentNs == nowNs && !sharing.changed && !due.nextNs()) {
        // Shared at this very moment, nothing having come or gone since.
        return;
    }
    SharerTable table(state);
    // Reading the connections goes with the first moment, so that every call
    // shares at one at least.
    long long readingPrice = table.price();
    const auto shareAt = [&](long long atNs) {
        if (turn != nullptr) {
            turn->prepare(readingPrice + table.price());
            readingPrice = 0;
        }
        table.shareAt(atNs);
        sharing.settledNs = atNs;
        sharing.settledNsShared = true;
    };
    // A request that came at the moment of the last call (a start after it)
    // is shared at that moment too, unless a catch-up shared there since.
    long long at = sharing.settledNs;
    bool inclusive = !sharing.settledNsShared;
    for (;;) {
        const std::optional<long long> next = table.nextChange(at, inclusive, present ? nowNs : nowNs - 1);
        if (const std::optional<long long> starts = due.nextNs(); starts && (!next || *starts <= *next)) {
            if (turn != nullptr) {
                // Starting them, then reading the connections anew.
                turn->prepare(readingPrice + table.price());
                readingPrice = 0;
            }
            due.startNext();
            table = SharerTable(state);
            continue;
        }
        if (!next) {
            break;
        }
        shareAt(*next);
        at = *next;
        inclusive = false;
    }
    if (!present) {
        // Every moment before the present is shared: a catch-up before the
        // next change has nothing to do.
        sharing.nextChangeNs = std::max(sharing.nextChangeNs, nowNs);
        return;
    }
    shareAt(nowNs);
    // What changes next may come at this moment still.
    sharing.settledNsShared = false;
    sharing.presentNs = nowNs;
    sharing.changed = false;
    sharing.nextChangeNs = table.nextChange(nowNs, false, LLONG_MAX).value_or(LLONG_MAX);
    // A gone request or flow whose sender stopped by now changes nobody's pace any more.
    std::erase_if(sharing.goneTransfers,
                  [nowNs](const std::shared_ptr<TcpTransfer>& gone) { return !gone->sharesAfter(nowNs); });
    std::erase_if(sharing.goneFlows, [nowNs](const std::shared_ptr<HttpFlow>& gone) {
        const std::vector<HttpFlow::SlotShare> shares = gone->slotShares();
        return std::none_of(shares.begin(), shares.end(),
                            [nowNs](const HttpFlow::SlotShare& share) { return share.endNs > nowNs; });
    });
}

} // namespace

void SettleHttpLines(SimState& state) { Settle(state, nullptr, true); }

void SettleHttpLines(SimState& state, TurnBudget& turn) { Settle(state, &turn, false); }

void CatchUpHttpLines(SimState& state) { Settle(state, nullptr, false); }

void HttpSharersChanged(SimState& state, long long atNs)
{
    HttpLineSharing& sharing = state.family<HttpLineSharing>();
    sharing.nextChangeNs = std::min(sharing.nextChangeNs, atNs);
    sharing.changed = true;
}

void KeepSharing(SimState& state, TcpTransfer transfer)
{
    HttpLineSharing& sharing = state.family<HttpLineSharing>();
    sharing.goneTransfers.push_back(std::make_shared<TcpTransfer>(std::move(transfer)));
    HttpSharersChanged(state, state.clock().nowNs());
}

void KeepSharing(SimState& state, std::shared_ptr<HttpFlow> flow)
{
    HttpLineSharing& sharing = state.family<HttpLineSharing>();
    sharing.goneFlows.push_back(std::move(flow));
    HttpSharersChanged(state, state.clock().nowNs());
}

} // namespace sim
