/*
 * Converts log levels to names and back, escapes text for a single log line, and forwards the
 * Detail helpers to the one Logger instance. A LogHelper gathers a message in its stream and hands
 * it over when its scope ends.
 */
#include "common/Logger.h"

#include <array>
#include <stdexcept>

namespace Korbalux {
namespace Logging {

namespace {

// Indexed by level; one table feeds both directions.
constexpr std::array<const char*, 5> kLevelNames = {"TRACE", "INFO", "WARNING", "ERROR", "CRITICAL"};

} // namespace

const char* ToString(LogLevel level)
{
    // An enum variable can hold a number outside the table, such as 5, so the index is checked
    // first.
    const int index = static_cast<int>(level);
    if (index < 0 || index >= static_cast<int>(kLevelNames.size())) {
        return "UNKNOWN";
    }
    return kLevelNames[static_cast<std::size_t>(index)];
}

std::ostream& operator<<(std::ostream& os, LogLevel level) { return os << ToString(level); }

LogLevel ParseLogLevel(const std::string& text)
{
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        // The table position is the level's value: "WARNING" at index 2 yields level 2.
        if (text == kLevelNames[i]) {
            return static_cast<LogLevel>(i);
        }
    }
    throw std::logic_error("invalid enumerator: " + text);
}

std::string EscapeForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a char from 0x80 up may be negative and would then pass the test for
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        // Doubled, so that a literal backslash and n stay distinct from an escaped line break.
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

namespace Detail {

void SetTreshold(LogLevel level) { Logger::Instance().setTreshold(level); }

LogLevel GetTreshold() { return Logger::Instance().getTreshold(); }

bool IsAllowed(LogLevel level) { return Logger::Instance().isAllowed(level); }

LogHelper::LogHelper(LogLevel level) : fLevel(level) {}

LogHelper::~LogHelper()
{
    try {
        // str() is inside the try as well, since copying the text may throw.
        Logger::Instance().log(fLevel, fStream.str());
    } catch (...) {
        // A destructor must not throw; a failing callback loses this one message.
    }
}

} // namespace Detail
} // namespace Logging
} // namespace Korbalux
