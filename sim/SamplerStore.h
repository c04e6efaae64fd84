#pragma once

// The history samplers of every result family, kept per object id, with the
// sampling settings every family shares and their limits.
//
// A sampler that takes its object's totals at interval boundaries
// (sim/IntervalHistory.h) is queued here at its next boundary once it started;
// the store brings every queued sampler whose boundary is due up to the
// clock before any command's effects (catchUp, which the server's state runs
// first thing in every command), the earliest boundary first, so that nothing
// a command does at t changes what a boundary at or before t holds. A command
// with nothing due costs one look at the queue's head. Where the counting of
// an object starts again (a stream's new run or clear, a port's reset, an
// analyser's clear, a single request's next request, a client's next flow),
// whoever does it says so first (restarted): every sampler watching that
// object takes its boundaries up to that moment and keeps what its running
// interval counted so far, or, for a clear its client drops its samples for,
// starts sampling again there.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/IntervalHistory.h"
#include "sim/ObjectTable.h"
#include "sim/ServeLater.h"

namespace sim {

class SimState;

// The sampling settings of every result family and their limits.
inline constexpr long long kDefaultSamplingIntervalNs = 1000000000;
inline constexpr long long kDefaultSamplingBufferLength = 60;
// Bounds the buffer, and so a history reply: a sample costs about 100 bytes per
// list, far below the payload cap even for a batch of every object of a server.
inline constexpr long long kMaxSamplingBufferLength = 3600;

struct SamplingSettings {
    long long intervalNs = kDefaultSamplingIntervalNs;
    // Samples kept, the running one included.
    long long bufferLength = kDefaultSamplingBufferLength;

    // Each throws Korbalux::Communication::InvalidConfig naming the setting,
    // the value and the rule (sim/Refusal.h), changing nothing, for an
    // interval not above 0 or a length outside [1, kMaxSamplingBufferLength].
    void setIntervalNs(long long ns);
    void setBufferLength(long long length);
};

// How the counting of an object starts again, for its samplers (restarted).
enum class Restart {
    // The counting starts again while its client holds on to the samples it
    // has (a stream's new run, a tracker's reset, a request's next request, a
    // client's next flow): sampling goes on, the interval that holds the
    // restart counting both parts (IntervalSampler::restartCounting).
    Counting,
    // The counters are cleared: the running interval is cut at the clear,
    // listed with those before it, and sampling starts again there
    // (IntervalSampler::clearAt). The client that asked, where it drops the
    // samples it holds as it asks (its ResultClear), is named by
    // SamplerStore::DroppingSamples meanwhile.
    Clear,
};

// Every sampler is made with its defaults at first use. A family names its
// own Sampler type (settings, an IntervalSampler, whatever it needs); families
// may share one type, as ids never repeat across objects. Ids are never
// reused either, so a sampler of a destroyed object only costs memory: a table
// prunes those when it has doubled since its last pruning, which keeps a batch
// of N requests linear instead of walking every sampler on every request.
//
// A sampler the store queues or tells of restarts has
//     IntervalSampler<...> history;
//     void takeDue(SimState&, const RemoteId& id, long long untilNs, TurnBudget&);
//         takes its boundaries due by `untilNs` (within the turn; ServeLater
//         leaves it queued where it stands)
//     void restarted(SimState&, const RemoteId& id, long long atNs, Restart, TurnBudget&);
//         the counting of what it watches starts again at `atNs`
// and may say
//     static constexpr bool kSampledOnRead = true;
//         where its object's totals at any moment since its counting last
//         started again can be worked out afterwards (a stream's or frame's,
//         in closed form): nothing a command does changes them but a restart,
//         which the sampler is told of first, so its boundaries are taken
//         when it is read or restarted and it never waits in the queue (a
//         history of any interval costs no catch-up).
class SamplerStore {
public:
    explicit SamplerStore(const ObjectTable& objects) : objects_(objects) {}
    SamplerStore(const SamplerStore&) = delete;
    SamplerStore& operator=(const SamplerStore&) = delete;

    // The caller checks first that `id` names an object of the family's kind.
    template <typename Sampler>
    Sampler& of(const Korbalux::RPC::RemoteId& id)
    {
        Table<Sampler>& table = tableOf<Sampler>();
        if (table.samplers.size() >= table.pruneAt) {
            prune(table);
            table.pruneAt = std::max(kMinimumPruneSize, 2 * table.samplers.size());
        }
        return table.samplers[ObjectKey::Of(id)];
    }

