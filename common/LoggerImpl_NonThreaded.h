#pragma once

#include <atomic>
#include <string>
#include <utility>

#include <boost/function.hpp>

namespace Korbalux {
namespace Logging {

// Ordered by severity; the threshold test is a signed comparison on these values.
enum LogLevel : int {
    TRACE = 0,
    INFO = 1,
    WARNING = 2,
    ERROR = 3,
    CRITICAL = 4,
};

using LogMessage = std::pair<LogLevel, std::string>;
using FlushFunction = boost::function<void(const LogMessage&)>;

// The process-wide logger without queue or lock: messages reach the flush
// callback on the thread that logs them.
//
// Threads: any thread may log. The threshold may be changed at any time; the
// flush callback must be installed before other threads start logging and must
// itself be safe to call from several threads at once, and must not throw.
class LoggerImpl {
public:
    LoggerImpl() = default;
    ~LoggerImpl() = default;
    LoggerImpl(const LoggerImpl&) = delete;
    LoggerImpl& operator=(const LoggerImpl&) = delete;

    // Created on first use, destroyed at process exit.
    static LoggerImpl& Instance();

    void setTreshold(LogLevel level);
    LogLevel getTreshold() const;
    bool isAllowed(LogLevel level) const;

    // An empty callable removes the callback; messages are then discarded.
    void setFlushFunction(const FlushFunction& function);

    // Hands the message to the callback, if any. No threshold test here: callers
    // test it before they format anything.
    void flush(const LogMessage& message);
    void log(LogLevel level, const std::string& text);

private:
    // Atomic only so that input/output threads may read it while the owner
    // changes it; relaxed order is enough for a filter.
    std::atomic<LogLevel> fThreshold{WARNING};
    FlushFunction fFlush;
};

} // namespace Logging
} // namespace Korbalux
