/*
 * Decides whether the senders' summed bit rates fit a line, using big-number arithmetic only when
 * fixed point cannot tell. add() splits each rate into whole bits per second and a rest, and keeps
 * the rests as a lower and an upper sum. within() and withinWith() compare both sums with the room
 * left on the line. If the room falls between them, exactlyWithin() rebuilds the sum as one
 * fraction from the stored senders.
 */
#include "sim/traffic/LineDemand.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

namespace {

using Natural = LineDemand::Natural;
using Double = unsigned __int128;

// Keeps the form without leading zero words, which AtMost() relies on when it compares word
// counts.
void Trim(Natural& value)
{
    while (!value.words.empty() && value.words.back() == 0) {
        value.words.pop_back();
    }
}

Natural Of(Double value)
{
    Natural result;
    for (; value != 0; value >>= 64) {
        result.words.push_back(static_cast<std::uint64_t>(value));
    }
    return result;
}

Natural Times(const Natural& a, const Natural& b)
{
    if (a.words.empty() || b.words.empty()) {
        return {};
    }
    Natural product;
    product.words.assign(a.words.size() + b.words.size(), 0);
    for (std::size_t i = 0; i < a.words.size(); ++i) {
        Double carry = 0;
        for (std::size_t j = 0; j < b.words.size(); ++j) {
            // Cannot overflow: (2^64 - 1)^2 plus two more words of at most 2^64 - 1 is exactly
            // 2^128 - 1.
            const Double sum = Double(a.words[i]) * b.words[j] + product.words[i + j] + carry;
            product.words[i + j] = static_cast<std::uint64_t>(sum);
            carry = sum >> 64;
        }
        // No earlier row has reached this word, so the carry is stored, not added.
        product.words[i + b.words.size()] = static_cast<std::uint64_t>(carry);
    }
    Trim(product);
    return product;
}

void Add(Natural& to, const Natural& value)
{
    // One word more than the longer operand leaves room for the last carry; Trim() drops it if
    // unused.
    to.words.resize(std::max(to.words.size(), value.words.size()) + 1, 0);
    Double carry = 0;
    for (std::size_t i = 0; i < to.words.size(); ++i) {
        const Double sum = Double(to.words[i]) + (i < value.words.size() ? value.words[i] : 0) + carry;
        to.words[i] = static_cast<std::uint64_t>(sum);
        carry = sum >> 64;
    }
    Trim(to);
}

// `value` divided by `divisor` (at least 1); the remainder goes to `remainder`.
Natural Divided(const Natural& value, std::uint64_t divisor, std::uint64_t& remainder)
{
    Natural quotient;
    quotient.words.assign(value.words.size(), 0);
    Double rest = 0;
    for (std::size_t i = value.words.size(); i-- > 0;) {
        // Long division from the top word down. `rest` is below `divisor`, so the shifted value
        // fits 128 bits and each quotient digit fits 64.
        const Double part = (rest << 64) | value.words[i];
        quotient.words[i] = static_cast<std::uint64_t>(part / divisor);
        rest = part % divisor;
    }
    remainder = static_cast<std::uint64_t>(rest);
    Trim(quotient);
    return quotient;
}

bool AtMost(const Natural& a, const Natural& b)
{
    if (a.words.size() != b.words.size()) {
        return a.words.size() < b.words.size();
    }
    for (std::size_t i = a.words.size(); i-- > 0;) {
        if (a.words[i] != b.words[i]) {
            return a.words[i] < b.words[i];
        }
    }
    return true;
}

} // namespace

// For 1 bit every 3 ns, `asked` is 10^9: whole is 333333333, the remainder 1, and rest is 2^64 / 3
// rounded down, not exact.
LineDemand::Share LineDemand::ShareOf(std::uint64_t bits, std::uint64_t gapNs)
{
    const Double asked = Double(bits) * static_cast<std::uint64_t>(kNsPerSecond);
    const Double remainder = asked % gapNs;
    // remainder < gapNs < 2^64: shifted, it stays below 2^128.
    const Double scaled = remainder << 64;
    return Share{static_cast<__int128>(asked / gapNs), scaled / gapNs, scaled % gapNs == 0};
}

