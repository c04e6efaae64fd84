#pragma once

// The setter of the RTP and RTCP endpoints: send, wait, and keep the value
// only once the server accepted it, so the kept copy is always the last value
// the server took (or the initial one). The server's refusal propagates and
// leaves the copy as it was.

#include "api/core/RemoteSetting.h"

namespace API::Detail {

template <typename Cmd, typename Object, typename Field, typename Value>
void SendThenKeep(const Object& object, Field& field, const Value& value)
{
    RemoteSet<Cmd>(object, value);
    field = value;
}

} // namespace API::Detail
