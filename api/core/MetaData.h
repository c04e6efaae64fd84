#pragma once

// The object tree and the description attributes of every API object.
//
// A node knows its parent and lists its children in registration order; it owns
// neither. Listing and unlisting a child take constant time (amortised): a
// capture holds a million frames as its children, and a linear step per child
// makes its download and its teardown quadratic. A child knows which node
// lists it and where; an unlisted child leaves a hole that the next read of
// the list, or enough further holes, closes up. Ownership runs through API::ChildObject<T> (ChildObject.h): a parent
// destroys its children before its own node goes away. A node that is destroyed
// while children are still registered leaves them as roots (null parent), so a
// child that outlives its parent never reaches freed memory.
//
// Attributes are named getters computed when the description is printed
// (DescriptionPrinter.h), listed in byte-wise name order. They are described
// once per class (AttributeTable.h); a node stores nothing for them.
//
// Threads: only the thread that calls the API builds, changes and reads the tree.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/core/AttributeTable.h"

namespace API {

class MetaData {
public:
    using AttributeGetter = std::function<std::string()>;
    using AttributeGetters = std::map<std::string, AttributeGetter>;

    // A non-null parent lists the new node at once (RegisterChild).
    MetaData(MetaData* parent, const std::string& objectName);
    // Leaves the parent's children; children still listed become roots.
    virtual ~MetaData();
    MetaData(const MetaData&) = delete;
    MetaData& operator=(const MetaData&) = delete;

    // Appends; throws std::runtime_error "RegisterChild: object already registered."
    // when the child is listed already (here or by another node: a node has one
    // parent).
    void RegisterChild(MetaData* child);
    // Removes the child from the list, keeping the order of the others; the
    // child keeps its parent pointer (a detached node is neither refreshed nor
    // printed with its parent). An unlisted pointer is ignored.
    void UnregisterChild(MetaData* child);

    // The attribute table of this node's class; a class with attributes
    // overrides it (AttributeTable.h). A plain node has none.
    virtual const AttributeTable& DescriptionAttributes() const;

    MetaData* GetMetaDataParent() noexcept { return fParent; }
    const MetaData* GetMetaDataParent() const noexcept { return fParent; }
    // The listed children in registration order (closes the holes first). A
    // child that leaves while the caller still walks the list leaves a null
    // in its place, so a walk that may drop children skips nulls.
    const std::vector<MetaData*>& GetMetaDataChildren() const noexcept
    {
        if (fHoles != 0) {
            CloseHoles();
        }
        return fChildren;
    }
    // The object name descriptions show for the node.
    const std::string& GetMetaDataName() const noexcept { return *fObjectName; }
    // The attributes this node has now, each bound to this node: the entries
    // of its class's table whose condition holds (evaluating a condition may
    // throw what it throws). The getters must not outlive the node.
    AttributeGetters GetAttributeGetters() const;

    // The topmost descendants that are T, depth first, children in list order; the
    // walk does not descend below a match and never includes this node.
    template <typename T>
    std::vector<T*> GetChildrenByType() const
    {
        std::vector<T*> found;
        CollectChildrenByType(found);
        return found;
    }

private:
    template <typename T>
    void CollectChildrenByType(std::vector<T*>& found) const
    {
        for (MetaData* child : GetMetaDataChildren()) {
            if (T* match = dynamic_cast<T*>(child)) {
                found.push_back(match);
            } else {
                child->CollectChildrenByType(found);
            }
        }
    }

    // Moves the listed children forward over the holes, renumbering them.
    void CloseHoles() const noexcept;

    static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);

    MetaData* fParent;
    // The node that lists this one (null: none) and this node's place in its list.
    MetaData* fListedBy = nullptr;
    mutable std::size_t fPlace = kUnlisted;
    // Null entries are holes left by unlisted children; reads close them.
    mutable std::vector<MetaData*> fChildren;
    mutable std::size_t fHoles = 0;
    // Interned: objects of one class share the text of their name.
    const std::string* fObjectName;
};

} // namespace API
