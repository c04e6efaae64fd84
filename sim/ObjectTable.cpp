#include "sim/ObjectTable.h"

namespace sim {

std::string ObjectNotFoundText(const Korbalux::RPC::RemoteId& id) { return "Remote object not found: " + id.toString(); }

bool ObjectTable::erase(const Korbalux::RPC::RemoteId& id) { return objects_.erase(id) != 0; }

void ObjectTable::releaseOwnedBy(std::uint64_t connection) {
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second->owner() == connection) {
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sim
