#include "common/LogChannel.h"

#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/BurstmillLogger.h"
#include "common/FileLogChannel.h"
#include "tests/common/SelfInvocation.h"

namespace {

using API::Logging::BurstmillLogger;
using API::Logging::Channel::FileLogChannel;

// The wall-clock reading of `now` in a zone `offsetSeconds` east of UTC, in the
// C locale's "%x %X" form, worked out without the local-time machinery.
std::string StampAt(std::time_t now, long offsetSeconds)
{
    const std::time_t shifted = now + offsetSeconds;
    std::tm utc{};
    gmtime_r(&shifted, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &utc);
    return text;
}

// Five and a half hours east of UTC: a stamp in UTC or in a whole-hour zone
// cannot pass for it.
constexpr char kZone[] = "XYZ-05:30";
constexpr long kZoneOffsetSeconds = 5 * 3600 + 30 * 60;

TEST(LogChannelStamp, DISABLED_Scenario)
{
    if (!selftest::ScenarioRequested("local time stamp")) {
        GTEST_SKIP() << "runs only as a child of the time stamp tests";
    }
    // Take the locale the parent put in the environment, as a program would.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);

    const char* path = std::getenv("BURSTMILL_TEST_LOG");
    ASSERT_NE(path, nullptr);
    FileLogChannel channel(path);
    BurstmillLogger::GetInstance().AddLogChannel(channel);
    const std::time_t before = std::time(nullptr);
    BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "link down");
    const std::time_t after = std::time(nullptr);
    BurstmillLogger::GetInstance().RemoveLogChannel(channel);
    channel.Close();

    std::ifstream file(path);
    std::ostringstream written;
    written << file.rdbuf();
    const std::string suffix = " - [ERROR] link down\n";
    const std::string atBefore = StampAt(before, kZoneOffsetSeconds) + suffix;
    const std::string atAfter = StampAt(after, kZoneOffsetSeconds) + suffix;
    EXPECT_TRUE(written.str() == atBefore || written.str() == atAfter)
        << "written: " << written.str() << "expected: " << atBefore;
}

TEST(LogChannelStamp, LinesStartWithTheLocalDateAndTimeOfTheCurrentLocale)
{
    const auto path =
        std::filesystem::temp_directory_path() / ("logchannel-stamp-" + std::to_string(getpid()) + ".log");
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        std::filesystem::remove(path);
        const selftest::ChildResult child =
            selftest::RunScenario("LogChannelStamp.DISABLED_Scenario", "local time stamp",
                                  {{"TZ", kZone}, {"LC_ALL", locale}, {"BURSTMILL_TEST_LOG", path.string()}});
        EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    }
    std::filesystem::remove(path);
}

} // namespace
