/*
 * Parses and prints dotted IPv4 text. ParseDotted and ReadOctet share one position that only moves
 * forward, and the first bad number or missing dot ends the parse with an empty result. Assigning,
 * building from text and validating all go through this one parser, so they accept the same texts
 * and differ only in how they report a failure.
 */
#include "common/IPv4Address.h"

#include <optional>
#include <string_view>

namespace Korbalux {

namespace {

// A fixed set, so the result does not depend on the locale as std::isspace would.
bool IsOctetSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one number the way "%d" does (white space, sign, decimal digits) but
// refuses anything outside 0..255 instead of overflowing. Advances `pos` past
// the digits.
std::optional<std::uint8_t> ReadOctet(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsOctetSpace(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // A digit must follow the sign directly, so "+ 1" is refused, as is an empty field.
    if (pos >= text.size() || !IsDigit(text[pos])) {
        return std::nullopt;
    }
    unsigned value = 0;
    bool tooLarge = false;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        // Past 255 the value is frozen and further digits are only skipped, so a long run cannot
        // overflow: "2569" stops at 256 and is then refused.
        if (!tooLarge) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            tooLarge = value > 255;
        }
    }
    if (tooLarge || (negative && value != 0)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::array<std::uint8_t, 4>> ParseDotted(std::string_view text)
{
    std::array<std::uint8_t, 4> bytes{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            const std::size_t dots = pos;
            while (pos < text.size() && text[pos] == '.') {
                ++pos;
            }
            // No dot was consumed, as after the 1 in "1 2.3.4".
            if (pos == dots) {
                return std::nullopt;
            }
        }
        const auto octet = ReadOctet(text, pos);
        if (!octet) {
            return std::nullopt;
        }
        bytes[i] = *octet;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

// Each cast keeps the low eight bits of the shifted value: 0xc0000201 >> 8 is 0xc00002, which
// leaves 2 as the third byte.
IPv4Address::IPv4Address(std::uint32_t value)
    : fBytes{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}
{
}

bool IPv4Address::assign(const std::string& text)
{
    const auto bytes = ParseDotted(text);
    if (!bytes) {
        return false;
    }
    fBytes = *bytes;
    return true;
}

IPv4Address IPv4Address::FromString(const std::string& text)
{
    IPv4Address address;
    if (!address.assign(text)) {
        throw ParseError(text);
    }
    return address;
}

bool IPv4Address::IsValidAddress(const std::string& text) { return ParseDotted(text).has_value(); }

IPAddress IPv4Address::toIPAddress() const
{
    // The braces name four of sixteen bytes; the language zeroes the other twelve, as the
    // IPAddress constructor requires.
    return IPAddress(IPAddress::V4, {fBytes[0], fBytes[1], fBytes[2], fBytes[3]});
}

std::string IPv4Address::toString() const
{
    std::string text;
    for (std::size_t i = 0; i < fBytes.size(); ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(fBytes[i]);
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const IPv4Address& address) { return os << address.toString(); }

} // namespace Korbalux
