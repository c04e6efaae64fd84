#include "common/LoggerImpl_NonThreaded.h"

namespace Korbalux {
namespace Logging {

namespace {

// How many callbacks this thread is inside (a callback may log).
thread_local int tCallbackDepth = 0;

} // namespace

LoggerImpl& LoggerImpl::Instance()
{
    static LoggerImpl fLogger;
    return fLogger;
}

void LoggerImpl::setTreshold(LogLevel level) { fThreshold.store(level, std::memory_order_relaxed); }

LogLevel LoggerImpl::getTreshold() const { return fThreshold.load(std::memory_order_relaxed); }

bool LoggerImpl::isAllowed(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(getTreshold()); }

void LoggerImpl::setFlushFunction(const FlushFunction& function)
{
    std::shared_ptr<Installed> next = function ? std::make_shared<Installed>(Installed{function}) : nullptr;
    // Released after the lock: the callback's own state may log as it goes.
    std::shared_ptr<Installed> previous;
    std::unique_lock<std::mutex> lock(fMutex);
    previous = std::exchange(fFlush, std::move(next));
    if (previous && tCallbackDepth == 0) {
        // Whatever the replaced callback uses may go once this returns: a
        // thread still inside it would then use freed memory.
        fCallsEnded.wait(lock, [&] { return previous->calls == 0; });
    }
}

void LoggerImpl::flush(const LogMessage& message)
{
    std::shared_ptr<Installed> installed;
    {
        const std::lock_guard<std::mutex> lock(fMutex);
        if (!fFlush) {
            return;
        }
        installed = fFlush;
        ++installed->calls;
    }
    // Leaves the callback also when it throws.
    struct Leave {
        LoggerImpl& logger;
        Installed& installed;
        ~Leave()
        {
            --tCallbackDepth;
            const std::lock_guard<std::mutex> lock(logger.fMutex);
            if (--installed.calls == 0) {
                logger.fCallsEnded.notify_all();
            }
        }
    } leave{*this, *installed};
    ++tCallbackDepth;
    installed->function(message);
}

void LoggerImpl::log(LogLevel level, const std::string& text) { flush(LogMessage(level, text)); }

} // namespace Logging
} // namespace Korbalux
