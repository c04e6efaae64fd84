#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/IPAddress.h"

namespace Korbalux {

// Six bytes in transmission order, the first printed first.
class MACAddress {
public:
    class ParseError : public Detail::AddressParseError {
    public:
        using AddressParseError::AddressParseError;
        const char* what() const noexcept override { return "MACAddress.ParseError"; }
    };

    // 00:00:00:00:00:00
    MACAddress() = default;
    explicit MACAddress(const std::array<std::uint8_t, 6>& bytes) : fBytes(bytes) {}

    // Reads six bytes (00:11:22:33:44:55), three 16-bit groups (0011.2233.4455),
    // or twelve bare hex digits (001122334455). Separators are runs of '-', '.'
    // and ':' in any mix; white space may precede a number. A byte above ff or a
    // group above ffff is refused. Text after the sixth byte (or the third group,
    // or the twelfth digit) is not examined.
    // On failure returns false and leaves the value unchanged.
    bool assign(std::string text);
    // Throws ParseError with the text.
    static MACAddress FromString(const std::string& text);

    const std::array<std::uint8_t, 6>& getBytes() const { return fBytes; }

    // Six pairs of lower-case hex digits joined by ":".
    std::string toString() const;

    friend bool operator==(const MACAddress&, const MACAddress&) = default;
    friend auto operator<=>(const MACAddress&, const MACAddress&) = default;

private:
    std::array<std::uint8_t, 6> fBytes{};
};

// Writes toString(); leaves the stream's format flags alone.
std::ostream& operator<<(std::ostream& os, const MACAddress& address);

} // namespace Korbalux
