#pragma once

// Thrown by a handler that did one turn's share of a long piece of work and
// kept its progress where its next run finds it (a history's boundary totals,
// say): the dispatcher runs the request again, from the start, on a later turn
// of the server's loop, after whatever else is waiting there, so that one
// client's large request never holds up the others for long. Every run of
// the request carries the same CommandContext::request, and what a run changed
// before throwing must leave the next run's answer what the first run's would
// have been (see IntervalSampler::readFor).
//
// What one run may do is a TurnBudget (CommandContext::turn, fresh for every
// run, shared by every object of a batched request).
//
// Threads: the server's loop thread only.

namespace sim {

struct ServeLater {};

// The work one run of a request may do, in units of listing one interval of a
// history reply (building its samples, encoding and sending them); a handler
// prices its other work in the same units (sim/http/HttpMultiResults.h). Two
// kinds of work: preparing (what a run keeps for the next one, such as a
// boundary's totals) and answering (what only the run that replies does).
class TurnBudget {
public:
    // A few milliseconds of the simulator's work (16 totals of the largest
    // flow). An answer is priced but never split: a full buffer's reply of
    // 3,600 intervals takes its own turn of about twenty milliseconds.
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

    long long prepared() const { return prepared_; }
    long long answered() const { return answered_; }

private:
    long long limit_;
    long long prepared_ = 0;
    long long answered_ = 0;
};

} // namespace sim
