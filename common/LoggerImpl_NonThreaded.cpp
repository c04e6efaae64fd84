#include "common/LoggerImpl_NonThreaded.h"

namespace Korbalux {
namespace Logging {

LoggerImpl& LoggerImpl::Instance()
{
    static LoggerImpl fLogger;
    return fLogger;
}

void LoggerImpl::setTreshold(LogLevel level) { fThreshold.store(level, std::memory_order_relaxed); }

LogLevel LoggerImpl::getTreshold() const { return fThreshold.load(std::memory_order_relaxed); }

bool LoggerImpl::isAllowed(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(getTreshold()); }

void LoggerImpl::setFlushFunction(const FlushFunction& function) { fFlush = function; }

void LoggerImpl::flush(const LogMessage& message)
{
    if (fFlush) {
        fFlush(message);
    }
}

void LoggerImpl::log(LogLevel level, const std::string& text) { flush(LogMessage(level, text)); }

} // namespace Logging
} // namespace Korbalux
