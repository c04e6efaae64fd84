#pragma once

#include "api/core/ChildObject.h"
#include "api/server/Burstmill.h"

namespace API::Testing {

// A root of the test's own: the process root is a singleton that a test may
// destroy only once.
struct Root {
    Root() : handle(new Burstmill()) { handle.Get()->Initialize(); }
    Burstmill* operator->() const { return handle.Get(); }
    ChildObject<Burstmill> handle;
};

} // namespace API::Testing
