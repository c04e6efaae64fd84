/*
 * Turns a level and a text into one tagged line and hands it to each registered channel that is
 * open. The level doubles as the index into two parallel tables, names and start-up switches, so
 * the enum's values and the order of both tables must change together. Channels are kept as bare
 * pointers, so one must be removed before it is destroyed.
 */
#include "common/BurstmillLogger.h"

#include <algorithm>
#include <string_view>

namespace API::Logging {

namespace Detail {

// Indexed by BurstmillLogger::LogLevel.
constexpr std::array<std::string_view, 6> logLevelName{"DEPRECATED", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
constexpr std::array<bool, 6> defaultEnabled{true, true, true, false, false, false};

} // namespace Detail

BurstmillLogger::BurstmillLogger() : mEnabled(Detail::defaultEnabled) {}

BurstmillLogger& BurstmillLogger::GetInstance()
{
    static BurstmillLogger instance;
    return instance;
}

std::string BurstmillLogger::LogLevelName(LogLevel level)
{
    return std::string(Detail::logLevelName.at(static_cast<std::size_t>(level)));
}

void BurstmillLogger::Enable(LogLevel level) { mEnabled.at(static_cast<std::size_t>(level)) = true; }

void BurstmillLogger::Disable(LogLevel level) { mEnabled.at(static_cast<std::size_t>(level)) = false; }

bool BurstmillLogger::IsEnabled(LogLevel level) const { return mEnabled.at(static_cast<std::size_t>(level)); }

void BurstmillLogger::AddLogChannel(Channel::LogChannel& channel) { mChannels.push_back(&channel); }

void BurstmillLogger::RemoveLogChannel(Channel::LogChannel& channel) { std::erase(mChannels, &channel); }

void BurstmillLogger::Log(LogLevel level, const std::string& text)
{
    if (mChannels.empty()) {
        return;
    }
    // Built once, before the loop, so that all channels get the same text: WARNING with "disk
    // full" gives "[WARNING] disk full".
    const std::string line = "[" + LogLevelName(level) + "] " + text;
    for (Channel::LogChannel* channel : mChannels) {
        if (channel->IsOpen()) {
            channel->Log(line);
        }
    }
}

} // namespace API::Logging
