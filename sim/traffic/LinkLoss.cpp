#include "sim/traffic/LinkLoss.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/SimConfig.h"
#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

namespace {

constexpr int kLevels = 62;
constexpr long long kRootUses = 1LL << kLevels;
// Up to this many lost (or kept) uses in a node are split exactly.
constexpr long long kExactSplit = 32;

// The hash of draw `draw` at the node of `size` uses starting at `first`.
std::uint64_t NodeHash(std::uint64_t seed, std::uint64_t key, long long first, long long size, std::uint64_t draw)
{
    return Hash(seed, key, kLossSalt,
                Mix(static_cast<std::uint64_t>(first) ^ Mix(static_cast<std::uint64_t>(size))) ^ Mix(draw));
}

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
long long ExactSplit(std::uint64_t seed, std::uint64_t key, long long first, long long size, long long left,
                     long long marked)
{
    long long inLeft = 0;
    long long leftFree = left;
    long long free = size;
    for (long long i = 0; i < marked; ++i) {
        if (Below(NodeHash(seed, key, first, size, static_cast<std::uint64_t>(i) + 2), free) < leftFree) {
            ++inLeft;
            --leftFree;
        }
        --free;
    }
    return inLeft;
}

// How many of the node's `lost` uses lie in its first half of `left` uses.
long long SplitLeft(std::uint64_t seed, std::uint64_t key, long long first, long long size, long long left,
                    long long lost)
{
    if (lost == 0 || lost == size) {
        return lost == 0 ? 0 : left;
    }
    if (lost <= kExactSplit) {
        return ExactSplit(seed, key, first, size, left, lost);
    }
    if (size - lost <= kExactSplit) {
        return left - ExactSplit(seed, key, first, size, left, size - lost);
    }
    const double share = static_cast<double>(left) / static_cast<double>(size);
    const double mean = static_cast<double>(lost) * share;
    const double variance = static_cast<double>(lost) * share * (1 - share) * static_cast<double>(size - lost) /
                            static_cast<double>(size - 1);
    const double z = Normal(NodeHash(seed, key, first, size, 0), NodeHash(seed, key, first, size, 1));
    return Rounded(mean + z * std::sqrt(variance), std::max(0LL, lost - (size - left)), std::min(lost, left));
}

long long RootLost(std::uint64_t seed, std::uint64_t key, int lossPpm)
{
    if (lossPpm >= kPartsPerMillion) {
        return kRootUses;
    }
    const double p = static_cast<double>(lossPpm) / kPartsPerMillion;
    const double n = static_cast<double>(kRootUses);
    const double z = Normal(NodeHash(seed, key, 0, kRootUses, 0), NodeHash(seed, key, 0, kRootUses, 1));
    return Rounded(n * p + z * std::sqrt(n * p * (1 - p)), 0, kRootUses);
}

} // namespace

long long LostAmong(std::uint64_t seed, std::uint64_t key, int lossPpm, long long uses)
{
    if (lossPpm <= 0 || uses <= 0) {
        return 0;
    }
    uses = std::min(uses, kRootUses);
    long long first = 0;
    long long size = kRootUses;
    long long lost = RootLost(seed, key, lossPpm);
    long long before = 0;
    // The node [first, first + size) holds `lost`; `uses` lies within it.
    while (lost > 0 && uses < first + size) {
        const long long left = size / 2;
        const long long lostLeft = SplitLeft(seed, key, first, size, left, lost);
        if (uses <= first + left) {
            lost = lostLeft;
        } else {
            before += lostLeft;
            lost -= lostLeft;
            first += left;
        }
        size = left;
    }
    return uses >= first + size ? before + lost : before;
}

bool LostUse(std::uint64_t seed, std::uint64_t key, int lossPpm, long long use)
{
    return LostAmong(seed, key, lossPpm, use + 1) > LostAmong(seed, key, lossPpm, use);
}

} // namespace sim::traffic
