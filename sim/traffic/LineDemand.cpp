#include "sim/traffic/LineDemand.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

namespace {

using Natural = LineDemand::Natural;
using Double = unsigned __int128;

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
            const Double sum = Double(a.words[i]) * b.words[j] + product.words[i + j] + carry;
            product.words[i + j] = static_cast<std::uint64_t>(sum);
            carry = sum >> 64;
        }
        product.words[i + b.words.size()] = static_cast<std::uint64_t>(carry);
    }
    Trim(product);
    return product;
}

void Add(Natural& to, const Natural& value)
{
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

void LineDemand::add(std::uint64_t bits, std::uint64_t gapNs)
{
    // n/d + p/g = (n * g/c + p * d/c) / (d * g/c), where c = gcd(d, g): the
    // denominator grows only by the part of the gap it lacks.
    const Double asked = Double(bits) * static_cast<std::uint64_t>(kNsPerSecond);
    if (!large_) {
        const std::uint64_t common = std::gcd(denominator_, gapNs);
        const std::uint64_t lacking = gapNs / common;
        Double denominator = 0;
        Double scaled = 0;
        Double part = 0;
        Double numerator = 0;
        if (!__builtin_mul_overflow(Double(denominator_), Double(lacking), &denominator) && denominator >> 64 == 0 &&
            !__builtin_mul_overflow(numerator_, Double(lacking), &scaled) &&
            !__builtin_mul_overflow(asked, Double(denominator_ / common), &part) &&
            !__builtin_add_overflow(scaled, part, &numerator)) {
            numerator_ = numerator;
            denominator_ = static_cast<std::uint64_t>(denominator);
            return;
        }
        large_ = true;
        largeNumerator_ = Of(numerator_);
        largeDenominator_ = Of(denominator_);
    }
    std::uint64_t remainder = 0;
    Divided(largeDenominator_, gapNs, remainder);
    const std::uint64_t common = std::gcd(remainder, gapNs);
    std::uint64_t none = 0;
    const Natural lacking = Of(gapNs / common);
    largeNumerator_ = Times(largeNumerator_, lacking);
    Add(largeNumerator_, Times(Of(asked), Divided(largeDenominator_, common, none)));
    largeDenominator_ = Times(largeDenominator_, lacking);
}

bool LineDemand::within(long long speedBps) const
{
    if (speedBps < 0) {
        return numerator_ == 0 && !large_;
    }
    if (!large_) {
        // At most 2^63 times 2^64: no overflow.
        return numerator_ <= Double(speedBps) * denominator_;
    }
    return AtMost(largeNumerator_, Times(Of(static_cast<Double>(speedBps)), largeDenominator_));
}

} // namespace sim::traffic
