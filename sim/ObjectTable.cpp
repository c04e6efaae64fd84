#include "sim/ObjectTable.h"

#include <algorithm>

namespace sim {

std::string ObjectNotFoundText(const Korbalux::RPC::RemoteId& id) { return "Remote object not found: " + id.toString(); }

bool ObjectTable::destroy(const Korbalux::RPC::RemoteId& id) {
    const auto found = objects_.find(id);
    if (found == objects_.end()) {
        return false;
    }
    SimObject& object = *found->second;
    // A copy: each child takes itself off the list as it goes.
    const std::vector<Korbalux::RPC::RemoteId> children = object.children_;
    for (const Korbalux::RPC::RemoteId& child : children) {
        destroy(child);
    }
    for (const auto& hook : hooks_) {
        hook(object);
    }
    if (object.parent_) {
        if (const auto parent = objects_.find(*object.parent_); parent != objects_.end()) {
            std::erase(parent->second->children_, id);
        }
    }
    objects_.erase(id);
    return true;
}

void ObjectTable::releaseOwnedBy(std::uint64_t connection) {
    std::vector<Korbalux::RPC::RemoteId> owned;
    for (const auto& [id, object] : objects_) {
        if (object->owner() == connection) {
            owned.push_back(id);
        }
    }
    // An object may already have gone with an owned ancestor.
    for (const Korbalux::RPC::RemoteId& id : owned) {
        destroy(id);
    }
}

}  // namespace sim
