#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/LogChannel.h"

namespace API::Logging {

/// The API's user-facing logger: six levels with a switch each, and the
/// channels that receive finished lines. It shares nothing with the maker
/// logging core, and nothing in the library writes to it: a program that
/// links the library registers a channel and calls `Log`.
///
/// Not thread-safe: use it from one thread at a time.
class BurstmillLogger {
public:
    enum LogLevel {
        DEPRECATED = 0,
        ERROR = 1,
        WARNING = 2,
        INFO = 3,
        DEBUG = 4,
        TRACE = 5,
    };

    /// The process-wide logger, created on first use and destroyed at exit.
    /// It starts with no channels and with DEPRECATED, ERROR and WARNING on.
    static BurstmillLogger& GetInstance();

    /// "DEPRECATED" ... "TRACE". Every operation taking a level throws
    /// std::out_of_range for a value outside the six.
    static std::string LogLevelName(LogLevel level);

    virtual ~BurstmillLogger() = default;
    BurstmillLogger(const BurstmillLogger&) = delete;
    BurstmillLogger& operator=(const BurstmillLogger&) = delete;

    /// The switches are for the program that logs: `Log` does not consult
    /// them, so test `IsEnabled` before calling it to filter.
    void Enable(LogLevel level);
    void Disable(LogLevel level);
    bool IsEnabled(LogLevel level) const;

    /// Registers `channel` without taking ownership. A channel added twice
    /// receives every line twice.
    void AddLogChannel(Channel::LogChannel& channel);
    /// Takes every registration of `channel` out; the others keep their order.
    void RemoveLogChannel(Channel::LogChannel& channel);

    /// Writes "[LEVEL] text" to every registered open channel, in order of
    /// registration. With no channel registered nothing is formatted.
    void Log(LogLevel level, const std::string& text);

private:
    BurstmillLogger();

    std::array<bool, 6> mEnabled;
    std::vector<Channel::LogChannel*> mChannels;
};

} // namespace API::Logging
