#pragma once

#include <string>

namespace API::Logging::Channel {

/// A sink for finished log lines, optionally stamped with the local time.
///
/// Not thread-safe: use a channel from one thread at a time. A channel
/// registered with the logger must be removed from it before it is destroyed;
/// the logger never owns its channels.
class LogChannel {
public:
    LogChannel() = default;
    virtual ~LogChannel() = default;
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    /// Whether the sink can take lines; the logger skips closed channels.
    virtual bool IsOpen() const = 0;
    /// Writes one finished line, exactly as given.
    virtual void LogToChannel(const std::string& line) = 0;

    void EnableTimestamp() { mTimestamp = true; }
    void DisableTimestamp() { mTimestamp = false; }

    /// The current local time in the "%x %X" format: the date and time
    /// representations of the C library's current LC_TIME locale.
    std::string getLocalTime() const;

    /// Writes `line` as one line: control characters and line breaks in it
    /// are escaped, so text taken from a server cannot forge further lines;
    /// with the time stamp on (the default) it is prefixed with
    /// `getLocalTime()` and " - ".
    void Log(const std::string& line);

private:
    bool mTimestamp = true;
    static constexpr const char* kTimestampFormat = "%x %X";
};

} // namespace API::Logging::Channel
