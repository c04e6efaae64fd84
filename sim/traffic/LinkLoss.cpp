#include "sim/traffic/LinkLoss.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "sim/SimConfig.h"
#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

namespace {

constexpr long long kRootUses = detail::kLossRootUses;
// Up to this many lost (or kept) uses in a node are split exactly.
constexpr long long kExactSplit = 32;

thread_local long long splitsOnThisThread = 0;

// The draws of one node: draw `draw` at the node of `size` uses starting at
// `first` hashes the seed, the template, the node and the draw
// (Hash(seed, key, kLossSalt, Mix(first ^ Mix(size)) ^ Mix(draw))), with the
// parts that do not change from draw to draw mixed once.
class NodeDraws {
public:
    NodeDraws(std::uint64_t templateMix, long long first, long long size)
        : mixed_(templateMix ^ Mix(static_cast<std::uint64_t>(first) ^ Mix(static_cast<std::uint64_t>(size))))
    {
    }

    std::uint64_t operator()(std::uint64_t draw) const { return Mix(mixed_ ^ Mix(draw)); }

private:
    std::uint64_t mixed_;
};

// What Hash mixes of the seed and the template before the node's index.
std::uint64_t TemplateMix(std::uint64_t seed, std::uint64_t key) { return Mix(Mix(seed ^ Mix(key)) ^ kLossSalt); }

double Uniform(std::uint64_t hash) { return (static_cast<double>(hash >> 11) + 0.5) / 9007199254740992.0; }

// A standard normal value from two hashes (Box-Muller).
double Normal(std::uint64_t a, std::uint64_t b)
{
    return std::sqrt(-2.0 * std::log(Uniform(a))) * std::cos(2.0 * std::numbers::pi * Uniform(b));
}

long long Rounded(double value, long long low, long long high)
{
    if (!(value > static_cast<double>(low))) {
        return low;
    }
    if (value >= static_cast<double>(high)) {
        return high;
    }
    return std::clamp(std::llround(value), low, high);
}

// Of `marked` uses among `size`, how many fall among the first `left`: drawn
// one by one (for few marked).
long long ExactSplit(const NodeDraws& draws, long long size, long long left, long long marked)
{
    long long inLeft = 0;
    long long leftFree = left;
    long long free = size;
    for (long long i = 0; i < marked; ++i) {
        // Below() of a range under 2^64, in 64 bits; without a branch, which
        // the draws would mispredict half the time.
        const bool inFirst = static_cast<long long>(draws(static_cast<std::uint64_t>(i) + 2) %
                                                    static_cast<std::uint64_t>(free)) < leftFree;
        inLeft += inFirst ? 1 : 0;
        leftFree -= inFirst ? 1 : 0;
        --free;
    }
    return inLeft;
}

// How many of the node's `lost` uses lie in its first half of `left` uses.
long long SplitLeft(std::uint64_t templateMix, long long first, long long size, long long left, long long lost)
{
    if (lost == 0 || lost == size) {
        return lost == 0 ? 0 : left;
    }
    ++splitsOnThisThread;
    const NodeDraws draws(templateMix, first, size);
    if (lost <= kExactSplit) {
        return ExactSplit(draws, size, left, lost);
    }
    if (size - lost <= kExactSplit) {
        return left - ExactSplit(draws, size, left, size - lost);
    }
    const double share = static_cast<double>(left) / static_cast<double>(size);
    const double mean = static_cast<double>(lost) * share;
    const double variance = static_cast<double>(lost) * share * (1 - share) * static_cast<double>(size - lost) /
                            static_cast<double>(size - 1);
    const double z = Normal(draws(0), draws(1));
    return Rounded(mean + z * std::sqrt(variance), std::max(0LL, lost - (size - left)), std::min(lost, left));
}

long long RootLost(std::uint64_t templateMix, int lossPpm)
{
    if (lossPpm >= kPartsPerMillion) {
        return kRootUses;
    }
    const double p = static_cast<double>(lossPpm) / kPartsPerMillion;
    const double n = static_cast<double>(kRootUses);
    ++splitsOnThisThread;
    const NodeDraws draws(templateMix, 0, kRootUses);
    const double z = Normal(draws(0), draws(1));
    return Rounded(n * p + z * std::sqrt(n * p * (1 - p)), 0, kRootUses);
}

} // namespace

long long LossSplitsOnThisThread() { return splitsOnThisThread; }

