#pragma once

// The traffic objects of one Roamling, kept in five lists by kind: transmit
// streams, latency distributions, basic latency analysers, basic triggers and
// HTTP clients. Each list holds its objects in creation order and is their only
// owner; the objects are the Roamling's description children. Dropping the
// lists (the Roamling's Finalize) destroys them list by list in that order,
// each front to back, every object sending its own destroy command.
//
// The typed add, get and remove operations of each kind are the Roamling's, by
// the object classes that run on a Roamling; this holds them without knowing
// those classes.

#include <array>
#include <cstddef>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"

namespace API {

class Roamling;

namespace Detail {

enum class RoamlingTrafficKind : std::size_t {
    Stream,
    LatencyDistribution,
    LatencyBasic,
    TriggerBasic,
    HttpClient,
};

class RoamlingTrafficLists {
public:
    RoamlingTrafficLists() = default;
    RoamlingTrafficLists(const RoamlingTrafficLists&) = delete;
    RoamlingTrafficLists& operator=(const RoamlingTrafficLists&) = delete;
    ~RoamlingTrafficLists() { Clear(); }

    // Constructs T(roamling) (which creates the object on the server), then
    // Initialize; a failing Initialize destroys the new object (its destroy
    // command goes out) and the list is unchanged.
    template <typename T>
    T* Add(RoamlingTrafficKind kind, Roamling& roamling)
    {
        ChildObject<AbstractObject> handle(new T(roamling));
        T* object = static_cast<T*>(handle.Get());
        object->Initialize();
        list(kind).push_back(std::move(handle));
        return object;
    }

    // In creation order; not owning.
    template <typename T>
    std::vector<T*> Get(RoamlingTrafficKind kind) const
    {
        const std::vector<ChildObject<AbstractObject>>& objects = lists_[static_cast<std::size_t>(kind)];
        std::vector<T*> typed;
        typed.reserve(objects.size());
        for (const ChildObject<AbstractObject>& handle : objects) {
            typed.push_back(static_cast<T*>(handle.Get()));
        }
        return typed;
    }

    // Destroys the object when the list holds it; otherwise nothing.
    void Remove(RoamlingTrafficKind kind, const AbstractObject& object);

    // Every list, in the order of the kinds, each front to back.
    void Clear();

private:
    std::vector<ChildObject<AbstractObject>>& list(RoamlingTrafficKind kind)
    {
        return lists_[static_cast<std::size_t>(kind)];
    }

    std::array<std::vector<ChildObject<AbstractObject>>, 5> lists_;
};

} // namespace Detail

} // namespace API
