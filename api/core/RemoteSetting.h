#pragma once

// One awaited read or write of a plain server setting, so that such an
// accessor is one line: `RemoteGet<Wire::GetIP>(*this)`,
// `RemoteSet<Wire::SetIP>(*this, address)`, and the setter of a value the
// client keeps for its getter, `SendThenKeep<Wire::SetIP>(*this, fIP, address)`.
//
// `object` is anything bound to its server (Korbalux::RPC::ClientObject, or
// any type with getClient() and getRemoteId()): the command goes on its
// connection with its remote id first, then `args` (an index, the value),
// converted to the command's argument types as Client::send does. Nothing is
// stored on the client: a getter asks the server each time.
//
// Errors: exactly what Client::send throws for the command (the server's
// error as the connection translates it, TechnicalError for a reply that
// cannot be decoded, the connection's own error); a caller that completes a
// refusal (WithRefusedValue) wraps the call as before.

#include <type_traits>
#include <utility>

#include "rpc/Client.h"

namespace API {

template <typename Get, typename Object, typename... Args>
typename Get::result_type RemoteGet(const Object& object, Args&&... args)
{
    static_assert(!std::is_void_v<typename Get::result_type>, "A Get command answers a value; use RemoteSet.");
    return object.getClient().template send<Get>(object.getRemoteId(), std::forward<Args>(args)...);
}

template <typename Set, typename Object, typename... Args>
void RemoteSet(const Object& object, Args&&... args)
{
    static_assert(std::is_void_v<typename Set::result_type>, "A Set command answers nothing; use RemoteGet.");
    object.getClient().template send<Set>(object.getRemoteId(), std::forward<Args>(args)...);
}

// Sends Set with `value`, waits, and only once the server accepted it stores
// `value` in `kept`: the kept copy is always the last value the server took
// (or the initial one). The server's refusal propagates and leaves `kept` as
// it was.
template <typename Set, typename Object, typename Kept, typename Value>
void SendThenKeep(const Object& object, Kept& kept, const Value& value)
{
    RemoteSet<Set>(object, value);
    kept = value;
}

// The same for a value the command carries in another form (an enumeration's
// wire text, a checked port): sends `sent`, keeps `value`.
template <typename Set, typename Object, typename Kept, typename Value, typename Sent>
void SendThenKeep(const Object& object, Kept& kept, const Value& value, Sent&& sent)
{
    RemoteSet<Set>(object, std::forward<Sent>(sent));
    kept = value;
}

} // namespace API
