/*
 * Converts between hexadecimal text and bytes, edits strings, and works out the user@host identity
 * of the process. The byte path drops blanks and "0x" prefixes, checks what remains and only then
 * allocates. The identity path takes its system calls from a table, and the overloads without a
 * table argument pass in the real ones. When a source fails, the next one is tried, and a
 * placeholder text is the last resort.
 */
#include "common/Utils.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "common/Logger.h"

namespace API {

namespace {

// Room for any POSIX host name (at most 255 bytes) and its terminator.
constexpr std::size_t kHostNameBufferSize = 256;
// getlogin_r is told one byte less than this, so the terminator always fits.
constexpr std::size_t kLoginBufferSize = 128;
// Scratch space of getpwuid_r for the strings of one password entry.
constexpr std::size_t kPasswordBufferSize = 16384;

// Copies the message into a string, so the result outlives the local buffer.
std::string ErrorText(int error)
{
    std::array<char, 256> buffer{};
    // The GNU form may return a static text instead of filling the buffer.
    return strerror_r(error, buffer.data(), buffer.size());
}

// Identity failures must stay visible even when no log callback is installed,
// because the server then records a placeholder instead of the real user.
void ReportIdentityFailure(const std::string& text)
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::ERROR)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
        helper.ss() << text;
    }
    std::cerr << text << std::endl;
}

// Expects a character that already passed isxdigit; any other gives a meaningless number. For 'F'
// the result is 'f' - 'a' + 10 = 15.
int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    return std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10;
}

int SystemGetLogin(char* name, std::size_t size) { return ::getlogin_r(name, size); }

int SystemGetPasswordEntry(uid_t uid, passwd* entry, char* buffer, std::size_t size, passwd** result)
{
    return ::getpwuid_r(uid, entry, buffer, size, result);
}

uid_t SystemGetEffectiveUserId() { return ::geteuid(); }

int SystemGetHostName(char* name, std::size_t size) { return ::gethostname(name, size); }

} // namespace

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string StringToLower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower) {
        // The cast matters where char is signed: bytes above 127 would be negative there, and
        // tolower is undefined for negative values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

void SearchAndReplace(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty()) {
        return;
    }
    std::string::size_type position = 0;
    while ((position = text.find(search, position)) != std::string::npos) {
        text.replace(position, search.size(), replacement);
        // Continues behind the inserted text. With an empty replacement that is the seam itself,
        // so a match formed by joining both sides of a removal is not found: removing "0x" from
        // "00xx" leaves "0x".
        position += replacement.size();
    }
}

std::string FormatTwoDecimals(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << value;
    return text.str();
}

unsigned ConvertStringToByteString(const std::string& text, unsigned char** bytes)
{
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (!IsSpace(c)) {
            digits.push_back(c);
        }
    }
    // Must follow the loop that drops blanks, so that a prefix split by one, as in "0 xBE", is
    // removed as well.
    SearchAndReplace(digits, "0x", "");

    // The length is tested before the characters, so "abg" raises std::invalid_argument for its
    // three characters, not std::out_of_range for the g.
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("Byte string length is not an even number: " + text);
    }
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::out_of_range("Byte string contains non-hexadecimal characters: " + text);
        }
    }

    // Allocation waits until every check has passed, and nothing after it throws, so a failure
    // neither leaks the array nor touches the caller's pointer. Text without digits still yields a
    // zero-length array that must be released.
    const std::size_t count = digits.size() / 2;
    auto* result = new unsigned char[count];
    for (std::size_t i = 0; i < count; ++i) {
        // Characters 2i and 2i + 1 form byte i, high digit first: "BE" gives 11 * 16 + 14 = 190.
        result[i] = static_cast<unsigned char>(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
    }
    *bytes = result;
    return static_cast<unsigned>(count);
}

std::string ToHexString(unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // The high half comes first: 0xa5 gives index 10, 'a', then index 5, '5'.
    return {kDigits[byte >> 4], kDigits[byte & 0x0f]};
}

std::string ToHexString(const unsigned char* data, unsigned length)
{
    std::string text;
    text.reserve(2 * static_cast<std::size_t>(length));
    for (unsigned i = 0; i < length; ++i) {
        text += ToHexString(data[i]);
    }
    return text;
}

std::string ToHexString(const std::vector<unsigned char>& bytes)
{
    return ToHexString(bytes.data(), static_cast<unsigned>(bytes.size()));
}

const IdentitySystemCalls& SystemIdentityCalls()
{
    // Built once, on first use, and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const IdentitySystemCalls calls{
        &SystemGetLogin,
        &SystemGetPasswordEntry,
        &SystemGetEffectiveUserId,
        &SystemGetHostName,
    };
    return calls;
}

std::string GetHostName() { return GetHostName(SystemIdentityCalls()); }

std::string GetHostName(const IdentitySystemCalls& calls)
{
    std::array<char, kHostNameBufferSize> name{};
    if (calls.getHostName(name.data(), name.size()) == 0) {
        // A truncated name need not be terminated.
        name.back() = '\0';
        return name.data();
    }
    // Saved before the message is built, because the library calls made for it may overwrite
    // errno.
    const int error = errno;
    ReportIdentityFailure("::gethostname failed with error code=" + std::to_string(error) +
                          " error message=" + ErrorText(error));
    return UnknownHostName;
}

std::string GetCurrentUserName() { return GetCurrentUserName(SystemIdentityCalls()); }

std::string GetCurrentUserName(const IdentitySystemCalls& calls)
{
    std::array<char, kLoginBufferSize> login{};
    const int loginError = calls.getLogin(login.data(), login.size() - 1);
    if (loginError == 0) {
        return login.data();
    }
    // Normal without a controlling terminal (daemons, CI), hence only INFO.
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::INFO)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::INFO);
        helper.ss() << "::getlogin_r(): Could not get the username: " << ErrorText(loginError)
                    << ", fall-back to '::getpwuid()'";
    }

    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> scratch(kPasswordBufferSize);
    const int lookupError =
        calls.getPasswordEntry(calls.getEffectiveUserId(), &entry, scratch.data(), scratch.size(), &found);
    // getpwuid_r returns 0 with a null result when the user has no entry, so the return code alone
    // is not enough. The name points into scratch; returning it as a string copies it before
    // scratch is destroyed.
    if (lookupError == 0 && found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }

    // If the lookup ended without an error code but found no entry, the earlier login error is the
    // only code left to report.
    ReportIdentityFailure("Could not get the username: " + ErrorText(lookupError != 0 ? lookupError : loginError));
    return UnknownUserName;
}

std::string IdentifyUser() { return IdentifyUser(SystemIdentityCalls()); }

std::string IdentifyUser(const IdentitySystemCalls& calls)
{
    return GetCurrentUserName(calls) + "@" + GetHostName(calls);
}

} // namespace API
