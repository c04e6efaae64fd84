/*
 * Log escapes a line, puts the local time before it when stamping is on, and passes the result to
 * the derived sink's LogToChannel.
 */
#include "common/LogChannel.h"

#include <array>
#include <ctime>

#include "common/Logger.h"

namespace API::Logging::Channel {

std::string LogChannel::getLocalTime() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The re-entrant form: another thread's localtime must not overwrite ours.
    if (localtime_r(&now, &local) == nullptr) {
        return {};
    }
    std::array<char, 80> text{};
    // strftime returns 0 when the text and its terminator exceed 80 bytes, which yields an empty
    // stamp.
    const std::size_t length = std::strftime(text.data(), text.size(), kTimestampFormat, &local);
    return std::string(text.data(), length);
}

void LogChannel::Log(const std::string& line)
{
    const std::string safeLine = Korbalux::Logging::EscapeForLog(line);
    if (!mTimestamp) {
        LogToChannel(safeLine);
        return;
    }
    LogToChannel(getLocalTime() + " - " + safeLine);
}

} // namespace API::Logging::Channel
