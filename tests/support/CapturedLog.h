#pragma once

// The library's log messages, collected for the life of the object.

#include <string>
#include <vector>

#include "common/Logger.h"

namespace API::Testing {

class CapturedLog {
public:
    CapturedLog()
    {
        Korbalux::Logging::Logger::Instance().setFlushFunction(
            [this](const Korbalux::Logging::LogMessage& message) { messages.push_back(message); });
    }
    ~CapturedLog() { Korbalux::Logging::Logger::Instance().setFlushFunction({}); }

    std::vector<std::string> At(Korbalux::Logging::LogLevel level) const
    {
        std::vector<std::string> texts;
        for (const auto& [messageLevel, text] : messages) {
            if (messageLevel == level) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::vector<Korbalux::Logging::LogMessage> messages;
};

} // namespace API::Testing
