#include "sim/ObjectTable.h"

#include <algorithm>

namespace sim {

std::string ObjectNotFoundText(const Korbalux::RPC::RemoteId& id)
{
    return "Remote object not found: " + id.toString();
}

ObjectKey ObjectKey::Of(const Korbalux::RPC::RemoteId& id)
{
    ObjectKey key;
    if (id.isInt64()) {
        key.kind = Kind::Number;
        key.number = id.asInt64();
    } else if (id.isString()) {
        key.kind = Kind::Text;
        key.text = id.asString();
    }
    return key;
}

std::size_t ObjectKeyHash::operator()(const ObjectKey& key) const noexcept
{
    switch (key.kind) {
    case ObjectKey::Kind::Number:
        return std::hash<long long>{}(key.number);
    case ObjectKey::Kind::Text:
        // Apart from the numbers, so that "5" and 5 rarely share a bucket.
        return ~std::hash<std::string>{}(key.text);
    case ObjectKey::Kind::Empty:
        break;
    }
    return 0;
}

bool ObjectTable::destroy(const Korbalux::RPC::RemoteId& id)
{
    const auto found = objects_.find(ObjectKey::Of(id));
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
        if (const auto parent = objects_.find(ObjectKey::Of(*object.parent_)); parent != objects_.end()) {
            std::erase(parent->second->children_, id);
        }
    }
    // Erasing the children left this iterator valid.
    objects_.erase(found);
    ++changes_;
    return true;
}

void ObjectTable::releaseOwnedBy(std::uint64_t connection)
{
    std::vector<Korbalux::RPC::RemoteId> owned;
    for (const auto& [key, object] : objects_) {
        if (object->owner() == connection) {
            owned.push_back(object->id());
        }
    }
    // In id order, as always, so that the destroy hooks run in the same order
    // whatever the table's layout.
    std::sort(owned.begin(), owned.end());
    // An object may already have gone with an owned ancestor.
    for (const Korbalux::RPC::RemoteId& id : owned) {
        destroy(id);
    }
}

} // namespace sim
