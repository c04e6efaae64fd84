#pragma once

// Encoding of a value tree as one PbMessage (rpc/PbMessage.proto), one message
// per node, nested for lists. The bytes are the standard protobuf encoding of
// that schema. No shared state: calls may run on any thread at once.

#include <string>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC {

// Throws the "Tried to read from empty RecursiveAttribute." runtime_error for a
// tree that holds an empty handle (only a moved-from handle is empty); otherwise
// only std::bad_alloc.
std::string Serialize(const RecursiveAttribute& tree);

// Replaces `out` with the decoded tree; `out` is unchanged on failure.
// Throws std::runtime_error "Failed to deserialize message." for bytes that do not
// parse, lack `type` at any level, exceed kMaxDecodedPayloadBytes or nest deeper
// than kMaxMessageNestingDepth (rpc/WireLimits.h).
void Deserialize(const std::string& bytes, RecursiveAttribute& out);
RecursiveAttribute Deserialize(const std::string& bytes);

} // namespace Korbalux::RPC
