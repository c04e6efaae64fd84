#pragma once

// The maker logging core. A call site follows one pattern so that nothing is
// formatted below the threshold:
//
//     if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
//         Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
//         helper.ss() << "connection lost: " << Korbalux::Logging::EscapeForLog(peerText);
//     }
//
// The text reaches the flush callback exactly as written: no prefix, no line end.
// Text that came from a peer (server messages, names, anything not composed here)
// goes through EscapeForLog first, so that it cannot break a line in two and
// forge a second log entry.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/LoggerImpl_NonThreaded.h"

namespace Korbalux {
namespace Logging {

using Logger = LoggerImpl;

// "TRACE" ... "CRITICAL"; "UNKNOWN" for any other value.
const char* ToString(LogLevel level);
std::ostream& operator<<(std::ostream& os, LogLevel level);

// Exact, case-sensitive names only. Throws std::logic_error
// ("invalid enumerator: " + text) otherwise.
LogLevel ParseLogLevel(const std::string& text);

// Makes text safe to embed in one log line: backslash, control characters
// (line breaks included) and DEL become C-style escapes ("\\n", "\\x1b", ...).
// Bytes from 0x80 up pass unchanged so UTF-8 text stays readable.
std::string EscapeForLog(std::string_view text);

namespace Detail {

void SetTreshold(LogLevel level);
LogLevel GetTreshold();
bool IsAllowed(LogLevel level);

// One message under construction, on the stack of the call site. Its destructor
// hands the collected text to Logger::Instance().log and swallows whatever the
// callback throws.
class LogHelper {
public:
    explicit LogHelper(LogLevel level);
    ~LogHelper();
    LogHelper(const LogHelper&) = delete;
    LogHelper& operator=(const LogHelper&) = delete;

    std::ostringstream& ss() { return fStream; }

private:
    LogLevel fLevel;
    std::ostringstream fStream;
};

} // namespace Detail
} // namespace Logging
} // namespace Korbalux
