#pragma once

// The version-neutral address: either an IPv4 or an IPv6 value, told apart by
// its version tag.

#include <array>
#include <compare>
#include <cstdint>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>

namespace Korbalux {

namespace Detail {

// Common ground of the address types' nested ParseError: keeps the rejected text
// for whoever wants to report it; what() is the fixed name of the concrete error,
// never the text (which may come from a peer).
class AddressParseError : public virtual std::exception {
public:
    explicit AddressParseError(std::string text) : fText(std::move(text)) {}
    const std::string& text() const noexcept { return fText; }

private:
    std::string fText;
};

} // namespace Detail

class IPAddress {
public:
    enum Version : std::int32_t {
        V4 = 0,
        V6 = 1,
    };

    class ParseError : public Detail::AddressParseError {
    public:
        using AddressParseError::AddressParseError;
        const char* what() const noexcept override { return "IPAddress.ParseError"; }
    };

    // Part of the interface for callers that mix versions; nothing here raises it.
    class IncompatibleVersions : public std::runtime_error {
    public:
        IncompatibleVersions() : std::runtime_error("IncompatibleVersions") {}
    };

    // Tries IPv6 first, then IPv4. Throws ParseError when neither reads the text.
    explicit IPAddress(const std::string& text);
    // An IPv4 value uses the first four bytes; the other twelve must be zero.
    IPAddress(Version version, const std::array<std::uint8_t, 16>& bytes);

    static IPAddress FromString(const std::string& text) { return IPAddress(text); }

    Version getVersion() const { return fVersion; }
    // 4 or 16.
    std::uint8_t getLength() const { return fLength; }
    const std::array<std::uint8_t, 16>& getBytes() const { return fBytes; }

    // The text of the IPv4 or IPv6 value.
    std::string toString() const;

    friend bool operator==(const IPAddress&, const IPAddress&) = default;
    // IPv4 values sort before IPv6 values.
    friend auto operator<=>(const IPAddress&, const IPAddress&) = default;

private:
    Version fVersion;
    std::uint8_t fLength;
    std::array<std::uint8_t, 16> fBytes;
};

std::ostream& operator<<(std::ostream& os, const IPAddress& address);

} // namespace Korbalux