void LineDemand::add(std::uint64_t bits, std::uint64_t gapNs)
{
    const Share share = ShareOf(bits, gapNs);
    whole_ += share.whole;
    // Rests are not carried into `whole_`. Each is below 2^64, so 128 bits hold the sum of any
    // number of senders that fits in memory.
    restDown_ += share.rest;
    restUp_ += share.rest + (share.exact ? 0 : 1);
    senders_.push_back({bits, gapNs});
}

bool LineDemand::within(long long speedBps) const
{
    if (speedBps < 0) {
        return senders_.empty();
    }
    // Must precede the subtraction below, whose result is cast to unsigned.
    if (whole_ > speedBps) {
        return false;
    }
    // What is left of the line below the whole bits per second, in 2^-64 bit/s
    // (below 2^127).
    const Double room = Double(static_cast<std::uint64_t>(speedBps - whole_)) << 64;
    // The true sum lies between the two bounds. Three senders of 1 bit every 3 ns on a line of
    // 10^9 bit/s leave room for 2^64, with bounds 2^64 - 1 and 2^64 + 2, so the exact sum decides.
    if (restUp_ <= room) {
        return true;
    }
    if (restDown_ > room) {
        return false;
    }
    return exactlyWithin(speedBps, nullptr);
}

// Makes the same decision as within() with the extra share added to local sums, so the senders
// kept do not change.
bool LineDemand::withinWith(std::uint64_t bits, std::uint64_t gapNs, long long speedBps) const
{
    if (speedBps < 0) {
        return false;
    }
    const Share share = ShareOf(bits, gapNs);
    const __int128 whole = whole_ + share.whole;
    if (whole > speedBps) {
        return false;
    }
    const Double room = Double(static_cast<std::uint64_t>(speedBps - whole)) << 64;
    if (restUp_ + share.rest + (share.exact ? 0 : 1) <= room) {
        return true;
    }
    if (restDown_ + share.rest > room) {
        return false;
    }
    const Sender extra{bits, gapNs};
    return exactlyWithin(speedBps, &extra);
}

bool LineDemand::exactlyWithin(long long speedBps, const Sender* extra) const
{
    // n/d + p/g = (n * g/c + p * d/c) / (d * g/c), where c = gcd(d, g): the
    // denominator grows only by the part of the gap it lacks.
    Natural numerator;
    Natural denominator = Of(1);
    const auto add = [&](const Sender& sender) {
        std::uint64_t remainder = 0;
        Divided(denominator, sender.gapNs, remainder);
        // gcd(denominator, gap) equals gcd(denominator mod gap, gap), so one 64-bit gcd is enough.
        // A remainder of 0 gives the gap itself, and the denominator then stays as it is. From
        // denominator 4, a gap of 6 has 2 in common and lacks 3, giving 12.
        const std::uint64_t common = std::gcd(remainder, sender.gapNs);
        std::uint64_t none = 0;
        const Natural lacking = Of(sender.gapNs / common);
        numerator = Times(numerator, lacking);
        // Needs the denominator from before this sender, so that is multiplied last. `common`
        // divides it, so `none` ends up 0.
        Add(numerator, Times(Of(Double(sender.bits) * static_cast<std::uint64_t>(kNsPerSecond)),
                             Divided(denominator, common, none)));
        denominator = Times(denominator, lacking);
    };
    for (const Sender& sender : senders_) {
        add(sender);
    }
    if (extra != nullptr) {
        add(*extra);
    }
    // Multiplying the speed by the denominator avoids a rounding division, and equality counts as
    // fitting. Three senders of 1 bit every 3 ns give 3 * 10^9 over 3, which just fits 10^9 bit/s.
    // Both callers turn away negative speeds before the unsigned cast.
    return AtMost(numerator, Times(Of(static_cast<Double>(speedBps)), denominator));
}

} // namespace sim::traffic
