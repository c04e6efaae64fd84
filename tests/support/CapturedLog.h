#pragma once

// The library's log messages, collected for the life of the object from every
// thread that logs (the simulator's and the connection's included).

#include <mutex>
#include <string>
#include <vector>

#include "common/Logger.h"

namespace API::Testing {

class CapturedLog {
public:
    CapturedLog()
    {
        Korbalux::Logging::Logger::Instance().setFlushFunction([this](const Korbalux::Logging::LogMessage& message) {
            const std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
        });
    }
    // Returns once no thread is still adding a message.
    ~CapturedLog() { Korbalux::Logging::Logger::Instance().setFlushFunction({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // What was logged so far, in order.
    std::vector<Korbalux::Logging::LogMessage> Messages() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    // The texts logged so far at `level`, in order.
    std::vector<std::string> At(Korbalux::Logging::LogLevel level) const
    {
        std::vector<std::string> texts;
        for (const auto& [messageLevel, text] : Messages()) {
            if (messageLevel == level) {
                texts.push_back(text);
            }
        }
        return texts;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Korbalux::Logging::LogMessage> messages_;
};

} // namespace API::Testing
