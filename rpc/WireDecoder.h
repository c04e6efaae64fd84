#pragma once

// Direct decoder from the standard protobuf bytes of a PbMessage
// (rpc/PbMessage.proto) to a value tree, without building the message first.
// It accepts exactly what the protobuf library's parser accepts for that schema
// (fields in any order, packed or unpacked numbers, unknown fields and groups
// skipped, the last valid `type` winning) and rejects the rest; the differential
// fuzz target holds it to that. No shared state: calls may run on any thread.

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC {

// Reads only inside `bytes`. Throws std::runtime_error "Failed to deserialize
// message." for bytes that do not parse, lack `type` at any level, exceed
// kMaxDecodedPayloadBytes or nest (messages and groups together) deeper than
// kMaxMessageNestingDepth (rpc/WireLimits.h); otherwise only std::bad_alloc.
RecursiveAttribute DecodeWireTree(std::string_view bytes);

// ---- Looking into the bytes without decoding them ---------------------------
//
// What a peer's tree holds, read from its bytes before anything of it is
// decoded, so that a reply too large for what it answers can be refused for the
// cost of a walk over its bytes: no node is made. Only the messages on the way
// are read (as DecodeWireTree reads them: fields in any order, the last valid
// `type` winning); the others are skipped by their length, unchecked. Every
// function below gives nothing (or false) where the bytes on the way do not
// parse, or where the path leads to no node: decoding then says what is wrong.

// A path step into every element of a LIST node, whose counts add up.
inline constexpr std::size_t kEveryElement = std::numeric_limits<std::size_t>::max();

// The bytes of the node `path` leads to from the root of `bytes`: each step the
// position of a LIST element (kEveryElement is no step here).
std::optional<std::string_view> WireNodeAt(std::string_view bytes, std::span<const std::size_t> path);

// How many elements the node `path` leads to holds, as DecodeWireTree would
// decode it: its children, numbers or texts, by its type. With kEveryElement
// steps, the counts of every node reached add up.
std::optional<std::size_t> CountWireElements(std::string_view bytes, std::span<const std::size_t> path = {});

// Calls `each` with the bytes of every element of the LIST node `bytes`, in
// order, until it returns false. False when `bytes` is no LIST node.
bool ForEachWireElement(std::string_view bytes, const std::function<bool(std::string_view element)>& each);

} // namespace Korbalux::RPC
