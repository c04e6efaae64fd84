#include "common/IPv6Address.h"

#include <regex.h>

#include <optional>
#include <string_view>
#include <vector>

namespace Korbalux {

namespace {

#define HEX4 "[0-9A-Fa-f]{1,4}"
#define OCTET "([0-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])"
#define DOTTED OCTET "[.]{1}" OCTET "[.]{1}" OCTET "[.]{1}" OCTET

// The forms, tried in this order; the first match decides. Sub-expression
// numbers are noted where the code reads them.
enum Form { CompressedDotted, FullDotted, Compressed, Full, FormCount };

// head = 1, tail = 3, dotted numbers = 5..8
constexpr const char* kCompressedDotted = "^((" HEX4 ":)*)[:]?((:" HEX4 ")*):" DOTTED "$";
// groups = 1..6, dotted numbers = 7..10
constexpr const char* kFullDotted = "^(" HEX4 "):(" HEX4 "):(" HEX4 "):(" HEX4 "):(" HEX4 "):(" HEX4 "):" DOTTED "$";
// head = 1, tail = 3
constexpr const char* kCompressed = "^((" HEX4 ":)*)[:]?((:" HEX4 ")*)$";
// groups = 1..8
constexpr const char* kFull =
    "^(" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")[:](" HEX4 ")$";

#undef DOTTED
#undef OCTET
#undef HEX4

constexpr std::size_t kMaxSubMatches = 11;

// Compiled once, read concurrently afterwards (regexec on a compiled expression
// is thread-safe).
class RegexFields {
public:
    static const RegexFields& Get()
    {
        static const RegexFields fields;
        return fields;
    }

    // The sub-matches of the first form that matches, or FormCount.
    Form match(const char* text, regmatch_t (&matches)[kMaxSubMatches]) const
    {
        for (int form = 0; form < FormCount; ++form) {
            if (regexec(&fRegex[form], text, kMaxSubMatches, matches, 0) == 0) {
                return static_cast<Form>(form);
            }
        }
        return FormCount;
    }

    RegexFields(const RegexFields&) = delete;
    RegexFields& operator=(const RegexFields&) = delete;

private:
    RegexFields()
    {
        const char* patterns[FormCount] = {kCompressedDotted, kFullDotted, kCompressed, kFull};
        for (int form = 0; form < FormCount; ++form) {
            // Fixed expressions: they compile or the build is broken, which the
            // tests catch.
            regcomp(&fRegex[form], patterns[form], REG_EXTENDED | REG_ICASE);
        }
    }
    ~RegexFields()
    {
        for (int form = FormCount - 1; form >= 0; --form) {
            regfree(&fRegex[form]);
        }
    }

    regex_t fRegex[FormCount];
};

std::string_view SubMatch(std::string_view text, const regmatch_t& match)
{
    if (match.rm_so < 0) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(match.rm_so), static_cast<std::size_t>(match.rm_eo - match.rm_so));
}

unsigned HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return static_cast<unsigned>(c - 'A' + 10);
}

// The expressions have already checked the digits: one to four hex, or a
// decimal 0..255.
std::uint16_t HexGroup(std::string_view digits)
{
    unsigned value = 0;
    for (const char c : digits) {
        value = value * 16 + HexDigit(c);
    }
    return static_cast<std::uint16_t>(value);
}

std::uint8_t DecimalOctet(std::string_view digits)
{
    unsigned value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(value);
}

// The groups of a head ("1:2:") or a tail (":1:2"); nothing stands before the
// first colon of a tail or after the last colon of a head.
std::vector<std::uint16_t> SplitGroups(std::string_view run)
{
    std::vector<std::uint16_t> groups;
    std::size_t start = 0;
    while (start <= run.size()) {
        std::size_t end = run.find(':', start);
        if (end == std::string_view::npos) {
            end = run.size();
        }
        if (end > start) {
            groups.push_back(HexGroup(run.substr(start, end - start)));
        }
        start = end + 1;
    }
    return groups;
}

