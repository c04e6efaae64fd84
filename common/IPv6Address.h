#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/IPAddress.h"

namespace Korbalux {

// Sixteen bytes in network order; word i (0..7) is bytes 2i (high) and 2i+1.
class IPv6Address {
public:
    class ParseError : public Detail::AddressParseError {
    public:
        using AddressParseError::AddressParseError;
        const char* what() const noexcept override { return "IPv6Address.ParseError"; }
    };

    // All zero (::).
    IPv6Address() = default;
    explicit IPv6Address(const std::array<std::uint8_t, 16>& bytes) : fBytes(bytes) {}

    // Reads the full form (eight groups), the forms shortened with "::" and the
    // forms ending in a dotted IPv4 part, case-insensitively. A colon run also
    // reads as the shortening in the lenient forms ":1:2", "1:2:", "1:::2" and ":".
    // A shortened text must leave at least one zero word for its colon run.
    // The value is zeroed first, so a failed parse leaves ::.
    // Returns false for bad text; throws ParseError for the empty text.
    bool assign(const std::string& text);
    // Throws ParseError with the text.
    static IPv6Address FromString(const std::string& text);
    // Never throws; false for the empty text.
    static bool IsValidAddress(const std::string& text);

    IPAddress toIPAddress() const;
    const std::array<std::uint8_t, 16>& getBytes() const { return fBytes; }

    // Eight groups of four lower-case hex digits joined by ":", never shortened
    // (39 characters); also the wire form.
    std::string toString() const;

    friend bool operator==(const IPv6Address&, const IPv6Address&) = default;
    // Numeric order of the address.
    friend auto operator<=>(const IPv6Address&, const IPv6Address&) = default;

private:
    std::array<std::uint8_t, 16> fBytes{};
};

// Writes toString(); leaves the stream's format flags alone.
std::ostream& operator<<(std::ostream& os, const IPv6Address& address);

} // namespace Korbalux