namespace detail {

// The latest split drawn at each level of one template's tree.
struct CachedPath {
    struct Node {
        // -1: none kept at this level.
        long long first = -1;
        long long lostLeft = 0;
    };
    std::uint64_t seed = 0;
    std::uint64_t key = 0;
    int lossPpm = -1;
    long long rootLost = 0;
    std::uint64_t lastUse = 0;
    std::array<Node, kLossLevels + 1> levels;

    bool holds(std::uint64_t s, std::uint64_t k, int ppm) const { return seed == s && key == k && lossPpm == ppm; }
};

// This thread's paths, by template: set-associative, the least recently used
// of a set giving way. A few hundred kilobytes, whatever the traffic.
class PathCache {
public:
    static constexpr int kWays = 4;
    static constexpr int kSets = 64;

    static PathCache& ofThisThread()
    {
        thread_local const std::unique_ptr<PathCache> paths = std::make_unique<PathCache>();
        return *paths;
    }

    // The template's path, made (its root drawn) when missing.
    CachedPath& pathOf(std::uint64_t seed, std::uint64_t key, int lossPpm, std::uint64_t templateMix)
    {
        const auto set = static_cast<std::size_t>(Mix(templateMix ^ static_cast<std::uint64_t>(lossPpm)) % kSets);
        CachedPath* oldest = &paths_[set * kWays];
        for (std::size_t way = 0; way < kWays; ++way) {
            CachedPath& path = paths_[set * kWays + way];
            if (path.holds(seed, key, lossPpm)) {
                path.lastUse = ++uses_;
                return path;
            }
            if (path.lastUse < oldest->lastUse) {
                oldest = &path;
            }
        }
        oldest->seed = seed;
        oldest->key = key;
        oldest->lossPpm = lossPpm;
        oldest->rootLost = RootLost(templateMix, lossPpm);
        oldest->lastUse = ++uses_;
        for (CachedPath::Node& node : oldest->levels) {
            node.first = -1;
        }
        return *oldest;
    }

private:
    std::array<CachedPath, kWays * kSets> paths_;
    std::uint64_t uses_ = 0;
};

LossWalk::LossWalk(std::uint64_t seed, std::uint64_t key, int lossPpm)
    : seed_(seed), key_(key), lossPpm_(lossPpm), templateMix_(TemplateMix(seed, key))
{
    if (lossPpm <= 0) {
        return;
    }
    path_ = &PathCache::ofThisThread().pathOf(seed, key, lossPpm, templateMix_);
    lost_ = path_->rootLost;
}

long long LossWalk::lostInFirstHalf()
{
    // The path may have gone to another template meanwhile (a walk within a walk).
    CachedPath::Node* node = path_ != nullptr && path_->holds(seed_, key_, lossPpm_)
                                 ? &path_->levels[static_cast<std::size_t>(level_)]
                                 : nullptr;
    if (node != nullptr && node->first == first_) {
        return node->lostLeft;
    }
    const long long lostLeft = SplitLeft(templateMix_, first_, size_, size_ / 2, lost_);
    if (node != nullptr) {
        node->first = first_;
        node->lostLeft = lostLeft;
    }
    return lostLeft;
}

void LossWalk::descend(bool second, long long lostFirstHalf)
{
    const long long half = size_ / 2;
    if (second) {
        first_ += half;
        before_ += lostFirstHalf;
        lost_ -= lostFirstHalf;
    } else {
        lost_ = lostFirstHalf;
    }
    size_ = half;
    ++level_;
}

} // namespace detail

long long LostAmong(std::uint64_t seed, std::uint64_t key, int lossPpm, long long uses)
{
    if (lossPpm <= 0 || uses <= 0) {
        return 0;
    }
    uses = std::min(uses, kRootUses);
    detail::LossWalk walk(seed, key, lossPpm);
    // `uses` lies in (first, end].
    while (!walk.even() && uses < walk.end()) {
        const long long lostLeft = walk.lostInFirstHalf();
        walk.descend(uses > walk.first() + walk.size() / 2, lostLeft);
    }
    return uses >= walk.end() ? walk.before() + walk.lost() : walk.evenLost(uses - walk.first());
}

bool LostUse(std::uint64_t seed, std::uint64_t key, int lossPpm, long long use)
{
    return LostAmong(seed, key, lossPpm, use + 1) > LostAmong(seed, key, lossPpm, use);
}

} // namespace sim::traffic
