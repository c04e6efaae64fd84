#pragma once

// A slot for a child that a parent holds at most once and creates on its first
// request (a layer-3 configuration's protocol objects, a port's result objects).
//
// Get(make) returns the held child, or calls make() to obtain a fully
// initialised ChildObject<T> (usually through MakeChildObject), keeps it and
// returns it. When make() throws, the slot stays empty and the exception
// propagates, so the next Get tries again from the start; whatever make() had
// built is released by its own handle. Once filled, the slot is neither
// replaced nor emptied until it is destroyed, which finalises and deletes the
// child (ChildObject<T>). A parent whose children must go in a given order
// declares its slots in the reverse of that order.
//
// Not copyable: the slot owns its child. Threads: the thread that owns the
// object tree (the interpreter's); no lock.

#include <type_traits>
#include <utility>

#include "api/core/ChildObject.h"

namespace API {

template <typename T>
class LazyChild {
public:
    LazyChild() noexcept = default;
    LazyChild(const LazyChild&) = delete;
    LazyChild& operator=(const LazyChild&) = delete;

    // make: a callable returning ChildObject<T>. Never returns null.
    template <typename Make>
    T* Get(Make&& make)
    {
        static_assert(std::is_same_v<std::invoke_result_t<Make>, ChildObject<T>>,
                      "the factory of a LazyChild<T> returns ChildObject<T>");
        if (!fChild) {
            ChildObject<T> created = std::forward<Make>(make)();
            T* object = created.Get(); // an empty handle throws here and fills nothing
            fChild = std::move(created);
            return object;
        }
        return fChild.Get();
    }

    // The try form: the child, or null before the first successful Get.
    T* TryGet() const noexcept { return fChild.TryGet(); }

private:
    // Empty until the first successful Get: a handle is its own "not yet".
    ChildObject<T> fChild;
};

} // namespace API
