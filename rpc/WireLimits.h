#pragma once

// Bounds on what a peer may make this process decode. Every reader of peer bytes
// takes its limit from here, so that one limit cannot drift between readers.

#include <cstddef>

namespace Korbalux::RPC {

// Largest encoded message (after decompression) the parser accepts. Replies of
// 10,000 records stay far below it; without an explicit bound the protobuf
// parser would accept up to 2 GiB from a peer.
inline constexpr std::size_t kMaxDecodedPayloadBytes = 64u * 1024u * 1024u;

// Decompression stops at the size the parser would accept anyway, so that a small
// compressed frame cannot make this process allocate without bound.
inline constexpr std::size_t kMaxUncompressedBytes = kMaxDecodedPayloadBytes;

// Deepest nesting of messages the parser accepts; decoding and releasing a tree
// recurse once per level.
inline constexpr int kMaxMessageNestingDepth = 100;

// Map readers materialise every entry a peer sends. The payload cap bounds the
// bytes, but a std::map entry costs tens of bytes of heap per byte on the wire,
// so the entry count is bounded separately. No reply of the servers comes near:
// their largest maps (frame-size histograms, user lists) hold thousands.
inline constexpr std::size_t kMaxMapEntries = std::size_t{1} << 20;

} // namespace Korbalux::RPC
