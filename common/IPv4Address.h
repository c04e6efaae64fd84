#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/IPAddress.h"

namespace Korbalux {

// Four bytes in network order: the first number of the dotted text is byte 0.
class IPv4Address {
public:
    class ParseError : public Detail::AddressParseError {
    public:
        using AddressParseError::AddressParseError;
        const char* what() const noexcept override { return "IPv4Address.ParseError"; }
    };

    // 0.0.0.0
    IPv4Address() = default;
    // Most significant octet first: 0xc0000201 is 192.0.2.1.
    explicit IPv4Address(std::uint32_t value);
    explicit IPv4Address(const std::array<std::uint8_t, 4>& bytes) : fBytes(bytes) {}

    // Four decimal numbers between runs of one or more dots, nothing after the
    // fourth. Each number may be preceded by white space and a sign and may have
    // leading zeros ("01.002.3.4" is 1.2.3.4); each must lie in 0..255 ("-0" is 0).
    // On failure returns false and leaves the value unchanged.
    bool assign(const std::string& text);
    // Throws ParseError with the text.
    static IPv4Address FromString(const std::string& text);
    // Never throws.
    static bool IsValidAddress(const std::string& text);

    IPAddress toIPAddress() const;
    const std::array<std::uint8_t, 4>& getBytes() const { return fBytes; }

    // Dotted decimal without leading zeros; also the wire form.
    std::string toString() const;

    friend bool operator==(const IPv4Address&, const IPv4Address&) = default;
    // Numeric order of the address.
    friend auto operator<=>(const IPv4Address&, const IPv4Address&) = default;

private:
    std::array<std::uint8_t, 4> fBytes{};
};

// Writes toString(); leaves the stream's format flags alone.
std::ostream& operator<<(std::ostream& os, const IPv4Address& address);

} // namespace Korbalux