    // The sampler of `id`, if one was made.
    template <typename Sampler>
    Sampler* find(const Korbalux::RPC::RemoteId& id)
    {
        return tableOf<Sampler>().find(id);
    }

    // Puts the sampler of `id` in the queue at its next boundary, in place of
    // where it stood: after its sampling started or its boundaries moved.
    template <typename Sampler>
    void queue(const Korbalux::RPC::RemoteId& id, Sampler& sampler)
    {
        if constexpr (Table<Sampler>::kTakes) {
            requeue(tableOf<Sampler>(), id, sampler.history.due, sampler.history.nextDueNs());
        }
    }

    // The sampler of `id` is told (restarted) before the counting of
    // `watched` starts again.
    template <typename Sampler>
    void watch(const Korbalux::RPC::RemoteId& watched, const Korbalux::RPC::RemoteId& id)
    {
        AnyTable* table = &tableOf<Sampler>();
        const auto [first, last] = watchers_.equal_range(ObjectKey::Of(watched));
        for (auto it = first; it != last; ++it) {
            if (it->second.table == table && it->second.id == id) {
                return;
            }
        }
        watchers_.emplace(ObjectKey::Of(watched), Entry{table, id});
    }

    // Brings every queued sampler whose next boundary is due by `untilNs` up
    // to then, the earliest first, within `turn` (kBoundaryUnits a boundary;
    // the first always goes ahead, so every call makes progress). True once
    // none is due by `untilNs`; false where the turn ran out, what was taken
    // kept and the rest left queued for the next call with the same moment. A
    // sampler whose object went, or that cannot read it any more, leaves the
    // queue. A sampler with more boundaries due than its buffer holds takes
    // only those the buffer keeps: a call costs at most the buffer's length
    // per sampler, however long ago its last boundary lies. Never throws
    // ServeLater.
    bool catchUpTo(SimState& state, long long untilNs, TurnBudget& turn);
    // As catchUpTo, throwing ServeLater where the turn ran out.
    void catchUp(SimState& state, long long untilNs, TurnBudget& turn)
    {
        if (!catchUpTo(state, untilNs, turn)) {
            throw ServeLater{};
        }
    }

    // The counting of object `id` starts again at `atNs` (the present, or a
    // past moment whose lazy work is being done; a request may be started for
    // a moment ahead), as `how` says: every sampler watching it takes its
    // boundaries due by then and keeps what its running interval counted, or
    // starts again there. Called before the counting changes.
    void restarted(SimState& state, const Korbalux::RPC::RemoteId& id, long long atNs, Restart how);

    // Samplers queued, for tests.
    std::size_t queued() const { return queue_.size(); }

    // While it lives, the clears made are asked for by `connection`, whose
    // client drops the samples it holds as it asks: nothing up to the clear
    // is listed to it again.
    class DroppingSamples {
    public:
        DroppingSamples(SamplerStore& store, std::uint64_t connection) : store_(store)
        {
            store_.dropping_ = connection;
        }
        ~DroppingSamples() { store_.dropping_.reset(); }
        DroppingSamples(const DroppingSamples&) = delete;
        DroppingSamples& operator=(const DroppingSamples&) = delete;

    private:
        SamplerStore& store_;
    };
    // The connection a DroppingSamples names now, if any.
    std::optional<std::uint64_t> droppingSamples() const { return dropping_; }

private:
    static constexpr std::size_t kMinimumPruneSize = 64;

    std::optional<std::uint64_t> dropping_;

    struct AnyTable {
        virtual ~AnyTable() = default;
        // Each false where the sampler of `id` is gone or is of a kind that
        // takes no boundaries.
        virtual bool takeDue(SimState& state, const Korbalux::RPC::RemoteId& id, long long untilNs,
                             TurnBudget& turn) = 0;
        virtual bool restarted(SimState& state, const Korbalux::RPC::RemoteId& id, long long atNs, Restart how,
                               TurnBudget& turn) = 0;
        // Where the sampler of `id` stands, and when it is due next.
        virtual DueSlot* slot(const Korbalux::RPC::RemoteId& id) = 0;
        virtual std::optional<long long> nextDueNs(const Korbalux::RPC::RemoteId& id) = 0;
        virtual void stop(const Korbalux::RPC::RemoteId& id) = 0;
    };
    template <typename Sampler>
    struct Table final : AnyTable {
        // Keyed like the objects: a batch looks one up per id.
        std::unordered_map<ObjectKey, Sampler, ObjectKeyHash> samplers;
        std::size_t pruneAt = kMinimumPruneSize;

