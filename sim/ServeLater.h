#pragma once

// Thrown by a handler that did one turn's share of a long piece of work and
// kept its progress where its next run finds it (a history's boundary totals
// in the state, what the request built so far in its RequestKeep): the
// dispatcher runs the request again, from the start, on a later turn of the
// server's loop, after whatever else is waiting there, so that one client's
// large request never holds up the others for long. Every run of the request
// carries the same CommandContext::request and the same RequestKeep, and what
// a run changed before throwing must leave the next run's answer what the
// first run's would have been.
//
// What one run may do is a TurnBudget (CommandContext::turn, fresh for every
// run, shared by every object of a batched request).
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace sim {

struct ServeLater {};

// The work one run of a request may do, in units of listing one sample of a
// multi-session HTTP history reply (building it and writing it as wire bytes:
// about three microseconds); a handler prices its other work in the same
// units (sim/http/HttpMultiResults.h, sim/http/HttpMultiTotals.h). Two kinds
// of work: preparing (what a run keeps for the next one, such as a boundary's
// totals or the samples of a reply listed so far) and answering (what only
// the run that replies does: putting the reply together and compressing it as
// its frame is made).
class TurnBudget {
public:
    // A millisecond or two of the simulator's work: eight flows' totals, or
    // 512 samples (shorter turns make no other client wait less, the reply's
    // turn below being the longest, and make the read longer). An answer is
    // priced but never split: the reply of a full buffer of 3,600 intervals
    // (2 MB, compressed as it leaves) takes a turn of its own of a few
    // milliseconds.
    static constexpr long long kUnitsPerTurn = 512;

    explicit TurnBudget(long long units = kUnitsPerTurn) : limit_(units) {}

    // Before preparing work of `units`: ServeLater when this run prepared
    // already and the work would take its preparing past the budget. The first
    // piece of every run goes ahead whatever it costs, so every run makes
    // progress.
    void prepare(long long units)
    {
        if (prepared_ > 0 && prepared_ + units > limit_) {
            throw ServeLater{};
        }
        prepared_ += units;
    }

    // Before building an answer of `units`: ServeLater when this run prepared
    // and the answer would take the run past the budget, so that a large
    // answer gets a turn of its own. An answer cannot be split: the run that
    // builds it takes what it costs.
    void answer(long long units)
    {
        if (prepared_ > 0 && prepared_ + answered_ + units > limit_) {
            throw ServeLater{};
        }
        answered_ += units;
    }

    // Notes preparing work of `units` already done, whose price only showed
    // as it was done: the next prepare() counts it.
    void spent(long long units) { prepared_ += units; }

    long long prepared() const { return prepared_; }
    long long answered() const { return answered_; }

private:
    long long limit_;
    long long prepared_ = 0;
    long long answered_ = 0;
};

// What the runs of one request keep for one another beyond the server's state
// (CommandContext::kept): the part of a reply listed so far, say. Every run of
// a request makes the same calls in the same order (a batch reads its objects
// in its list's order), so the n-th take() of a run finds what the n-th take()
// of the run before left there. Made by the request's first run and dropped
// once the request answered or its connection closed; an empty keep allocates
// nothing.
class RequestKeep {
public:
    // The next T of this run: the one an earlier run's call at the same place
    // left, or a value-initialised one (also where that call kept another
    // type). Throws std::bad_alloc.
    template <typename T>
    T& take()
    {
        if (next_ == items_.size()) {
            items_.push_back(Item{std::make_shared<T>(), typeid(T)});
        } else if (items_[next_].type != typeid(T)) {
            items_[next_] = Item{std::make_shared<T>(), typeid(T)};
        }
        return *static_cast<T*>(items_[next_++].value.get());
    }

    // Before each run of the request, so that its first take() is the first
    // again.
    void rewind() { next_ = 0; }

    // The request's moment: `nowNs` as the first call of the request passed
    // it, the same for every later call of every run, so that each object of
    // a batch is read at one moment however many runs the request takes.
    long long momentNs(long long nowNs)
    {
        if (!momentNs_) {
            momentNs_ = nowNs;
        }
        return *momentNs_;
    }

private:
    struct Item {
        std::shared_ptr<void> value;
        std::type_index type;
    };
    std::vector<Item> items_;
    std::size_t next_ = 0;
    std::optional<long long> momentNs_;
};

} // namespace sim
