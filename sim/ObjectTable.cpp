#include "sim/ObjectTable.h"

#include <algorithm>
#include <tuple>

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
    if (orphaned_ != nullptr) {
        return destroyOne(id, false);
    }
    return removing([&] { return destroyOne(id, false); });
}

bool ObjectTable::destroyOne(const Korbalux::RPC::RemoteId& id, bool parentGoesToo)
{
    const auto found = objects_.find(ObjectKey::Of(id));
    if (found == objects_.end()) {
        return false;
    }
    SimObject& object = *found->second;
    // A copy: a hook may look at the lists.
    const std::vector<Korbalux::RPC::RemoteId> children = object.children_;
    for (const Korbalux::RPC::RemoteId& child : children) {
        destroyOne(child, true);
    }
    object.children_.clear();
    for (const auto& hook : hooks_) {
        hook(object);
    }
    if (object.parent_ && !parentGoesToo) {
        // Taken off its parent's list once the removal is over, with its
        // siblings that go too: a port's thousands of flows in one pass.
        orphaned_->push_back(ObjectKey::Of(*object.parent_));
    }
    unlist(object);
    // Erasing the children left this iterator valid.
    objects_.erase(found);
    return true;
}

void ObjectTable::unlist(const SimObject& object)
{
    const std::uint64_t before = changes_++;
    for (auto& [kind, listing] : listings_) {
        if (listing.objects == nullptr || listing.changes != before) {
            continue;
        }
        listing.changes = changes_;
        if (std::binary_search(listing.serials.begin(), listing.serials.end(), object.serial_)) {
            listing.gone.push_back(object.serial_);
        }
    }
}

template <typename Removal>
bool ObjectTable::removing(Removal removal)
{
    std::vector<ObjectKey> parents;
    orphaned_ = &parents;
    struct Done {
        ObjectTable& table;
        std::vector<ObjectKey>& parents;
        // Even when a hook throws, the lists name no object that went.
        ~Done() { table.forgetGone(parents); }
    } done{*this, parents};
    return removal();
}

void ObjectTable::forgetGone(std::vector<ObjectKey>& parents)
{
    orphaned_ = nullptr;
    std::sort(parents.begin(), parents.end(), [](const ObjectKey& a, const ObjectKey& b) {
        return std::tie(a.kind, a.number, a.text) < std::tie(b.kind, b.number, b.text);
    });
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (const ObjectKey& key : parents) {
        if (const auto parent = objects_.find(key); parent != objects_.end()) {
            std::erase_if(parent->second->children_, [this](const Korbalux::RPC::RemoteId& child) {
                return !objects_.contains(ObjectKey::Of(child));
            });
        }
    }
}

bool ObjectTable::ownsAny(std::uint64_t connection) const
{
    return std::any_of(objects_.begin(), objects_.end(),
                       [connection](const auto& each) { return each.second->owner() == connection; });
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
    removing([&] {
        // An object may already have gone with an owned ancestor.
        for (const Korbalux::RPC::RemoteId& id : owned) {
            destroyOne(id, false);
        }
        return true;
    });
}

} // namespace sim
