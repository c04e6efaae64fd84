#pragma once

// Where a history holds one of its samples, so that a sample can tell which
// one it is (Python's repr(): "<burstmill.StreamResultData interval #3 of
// StreamResultHistory of Stream id 10>") without asking any server. A history
// derives from SampleHolder; a sample's tree parent is its history.
//
// Threads: the thread that owns the tree.

#include <cstddef>
#include <optional>

namespace API {

class AbstractObject;

namespace Detail {

struct SamplePlace {
    // The list that holds the sample: "cumulative" or "interval".
    const char* list;
    // From 1, the oldest first: the sample is the list's element place - 1.
    std::size_t place;
};

// The place of `sample` in the history that holds it; nothing for an object
// no history holds (or one its history dropped meanwhile).
std::optional<SamplePlace> PlaceInHistory(const AbstractObject& sample);

// The place of `sample` among `samples` (ChildObject handles), from 1; nothing
// when they hold it not.
template <typename Samples>
std::optional<std::size_t> PlaceAmong(const Samples& samples, const AbstractObject& sample)
{
    for (std::size_t n = 0; n < samples.size(); ++n) {
        if (static_cast<const AbstractObject*>(samples[n].TryGet()) == &sample) {
            return n + 1;
        }
    }
    return std::nullopt;
}

class SampleHolder {
protected:
    ~SampleHolder() = default;

    // The place of `sample` among the samples held; nothing for another object.
    virtual std::optional<SamplePlace> PlaceOf(const AbstractObject& sample) const = 0;

    friend std::optional<SamplePlace> PlaceInHistory(const AbstractObject& sample);
};

} // namespace Detail
} // namespace API