class WordWriter {
public:
    explicit WordWriter(std::array<std::uint8_t, 16>& bytes) : fBytes(bytes) {}
    void word(std::size_t index, std::uint16_t value)
    {
        fBytes[2 * index] = static_cast<std::uint8_t>(value >> 8);
        fBytes[2 * index + 1] = static_cast<std::uint8_t>(value);
    }
    // The four dotted numbers of sub-expressions first..first+3 into bytes 12..15.
    void dotted(std::string_view text, const regmatch_t* matches, std::size_t first)
    {
        for (std::size_t i = 0; i < 4; ++i) {
            fBytes[12 + i] = DecimalOctet(SubMatch(text, matches[first + i]));
        }
    }

private:
    std::array<std::uint8_t, 16>& fBytes;
};

// Places head and tail around the shortening. The tail ends at word `words - 1`;
// the run of colons must stand for at least one zero word, so a head and a tail
// that together fill `words` or more are refused (never written past the end).
bool PlaceCompressed(WordWriter& out, std::string_view text, const regmatch_t* matches, std::size_t words)
{
    const auto head = SplitGroups(SubMatch(text, matches[1]));
    const auto tail = SplitGroups(SubMatch(text, matches[3]));
    if (head.size() + tail.size() >= words) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        out.word(i, head[i]);
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        out.word(words - tail.size() + i, tail[i]);
    }
    return true;
}

std::optional<std::array<std::uint8_t, 16>> Parse(const std::string& text)
{
    // regexec reads a C string: an embedded NUL would hide whatever follows it.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    WordWriter out(bytes);
    regmatch_t matches[kMaxSubMatches];
    switch (RegexFields::Get().match(text.c_str(), matches)) {
    case CompressedDotted:
        if (!PlaceCompressed(out, text, matches, 6)) {
            return std::nullopt;
        }
        out.dotted(text, matches, 5);
        return bytes;
    case FullDotted:
        for (std::size_t i = 0; i < 6; ++i) {
            out.word(i, HexGroup(SubMatch(text, matches[1 + i])));
        }
        out.dotted(text, matches, 7);
        return bytes;
    case Compressed:
        if (!PlaceCompressed(out, text, matches, 8)) {
            return std::nullopt;
        }
        return bytes;
    case Full:
        for (std::size_t i = 0; i < 8; ++i) {
            out.word(i, HexGroup(SubMatch(text, matches[1 + i])));
        }
        return bytes;
    case FormCount:
        break;
    }
    // The compressed expression needs a group beside its colons; the bare
    // shortening is the all-zero address.
    if (text == "::") {
        return bytes;
    }
    return std::nullopt;
}

} // namespace

bool IPv6Address::assign(const std::string& text)
{
    if (text.empty()) {
        throw ParseError(text);
    }
    fBytes.fill(0);
    const auto bytes = Parse(text);
    if (!bytes) {
        return false;
    }
    fBytes = *bytes;
    return true;
}

IPv6Address IPv6Address::FromString(const std::string& text)
{
    IPv6Address address;
    if (!address.assign(text)) {
        throw ParseError(text);
    }
    return address;
}

bool IPv6Address::IsValidAddress(const std::string& text)
{
    // Validation must not throw: callers turn a false into their own error.
    return !text.empty() && Parse(text).has_value();
}

IPAddress IPv6Address::toIPAddress() const { return IPAddress(IPAddress::V6, fBytes); }

std::string IPv6Address::toString() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(39);
    for (std::size_t i = 0; i < fBytes.size(); ++i) {
        if (i > 0 && i % 2 == 0) {
            text += ':';
        }
        text += kHex[fBytes[i] >> 4];
        text += kHex[fBytes[i] & 0x0f];
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const IPv6Address& address) { return os << address.toString(); }

} // namespace Korbalux
