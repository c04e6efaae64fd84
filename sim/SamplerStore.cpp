/*
 * Checks sampling settings and keeps queued samplers in step with the clock. The queue is ordered
 * by due moment, then ticket, and each sampler's DueSlot mirrors its queue key, so the two change
 * together in requeue and unqueue. catchUpTo works from the head until nothing is due or the turn
 * runs out; restarted goes through an object's watchers instead and requeues those that have a
 * slot.
 */
#include "sim/SamplerStore.h"

#include <exception>
#include <limits>
#include <vector>

#include "sim/Refusal.h"
#include "sim/SimState.h"

namespace sim {

// The check throws before the assignment: 0 gives "sampling interval 0 is below 1" and the old
// interval stays.
void SamplingSettings::setIntervalNs(long long ns) { intervalNs = RequireAtLeast("sampling interval", ns, 1LL); }

void SamplingSettings::setBufferLength(long long length)
{
    bufferLength = RequireWithin("sampling buffer length", length, 1LL, kMaxSamplingBufferLength);
}

void SamplerStore::unqueue(DueSlot& slot)
{
    if (slot.queued) {
        // The key is rebuilt from the slot, so atNs and ticket must still be those it was queued
        // with.
        queue_.erase({slot.atNs, slot.ticket});
        slot.queued = false;
    }
}

void SamplerStore::requeue(AnyTable& table, const Korbalux::RPC::RemoteId& id, DueSlot& slot,
                           std::optional<long long> dueNs)
{
    // An unchanged moment keeps its ticket, and so its place among samplers due at the same time.
    if (slot.queued && dueNs && slot.atNs == *dueNs) {
        return;
    }
    unqueue(slot);
    if (!dueNs) {
        return;
    }
    slot = DueSlot{true, *dueNs, nextTicket_++};
    queue_.emplace(std::pair{slot.atNs, slot.ticket}, Entry{&table, id});
}

bool SamplerStore::catchUpTo(SimState& state, long long untilNs, TurnBudget& turn)
{
    while (!queue_.empty() && queue_.begin()->first.first <= untilNs) {
        // Copied, as requeue erases the queue's node while the entry is still in use.
        const Entry entry = queue_.begin()->second;
        DueSlot* slot = entry.table->slot(entry.id);
        if (slot == nullptr || !objects_.contains(ObjectKey::Of(entry.id))) {
            queue_.erase(queue_.begin());
            if (slot != nullptr) {
                slot->queued = false;
            }
            continue;
        }
        try {
            entry.table->takeDue(state, entry.id, untilNs, turn);
        } catch (const ServeLater&) {
            // The boundaries taken stay; the sampler keeps its place.
            return false;
        } catch (const std::exception&) {
            // What it sampled can no longer be read (a session whose request
            // went with its client): its history ends where it stands.
            entry.table->stop(entry.id);
        }
        std::optional<long long> next = entry.table->nextDueNs(entry.id);
        if (next && *next <= untilNs) {
            // It took nothing: it must not hold the queue up.
            next.reset();
        }
        // Any `next` left lies after untilNs, so this sampler is no longer due and the loop moves
        // on.
        requeue(*entry.table, entry.id, *slot, next);
    }
    return true;
}

void SamplerStore::restarted(SimState& state, const Korbalux::RPC::RemoteId& id, long long atNs, Restart how)
{
    const auto [first, last] = watchers_.equal_range(ObjectKey::Of(id));
    if (first == last) {
        return;
    }
    // Copied first, since watch and prune change watchers_ and could invalidate the iterators.
    std::vector<Entry> watching;
    for (auto it = first; it != last; ++it) {
        watching.push_back(it->second);
    }
    TurnBudget unlimited(std::numeric_limits<long long>::max());
    for (const Entry& entry : watching) {
        if (!objects_.contains(ObjectKey::Of(entry.id))) {
            continue;
        }
        DueSlot* slot = entry.table->slot(entry.id);
        try {
            entry.table->restarted(state, entry.id, atNs, how, unlimited);
        } catch (const std::exception&) {
            entry.table->stop(entry.id);
        }
        if (slot != nullptr) {
            requeue(*entry.table, entry.id, *slot, entry.table->nextDueNs(entry.id));
        }
    }
}

} // namespace sim
