#pragma once

// One request that names many server objects (a batched refresh, a schedule-group
// operation) carries their ids in one node of one kind: all int64 or all text.
// A list that mixes the kinds cannot be encoded, and an empty id was never handed
// out by a server, so such a list is refused before anything is sent.

#include <string>
#include <vector>

#include "rpc/RemoteId.h"

namespace API::Detail {

// Throws API::ConfigError naming `request` (the command's wire name) when `ids`
// mixes int64 and text ids or holds an empty id; returns for an empty list.
void RequireOneIdKind(const std::vector<Korbalux::RPC::RemoteId>& ids, const std::string& request);

} // namespace API::Detail
