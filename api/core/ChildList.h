#pragma once

// An ordered list of owned children of one family (a port's streams, its VLAN
// tags, ...): Add creates and appends, Get copies the pointers, Remove destroys
// one child by identity.
//
// The list owns its handles and never holds an empty one. Order is creation
// order; a removal closes the gap. Children are released from the first added
// to the last, both by Clear and by the destructor, so that their destroy
// commands reach the server in creation order.
//
// Threads: the thread that owns the tree (the interpreter's).

#include <cstddef>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"

namespace API {

template <typename T>
class ChildList {
public:
    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() { Clear(); }

    // Constructs a T from `args` (its constructor may talk to the server and
    // throw: nothing is kept then), takes ownership, calls Initialize and
    // appends. When Initialize or the append fails, the new child is finalised
    // and deleted and the exception propagates; the list is unchanged.
    template <typename... Args>
    T* Add(Args&&... args)
    {
        return Append(MakeChildObject<T>(std::forward<Args>(args)...));
    }

    // Appends a child already created and initialised (a derived class held
    // through its base). On failure the handle is dropped, which finalises the
    // child when this was its only owner.
    T* Append(ChildObject<T> child)
    {
        fChildren.push_back(std::move(child));
        return fChildren.back().Get();
    }

    // A copy in list order; later changes of the list do not touch it.
    std::vector<T*> Get() const
    {
        std::vector<T*> children;
        children.reserve(fChildren.size());
        for (const ChildObject<T>& child : fChildren) {
            children.push_back(child.Get());
        }
        return children;
    }

    // Destroys the first child at that address (the argument is compared,
    // never read). Anything else is ignored. Never throws.
    void Remove(const T& child) noexcept
    {
        for (auto it = fChildren.begin(); it != fChildren.end(); ++it) {
            if (it->Get() == &child) {
                // Out of the list before it is finalised, so the list is whole
                // whatever the child's Finalize does.
                ChildObject<T> removed = std::move(*it);
                fChildren.erase(it);
                return;
            }
        }
    }

    // Destroys every child, the first added first.
    void Clear() noexcept
    {
        std::vector<ChildObject<T>> children = std::move(fChildren);
        fChildren.clear();
        for (ChildObject<T>& child : children) {
            child = ChildObject<T>();
        }
    }

    std::size_t Size() const noexcept { return fChildren.size(); }
    bool Empty() const noexcept { return fChildren.empty(); }

private:
    std::vector<ChildObject<T>> fChildren;
};

} // namespace API
