#pragma once

// The fetch-once getters of the HTTP objects: a value kept once the server
// accepted it or answered it, asked of the server while none is kept.

#include <optional>

#include "api/core/RemoteSetting.h"

namespace API::Detail {

// `slot`'s value, or the server's answer to Get, kept from then on. A failed
// request keeps nothing, so the next call asks again.
template <typename Get, typename T, typename Object>
T FetchOnce(std::optional<T>& slot, const Object& object)
{
    if (!slot) {
        slot = RemoteGet<Get>(object);
    }
    return *slot;
}

} // namespace API::Detail
