#pragma once

// How a history places one received sample in a local list held oldest first.
// A policy only compares timestamps (nanoseconds, on the server's clock); the
// history does what the placement says (api/core/SampleListHistory.h).
//
// A policy is a type with
//     template <typename HeldTime>
//     static SamplePlacement Place(std::size_t held, HeldTime heldTime, std::optional<long long> receivedNs);
// where heldTime(i) gives the timestamp of held sample i (0 the oldest), or
// nothing when that sample carries none.

#include <cstddef>
#include <optional>

namespace API {

struct SamplePlacement {
    enum class Action {
        Append, // a new sample after every held one
        Update, // the newer state of held sample `index`, updated in place
        Drop,   // not merged: it has no timestamp, or does not fit in time
    };

    Action action = Action::Append;
    std::size_t index = 0;
    // Drop only: the timestamp of the held sample the received one would have
    // gone before (none when the received sample has no timestamp), and
    // whether no older held sample exists.
    std::optional<long long> laterNs;
    bool beforeFirst = false;

    static SamplePlacement Appended() { return {}; }
    static SamplePlacement Updated(std::size_t heldIndex) { return {Action::Update, heldIndex, std::nullopt, false}; }
    static SamplePlacement Dropped(std::optional<long long> laterNs = std::nullopt, bool beforeFirst = false)
    {
        return {Action::Drop, 0, laterNs, beforeFirst};
    }
};

// Places every sample by its timestamp: a time already held updates that
// sample, a time newer than every held one is appended, a time between the
// newest held sample and the one before replaces the newest (that was the
// running interval, which a clear on the server ended early, at the received
// time), and anything else (and a sample without a timestamp) is dropped.
// Held samples without a timestamp are skipped, so they never stop a later
// merge. For servers that list their whole buffer at every read.
struct MergeByTimestamp {
    template <typename HeldTime>
    static SamplePlacement Place(std::size_t held, HeldTime heldTime, std::optional<long long> receivedNs)
    {
        if (!receivedNs) {
            return SamplePlacement::Dropped();
        }
        std::optional<long long> laterNs; // the oldest held sample newer than the received one
        std::size_t newer = 0;            // how many held samples are newer
        std::size_t newestIndex = 0;
        for (std::size_t n = held; n-- > 0;) {
            const std::optional<long long> heldNs = heldTime(n);
            if (!heldNs) {
                continue;
            }
            if (*heldNs == *receivedNs) {
                return SamplePlacement::Updated(n);
            }
            if (*heldNs < *receivedNs) {
                if (!laterNs) {
                    return SamplePlacement::Appended();
                }
                if (newer == 1) {
                    return SamplePlacement::Updated(newestIndex);
                }
                return SamplePlacement::Dropped(laterNs, false);
            }
            if (newer == 0) {
                newestIndex = n;
            }
            ++newer;
            laterNs = heldNs;
        }
        if (laterNs) {
            return SamplePlacement::Dropped(laterNs, true);
        }
        return SamplePlacement::Appended();
    }
};

// Compares only with the newest held sample and the one before: the same
// timestamp as the newest updates it in place, a time between the two (both
// timed) replaces the newest (that was the running interval, which a clear on
// the server ended early, at the received time), anything else is appended,
// never dropped (a sample listed twice is held twice; one without a timestamp
// is appended as it came). For servers that list each closed sample once, the
// previously running one first.
struct MergeLatestInPlace {
    template <typename HeldTime>
    static SamplePlacement Place(std::size_t held, HeldTime heldTime, std::optional<long long> receivedNs)
    {
        if (held == 0 || !receivedNs) {
            return SamplePlacement::Appended();
        }
        const std::optional<long long> newestNs = heldTime(held - 1);
        if (!newestNs || *receivedNs > *newestNs) {
            return SamplePlacement::Appended();
        }
        if (*receivedNs == *newestNs) {
            return SamplePlacement::Updated(held - 1);
        }
        const std::optional<long long> previousNs = held > 1 ? heldTime(held - 2) : std::nullopt;
        if (previousNs && *previousNs < *receivedNs) {
            return SamplePlacement::Updated(held - 1);
        }
        return SamplePlacement::Appended();
    }
};

// Appends every sample as it came, merging nothing: for servers that hand each
// closed sample over once and never list the running one, so that a sample
// listed twice is held twice.
struct AppendEach {
    template <typename HeldTime>
    static SamplePlacement Place(std::size_t /*held*/, HeldTime /*heldTime*/, std::optional<long long> /*receivedNs*/)
    {
        return SamplePlacement::Appended();
    }
};

} // namespace API
