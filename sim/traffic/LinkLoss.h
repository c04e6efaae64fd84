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
//
// A search over the prefixes (how many segments fit in a time, when the k-th
// session ends) descends the tree once too (LongestLossPrefix), instead of
// counting one prefix per step of a binary search.

#include <algorithm>
#include <cstdint>

namespace sim::traffic {

// Lost uses among the first `uses` (0 <= uses <= 2^62) of the template with
// hash key `key`, at `lossPpm` per million, under `seed`.
long long LostAmong(std::uint64_t seed, std::uint64_t key, int lossPpm, long long uses);

// Whether use `use` of that template is lost.
bool LostUse(std::uint64_t seed, std::uint64_t key, int lossPpm, long long use);

// A prefix of the uses and the lost among them.
struct LossPrefix {
    long long uses = 0;
    long long lost = 0;
};

// The nodes split on this thread so far, the root's draw included: the work
// the loss counts cost (each split draws at most 32 hashes), which tests read
// to show that it stays bounded.
long long LossSplitsOnThisThread();

namespace detail {

struct CachedPath;

inline constexpr int kLossLevels = 62;
inline constexpr long long kLossRootUses = 1LL << kLossLevels;

// One descent of a template's tree from the root: the node it stands at, the
// lost uses in it and before it. The splits it draws are kept in this
// thread's cache of recent paths (a few hundred templates, each its latest
// node per level), so that the next count or search of the same template,
// usually near this one, reuses the top of the path instead of drawing it
// again; what it finds is what drawing would give.
class LossWalk {
public:
    LossWalk(std::uint64_t seed, std::uint64_t key, int lossPpm);

    long long first() const { return first_; }
    long long size() const { return size_; }
    long long end() const { return first_ + size_; }
    long long before() const { return before_; }
    long long lost() const { return lost_; }
    // Whether the count runs evenly through the node: none or all lost.
    bool even() const { return lost_ == 0 || lost_ == size_; }
    // The lost uses among the first `uses` of the node (0 <= uses <= size())
    // of an even node.
    long long evenLost(long long uses) const { return lost_ == 0 ? before_ : before_ + uses; }

    // The lost uses in the first half of the node (not even).
    long long lostInFirstHalf();
    // Moves to the first or the second half, with the first half's count.
    void descend(bool second, long long lostFirstHalf);

private:
    std::uint64_t seed_;
    std::uint64_t key_;
    int lossPpm_;
    std::uint64_t templateMix_;
    // This thread's cached path of the template; none without losses.
    CachedPath* path_ = nullptr;
    int level_ = 0;
    long long first_ = 0;
    long long size_ = kLossRootUses;
    long long before_ = 0;
    long long lost_ = 0;
};

} // namespace detail

// The longest prefix of at most `limit` uses (0 <= limit <= 2^62) that
// `fits(uses, lost)` accepts, with its lost count, when `fits` accepts the
// empty prefix and refuses every prefix longer than one it refuses. One
// descent of the tree, then a binary search by arithmetic where the losses run
// evenly (none or all lost): the answer a binary search over LostAmong gives,
// at the cost of one LostAmong.
template <typename Fits>
LossPrefix LongestLossPrefix(std::uint64_t seed, std::uint64_t key, int lossPpm, long long limit, Fits fits)
{
    limit = std::clamp(limit, 0LL, detail::kLossRootUses);
    detail::LossWalk walk(seed, key, lossPpm);
    // fits(first, before) holds, and the answer lies in [first, end].
    while (!walk.even() && walk.first() < limit) {
        if (walk.end() <= limit && fits(walk.end(), walk.before() + walk.lost())) {
            return {walk.end(), walk.before() + walk.lost()};
        }
        const long long lostLeft = walk.lostInFirstHalf();
        const long long middle = walk.first() + walk.size() / 2;
        walk.descend(middle <= limit && fits(middle, walk.before() + lostLeft), lostLeft);
    }
    if (!walk.even()) {
        // Stopped at the limit, which the walk's prefix reaches.
        return {walk.first(), walk.before()};
    }
    long long low = walk.first();
    long long high = std::min(walk.end(), limit);
    while (low < high) {
        const long long middle = low + (high - low + 1) / 2;
        if (fits(middle, walk.evenLost(middle - walk.first()))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return {low, walk.evenLost(low - walk.first())};
}

} // namespace sim::traffic
