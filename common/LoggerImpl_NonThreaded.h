#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// The process-wide logger without queue: messages reach the flush callback on
// the thread that logs them.
//
// Threads: any thread may log, change the threshold or replace the callback,
// at any time. The callback must be safe to call from several threads at once
// and must not throw; no lock of the logger's is held while it runs, so it may
// log itself.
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

    // Installs `function`; an empty callable removes the callback, and messages
    // are then discarded. Returns once no other thread is still inside the
    // callback it replaced, so whatever that callback uses may go away then.
    // Called from inside a callback it does not wait (it would wait for itself).
    void setFlushFunction(const FlushFunction& function);

    // Hands the message to the callback, if any. No threshold test here: callers
    // test it before they format anything.
    void flush(const LogMessage& message);
    void log(LogLevel level, const std::string& text);

private:
    // One installed callback and how many threads are inside it.
    struct Installed {
        FlushFunction function;
        int calls = 0;
    };

    // Atomic only so that input/output threads may read it while the owner
    // changes it; relaxed order is enough for a filter.
    std::atomic<LogLevel> fThreshold{WARNING};
    // Guards fFlush and every Installed's calls; never held while a callback runs.
    std::mutex fMutex;
    std::condition_variable fCallsEnded;
    std::shared_ptr<Installed> fFlush;
};

} // namespace Logging
} // namespace Korbalux
