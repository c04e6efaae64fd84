#pragma once

// Small text, byte and identity helpers shared by the whole API.

#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace API {

/// True for a blank and a tab only: a line end is not a space here, so it
/// counts as a character in byte strings.
bool IsSpace(char c);

/// A copy with every character passed through the C library's `tolower`
/// (current C locale).
std::string StringToLower(const std::string& text);

/// Replaces every occurrence of `search` in `text`, left to right. Text
/// produced by a replacement is never searched again, so replacing "a" by
/// "aa" ends. An empty `search` leaves `text` unchanged.
void SearchAndReplace(std::string& text, const std::string& search, const std::string& replacement);

/// `value` in fixed notation with exactly two decimals, in the default locale
/// of a string stream ("1.50").
std::string FormatTwoDecimals(double value);

/// Hexadecimal text to bytes, for frame contents: blanks and tabs are
/// dropped, then every "0x" (lower-case x only); each remaining pair of
/// digits becomes one byte, in text order ("de ad 0xBE EF" -> de ad be ef).
/// On success `*bytes` receives a new array the caller releases with
/// `delete[]` (also when 0 is returned), and the byte count is returned.
/// Throws std::invalid_argument when the digit count is odd and
/// std::out_of_range when a non-hexadecimal character remains; the message
/// quotes `text` as passed in and `*bytes` is left untouched.
unsigned ConvertStringToByteString(const std::string& text, unsigned char** bytes);

/// Two lower-case hexadecimal digits per byte, zero-filled, no separator.
std::string ToHexString(unsigned char byte);
std::string ToHexString(const unsigned char* data, unsigned length);
std::string ToHexString(const std::vector<unsigned char>& bytes);

/// The system calls behind the client identity. Production code uses
/// `SystemIdentityCalls()`; tests pass a table of fakes to reach the
/// fall-backs a terminal-less run would take.
struct IdentitySystemCalls {
    int (*getLogin)(char* name, std::size_t size);
    int (*getPasswordEntry)(uid_t uid, passwd* entry, char* buffer, std::size_t size, passwd** result);
    uid_t (*getEffectiveUserId)();
    int (*getHostName)(char* name, std::size_t size);
};

/// The real `getlogin_r`, `getpwuid_r`, `geteuid` and `gethostname`.
const IdentitySystemCalls& SystemIdentityCalls();

/// Texts used when the system cannot tell who or where we are.
inline constexpr char UnknownUserName[] = "<UNKNOWN_USER>";
inline constexpr char UnknownHostName[] = "<UNKNOWN_HOST>";

/// This machine's host name, or `UnknownHostName`. Asks the system on every
/// call; a failure is logged and written to the standard error stream, never
/// thrown.
std::string GetHostName();
std::string GetHostName(const IdentitySystemCalls& calls);

/// The login name, else the password-database name of the effective user,
/// else `UnknownUserName`. Asks the system on every call; failures are
/// logged (and the final one written to the standard error stream), never
/// thrown.
std::string GetCurrentUserName();
std::string GetCurrentUserName(const IdentitySystemCalls& calls);

/// "user@host", the identity the servers record for ports and Roamlings.
/// Never fails.
std::string IdentifyUser();
std::string IdentifyUser(const IdentitySystemCalls& calls);

} // namespace API