        Sampler* find(const Korbalux::RPC::RemoteId& id)
        {
            const auto found = samplers.find(ObjectKey::Of(id));
            return found == samplers.end() ? nullptr : &found->second;
        }
        static constexpr bool SampledOnRead()
        {
            if constexpr (requires { Sampler::kSampledOnRead; }) {
                return Sampler::kSampledOnRead;
            } else {
                return false;
            }
        }
        // Whether the sampler waits in the queue for its boundaries.
        static constexpr bool kTakes =
            !SampledOnRead() && requires(Sampler & sampler, SimState& state, TurnBudget& turn)
        {
            sampler.takeDue(state, Korbalux::RPC::RemoteId(), 0LL, turn);
            sampler.history.due;
        };
        bool takeDue(SimState& state, const Korbalux::RPC::RemoteId& id, long long untilNs, TurnBudget& turn) override
        {
            if constexpr (kTakes) {
                if (Sampler* sampler = find(id)) {
                    sampler->takeDue(state, id, untilNs, turn);
                    return true;
                }
            }
            return false;
        }
        bool restarted(SimState& state, const Korbalux::RPC::RemoteId& id, long long atNs, Restart how,
                       TurnBudget& turn) override
        {
            if constexpr (requires(Sampler & sampler) { sampler.restarted(state, id, atNs, how, turn); }) {
                if (Sampler* sampler = find(id)) {
                    sampler->restarted(state, id, atNs, how, turn);
                    return true;
                }
            }
            return false;
        }
        DueSlot* slot(const Korbalux::RPC::RemoteId& id) override
        {
            if constexpr (kTakes) {
                if (Sampler* sampler = find(id)) {
                    return &sampler->history.due;
                }
            }
            return nullptr;
        }
        std::optional<long long> nextDueNs(const Korbalux::RPC::RemoteId& id) override
        {
            if constexpr (kTakes) {
                if (Sampler* sampler = find(id)) {
                    return sampler->history.nextDueNs();
                }
            }
            return std::nullopt;
        }
        void stop(const Korbalux::RPC::RemoteId& id) override
        {
            if constexpr (requires(Sampler & sampler) { sampler.history.stop(); }) {
                if (Sampler* sampler = find(id)) {
                    sampler->history.stop();
                }
            }
        }
    };
    // A sampler in the queue or among an object's watchers.
    struct Entry {
        AnyTable* table;
        Korbalux::RPC::RemoteId id;
    };

    template <typename Sampler>
    Table<Sampler>& tableOf()
    {
        auto& slot = tables_[std::type_index(typeid(Sampler))];
        if (!slot) {
            slot = std::make_unique<Table<Sampler>>();
        }
        return static_cast<Table<Sampler>&>(*slot);
    }

    template <typename Sampler>
    void prune(Table<Sampler>& table)
    {
        for (auto it = table.samplers.begin(); it != table.samplers.end();) {
            if (objects_.contains(it->first)) {
                ++it;
                continue;
            }
            if constexpr (Table<Sampler>::kTakes) {
                unqueue(it->second.history.due);
            }
            it = table.samplers.erase(it);
        }
        std::erase_if(watchers_,
                      [this](const auto& entry) { return !objects_.contains(ObjectKey::Of(entry.second.id)); });
    }

    // Queues the sampler of `id` in `table` at `dueNs` (none: leaves the queue).
    void requeue(AnyTable& table, const Korbalux::RPC::RemoteId& id, DueSlot& slot, std::optional<long long> dueNs);
    void unqueue(DueSlot& slot);

    const ObjectTable& objects_;
    std::map<std::type_index, std::unique_ptr<AnyTable>> tables_;
    // (due moment, ticket) -> the sampler; the ticket keeps the order of
    // those due at one moment.
    std::map<std::pair<long long, std::uint64_t>, Entry> queue_;
    std::uint64_t nextTicket_ = 0;
    std::unordered_multimap<ObjectKey, Entry, ObjectKeyHash> watchers_;
};

} // namespace sim
