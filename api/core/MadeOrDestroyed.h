#pragma once

// What a constructor makes for itself once the server made its object:
// `make()`'s result, or, when making it throws, the server's object destroyed
// again (Destroy with the object's remote id on its connection, not awaited)
// and the error propagated, so that no failed construction leaves an object
// on the server that nothing would ever remove.
//
// `object` is bound to its server (getClient, getRemoteId), as every
// Korbalux::RPC::ClientObject is by the time its derived class's members are
// made.

#include "rpc/Client.h"

namespace API {

template <typename Destroy, typename Object, typename Make>
auto MadeOrDestroyed(const Object& object, Make&& make) -> decltype(make())
{
    try {
        return make();
    } catch (...) {
        object.getClient().template send_no_return<Destroy>(object.getRemoteId());
        throw;
    }
}

} // namespace API
