#pragma once

// Direct decoder from the standard protobuf bytes of a PbMessage
// (rpc/PbMessage.proto) to a value tree, without building the message first.
// It accepts exactly what the protobuf library's parser accepts for that schema
// (fields in any order, packed or unpacked numbers, unknown fields and groups
// skipped, the last valid `type` winning) and rejects the rest; the differential
// fuzz target holds it to that. No shared state: calls may run on any thread.

#include <string_view>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC {

// Reads only inside `bytes`. Throws std::runtime_error "Failed to deserialize
// message." for bytes that do not parse, lack `type` at any level, exceed
// kMaxDecodedPayloadBytes or nest (messages and groups together) deeper than
// kMaxMessageNestingDepth (rpc/WireLimits.h); otherwise only std::bad_alloc.
RecursiveAttribute DecodeWireTree(std::string_view bytes);

} // namespace Korbalux::RPC
