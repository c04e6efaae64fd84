#pragma once

// Which uses of a frame template the link loses: each independently with the
// link's loss rate, drawn from the server's seed, and counted over any prefix
// of the uses in closed form, so that a port's counters cost the same at any
// rate while a subscriber handed each packet sees the very same losses.
//
// The uses 0 .. 2^62 form a binary tree. The root's count of lost uses is
// drawn once (binomial); each node's count is split between its halves as
// drawing without replacement would (hypergeometric: exactly, packet by
// packet, for up to kExactSplit lost or kept uses, else by its normal
// approximation). Every draw is a hash of the seed, the template and the node,
// so a count over the first n uses descends one path of the tree (about 62
// draws and the small splits below them), and whether one use is lost is the
// difference of two such counts.

#include <cstdint>

namespace sim::traffic {

// Lost uses among the first `uses` (0 <= uses <= 2^62) of the template with
// hash key `key`, at `lossPpm` per million, under `seed`.
long long LostAmong(std::uint64_t seed, std::uint64_t key, int lossPpm, long long uses);

// Whether use `use` of that template is lost.
bool LostUse(std::uint64_t seed, std::uint64_t key, int lossPpm, long long use);

} // namespace sim::traffic
