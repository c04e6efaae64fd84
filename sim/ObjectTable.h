#pragma once

// The server-side objects that commands address by id, and their ownership by
// connections.
//
// Each object kind derives from SimObject and names its kind in a static
// `kKind` (the id allocator uses it for text ids). The table owns its objects.
// An object may have a parent (a frame its stream, a protocol its port): it
// never outlives it. Destroying an object destroys its children first, deepest
// first; a kind whose end concerns someone else (the traffic engine) gets a
// destroy hook instead of a cascade written by each command family.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/IdAllocator.h"

namespace sim {

class SimObject {
public:
    virtual ~SimObject() = default;

    const Korbalux::RPC::RemoteId& id() const { return id_; }
    // The connection whose end destroys the object; none for the server's own
    // objects (interfaces).
    const std::optional<std::uint64_t>& owner() const { return owner_; }
    // Rises with every object created: listing by it gives creation order,
    // whatever the form of the ids.
    std::uint64_t serial() const { return serial_; }
    // The object this one cannot outlive; none for top-level objects.
    const std::optional<Korbalux::RPC::RemoteId>& parent() const { return parent_; }
    // In creation order.
    const std::vector<Korbalux::RPC::RemoteId>& children() const { return children_; }
    // The `kKind` of the type it was created as ("port", "frame", ...).
    std::string_view kind() const { return kind_; }

private:
    friend class ObjectTable;

    Korbalux::RPC::RemoteId id_;
    std::string_view kind_;
    std::optional<std::uint64_t> owner_;
    std::uint64_t serial_ = 0;
    std::optional<Korbalux::RPC::RemoteId> parent_;
    std::vector<Korbalux::RPC::RemoteId> children_;
};

// The text of every failure to find an object, with the id as RemoteId prints it.
std::string ObjectNotFoundText(const Korbalux::RPC::RemoteId& id);

// An id's kind and value as plain data, the table's key, hashed in one step:
// every command looks its objects up. A text id and a number id never match,
// whatever their digits.
struct ObjectKey {
    enum class Kind : unsigned char { Empty, Number, Text };

    static ObjectKey Of(const Korbalux::RPC::RemoteId& id);

    Kind kind = Kind::Empty;
    long long number = 0;
    std::string text;

    bool operator==(const ObjectKey&) const = default;
};

struct ObjectKeyHash {
    std::size_t operator()(const ObjectKey& key) const noexcept;
};

class ObjectTable {
public:
    explicit ObjectTable(IdAllocator& ids) : ids_(ids) {}

    // Creates a top-level T with a new id; `args` go to T's constructor.
    template <typename T, typename... Args>
    T& create(std::optional<std::uint64_t> owner, Args&&... args)
    {
        return insert(std::make_unique<T>(std::forward<Args>(args)...), T::kKind, owner, nullptr);
    }

    // Creates a T that goes when `parent` goes, whoever owns it.
    template <typename T, typename... Args>
    T& createChild(SimObject& parent, std::optional<std::uint64_t> owner, Args&&... args)
    {
        return insert(std::make_unique<T>(std::forward<Args>(args)...), T::kKind, owner, &parent);
    }

    // Runs `hook` for every object of kind T about to be destroyed: its
    // children are gone by then, the object itself and its parent are still in
    // the table. Hooks must not destroy objects. Not run when the table itself
    // goes (the server state ends as a whole).
    template <typename T>
    void onDestroy(std::function<void(T&)> hook)
    {
        hooks_.push_back([hook = std::move(hook)](SimObject& object) {
            if (T* typed = dynamic_cast<T*>(&object)) {
                hook(*typed);
            }
        });
    }

    // Null when no object of kind T has this id.
    template <typename T>
    T* find(const Korbalux::RPC::RemoteId& id) const
    {
        const auto found = objects_.find(ObjectKey::Of(id));
        if (found == objects_.end()) {
            return nullptr;
        }
        if constexpr (std::is_same_v<T, SimObject>) {
            return found->second.get();
        } else {
            return dynamic_cast<T*>(found->second.get());
        }
    }

    // Whether any object has this id.
    bool contains(const ObjectKey& key) const { return objects_.find(key) != objects_.end(); }

    // Throws std::runtime_error "Remote object not found: <id>" when no object of
    // kind T has this id, so that a command on the wrong kind fails like one on
    // an id that does not exist.
    template <typename T>
    T& get(const Korbalux::RPC::RemoteId& id) const
    {
        if (T* object = find<T>(id)) {
            return *object;
        }
        throw std::runtime_error(ObjectNotFoundText(id));
    }

