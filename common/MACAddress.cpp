/*
 * Reads and prints six-byte hardware addresses. ParseMac first collects up to six hex numbers
 * parted by separators, and the count it reaches picks the layout: six bytes, three 16-bit groups
 * or one bare run of digits. assign stores the result only on success, and FromString turns its
 * false into a ParseError.
 */
#include "common/MACAddress.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace Korbalux {

namespace {

bool IsMacSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsSeparator(char c) { return c == '-' || c == '.' || c == ':'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Negative for a non-digit, which ends the loop in ReadHex.
    return -1;
}

void SkipSpace(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsMacSpace(text[pos])) {
        ++pos;
    }
}

// Values are saturated just above the largest field (ffff), so a long run of
// digits never overflows and is still known to be too large.
constexpr unsigned kSaturated = 0x10000;

// One hex number of at most `maxDigits` digits after optional white space; none
// when no digit follows.
std::optional<unsigned> ReadHex(std::string_view text, std::size_t& pos, std::size_t maxDigits)
{
    // The position moves past white space even when no digit follows and the read fails.
    SkipSpace(text, pos);
    std::size_t digits = 0;
    unsigned value = 0;
    for (; pos < text.size() && digits < maxDigits && HexValue(text[pos]) >= 0; ++pos, ++digits) {
        // Clipping at each step keeps the product small: 12345 reaches 0x1234, then 0x12345
        // becomes 0x10000 and stays there however many digits follow.
        value = std::min(value * 16 + static_cast<unsigned>(HexValue(text[pos])), kSaturated);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::array<std::uint8_t, 6>> ParseMac(std::string_view text)
{
    constexpr std::size_t kUnlimited = std::string_view::npos;
    unsigned numbers[6] = {};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 6) {
        if (count > 0) {
            const std::size_t start = pos;
            while (pos < text.size() && IsSeparator(text[pos])) {
                ++pos;
            }
            // Without a separator the list ends here, so "00 11 22 33 44 55" counts as one number
            // and is read again below in pairs.
            if (pos == start) {
                break;
            }
        }
        const auto number = ReadHex(text, pos, kUnlimited);
        // A trailing separator lands here and does no harm: "1:2:3:" still counts three numbers.
        if (!number) {
            break;
        }
        numbers[count++] = *number;
    }

    std::array<std::uint8_t, 6> bytes{};
    switch (count) {
    case 6:
        for (std::size_t i = 0; i < 6; ++i) {
            if (numbers[i] > 0xff) {
                return std::nullopt;
            }
            bytes[i] = static_cast<std::uint8_t>(numbers[i]);
        }
        return bytes;
    case 3:
        for (std::size_t i = 0; i < 3; ++i) {
            if (numbers[i] > 0xffff) {
                return std::nullopt;
            }
            // The high byte goes first: group 2233 at i = 1 fills bytes 2 and 3 with 22 and 33.
            bytes[2 * i] = static_cast<std::uint8_t>(numbers[i] >> 8);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(numbers[i]);
        }
        return bytes;
    case 1:
        // One number: read again as twelve bare digits, two per byte.
        pos = 0;
        for (std::size_t i = 0; i < 6; ++i) {
            // The limit of two digits splits 001122334455 into 00, 11 and so on; running out of
            // digits before the sixth byte refuses the text.
            const auto byte = ReadHex(text, pos, 2);
            if (!byte) {
                return std::nullopt;
            }
            bytes[i] = static_cast<std::uint8_t>(*byte);
        }
        return bytes;
    // No number at all, or two, four or five of them, fits no layout.
    default:
        return std::nullopt;
    }
}

} // namespace

bool MACAddress::assign(std::string text)
{
    const auto bytes = ParseMac(text);
    if (!bytes) {
        return false;
    }
    fBytes = *bytes;
    return true;
}

MACAddress MACAddress::FromString(const std::string& text)
{
    MACAddress address;
    if (!address.assign(text)) {
        throw ParseError(text);
    }
    return address;
}

std::string MACAddress::toString() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(17);
    for (std::size_t i = 0; i < fBytes.size(); ++i) {
        if (i > 0) {
            text += ':';
        }
        text += kHex[fBytes[i] >> 4];
        text += kHex[fBytes[i] & 0x0f];
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const MACAddress& address) { return os << address.toString(); }

} // namespace Korbalux
