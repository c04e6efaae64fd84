#pragma once

// The arithmetic every part of the traffic engine shares: 128-bit
// intermediates that cannot overflow for any count or time a plan holds, and
// the hashes that stand in for random numbers, so that the same seed, object
// and packet index always give the same choice.

#include <cstdint>
#include <limits>

#include "rpc/RemoteId.h"

namespace sim::traffic {

using Wide = __int128;

inline constexpr long long kNsPerSecond = 1'000'000'000LL;

// What a frame occupies on a line beyond its bytes without CRC: the preamble
// (8 bytes), the CRC (4) and the least gap before the next frame (12).
inline constexpr long long kLineOverheadBytes = 24;

// What each hash decides, so that two choices about one packet differ.
enum Salt : std::uint64_t {
    kTimingSalt = 1,
    kSizeSalt = 2,
    kFieldSalt = 3,
    kJitterSalt = 4,
    kLossSalt = 5,
    kReorderSalt = 6,
};

// An object's share of the hashes, from its id's text.
std::uint64_t KeyOf(const Korbalux::RPC::RemoteId& id);

// The nearest long long.
inline long long Clamp(Wide value)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    return value > kMax ? kMax : value < kMin ? kMin : static_cast<long long>(value);
}

// a / b, truncated as the built-in division is: in 64 bits where both fit,
// which most of the engine's divisions do, at a fraction of a 128-bit
// division's cost.
inline Wide Divide(Wide a, Wide b)
{
    const auto fits = [](Wide value) { return value == static_cast<long long>(value); };
    if (fits(a) && fits(b) && b != -1) {
        return static_cast<long long>(a) / static_cast<long long>(b);
    }
    return a / b;
}

inline std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline std::uint64_t Hash(std::uint64_t seed, std::uint64_t key, std::uint64_t salt, std::uint64_t index)
{
    return Mix(Mix(Mix(seed ^ Mix(key)) ^ salt) ^ index);
}

// Hash(seed, key, salt, index) for many indices of one seed, key and salt,
// what they share mixed once.
class HashesOf {
public:
    HashesOf(std::uint64_t seed, std::uint64_t key, std::uint64_t salt) : shared_(Mix(Mix(seed ^ Mix(key)) ^ salt)) {}
    std::uint64_t at(std::uint64_t index) const { return Mix(shared_ ^ index); }

private:
    std::uint64_t shared_;
};

// Uniform in [0, range) for range >= 1.
inline long long Below(std::uint64_t hash, Wide range)
{
    // The same remainder; a 128-bit division costs several times a 64-bit one.
    if (range <= Wide(UINT64_MAX)) {
        return static_cast<long long>(hash % static_cast<std::uint64_t>(range));
    }
    return static_cast<long long>(static_cast<unsigned __int128>(hash) % static_cast<unsigned __int128>(range));
}

// Below(hash, range) for many hashes and one range, the same remainder by
// multiplying with range's reciprocal (exact for every 64-bit hash and
// range), as a 64-bit division costs tens of cycles and the frame-by-frame
// paths draw per frame.
class BelowRange {
public:
    explicit BelowRange(Wide range)
        : range_(range),
          fits_(range <= Wide(UINT64_MAX)),
          reciprocal_(fits_ ? ~static_cast<unsigned __int128>(0) / static_cast<std::uint64_t>(range) + 1 : 0)
    {
    }
    long long of(std::uint64_t hash) const
    {
        if (!fits_) {
            return Below(hash, range_);
        }
        // The fraction hash / range in 128 bits, times range: its whole part.
        const unsigned __int128 fraction = reciprocal_ * hash;
        const auto range = static_cast<std::uint64_t>(range_);
        const unsigned __int128 low = (fraction & UINT64_MAX) * range;
        const unsigned __int128 high = (fraction >> 64) * range;
        return static_cast<long long>((high + (low >> 64)) >> 64);
    }

private:
    Wide range_;
    bool fits_;
    unsigned __int128 reciprocal_;
};

} // namespace sim::traffic