    // Destroys the object and its descendants, deepest first; false when there
    // is no such object.
    bool destroy(const Korbalux::RPC::RemoteId& id);

    // Destroys every object the connection owns, with their descendants.
    void releaseOwnedBy(std::uint64_t connection);
    // Whether the connection owns any object.
    bool ownsAny(std::uint64_t connection) const;

    // Objects of kind T in creation order. Listed once per object made, and
    // kept up to date as objects go: the families read their kinds' lists at
    // every command, and in the destroy hooks of every object of a removal,
    // over tables of thousands of objects.
    template <typename T>
    std::vector<T*> all() const
    {
        Listing& listing = listings_[std::type_index(typeid(T))];
        if (!listing.objects || listing.changes != changes_) {
            std::map<std::uint64_t, T*> bySerial;
            for (const auto& [key, object] : objects_) {
                if (T* typed = dynamic_cast<T*>(object.get())) {
                    bySerial.emplace(object->serial_, typed);
                }
            }
            auto listed = std::make_shared<std::vector<T*>>();
            listed->reserve(bySerial.size());
            std::vector<std::uint64_t> serials;
            serials.reserve(bySerial.size());
            for (const auto& [serial, typed] : bySerial) {
                listed->push_back(typed);
                serials.push_back(serial);
            }
            listing = Listing{changes_, std::move(listed), std::move(serials), {}, &Listing::DropGone<T>};
        } else if (!listing.gone.empty()) {
            listing.dropGone(listing);
        }
        return *static_cast<const std::vector<T*>*>(listing.objects.get());
    }

    std::size_t size() const { return objects_.size(); }

private:
    template <typename T>
    T& insert(std::unique_ptr<T> object, std::string_view kind, std::optional<std::uint64_t> owner, SimObject* parent)
    {
        object->id_ = ids_.next(kind);
        object->kind_ = kind;
        object->owner_ = owner;
        object->serial_ = ++serial_;
        if (parent) {
            object->parent_ = parent->id_;
            parent->children_.push_back(object->id_);
        }
        T& created = *object;
        objects_.emplace(ObjectKey::Of(created.id_), std::move(object));
        ++changes_;
        return created;
    }

    // Destroys the object and its descendants. Unless its parent goes in the
    // same removal, it stays on the parent's list until forgetGone.
    bool destroyOne(const Korbalux::RPC::RemoteId& id, bool parentGoesToo);
    // Runs `removal` (calls of destroyOne), then forgetGone.
    template <typename Removal>
    bool removing(Removal removal);
    // Takes what went off the lists of these parents (those that stay).
    void forgetGone(std::vector<ObjectKey>& parents);

    IdAllocator& ids_;
    std::vector<std::function<void(SimObject&)>> hooks_;
    // While objects go: the parents whose lists name some of them.
    std::vector<ObjectKey>* orphaned_ = nullptr;
    std::unordered_map<ObjectKey, std::unique_ptr<SimObject>, ObjectKeyHash> objects_;
    std::uint64_t serial_ = 0;
    // Objects made or destroyed so far, and each kind's list as of a count.
    std::uint64_t changes_ = 0;
    struct Listing {
        std::uint64_t changes = 0;
        std::shared_ptr<void> objects;
        // The objects' serials, in the same order.
        std::vector<std::uint64_t> serials;
        // The serials of listed objects that went since it was last read.
        std::vector<std::uint64_t> gone;
        void (*dropGone)(Listing& listing) = nullptr;

        // Takes the objects that went off the list, in one pass however many.
        template <typename T>
        static void DropGone(Listing& listing)
        {
            std::sort(listing.gone.begin(), listing.gone.end());
            auto& typed = *static_cast<std::vector<T*>*>(listing.objects.get());
            std::size_t kept = 0;
            auto gone = listing.gone.begin();
            for (std::size_t at = 0; at < typed.size(); ++at) {
                while (gone != listing.gone.end() && *gone < listing.serials[at]) {
                    ++gone;
                }
                if (gone != listing.gone.end() && *gone == listing.serials[at]) {
                    continue;
                }
                typed[kept] = typed[at];
                listing.serials[kept] = listing.serials[at];
                ++kept;
            }
            typed.resize(kept);
            listing.serials.resize(kept);
            listing.gone.clear();
        }
    };
    // Marks an object that goes on the lists that were up to date, which stay
    // so.
    void unlist(const SimObject& object);
    mutable std::unordered_map<std::type_index, Listing> listings_;
};

} // namespace sim
