#include "common/Logger.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Korbalux::Logging {
namespace {

// The logger is process-wide: every test starts from the defaults and leaves
// them behind.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logger::Instance().setTreshold(WARNING);
        Logger::Instance().setFlushFunction(FlushFunction());
    }
    void TearDown() override { SetUp(); }

    void capture()
    {
        Logger::Instance().setFlushFunction([this](const LogMessage& m) { received.push_back(m); });
    }

    std::vector<LogMessage> received;
};

TEST(LogLevelTest, NamesRoundTripAndUnknownValuesHaveNoName)
{
    for (const LogLevel level : {TRACE, INFO, WARNING, ERROR, CRITICAL}) {
        EXPECT_EQ(ParseLogLevel(ToString(level)), level);
    }
    EXPECT_STREQ(ToString(static_cast<LogLevel>(5)), "UNKNOWN");
    EXPECT_STREQ(ToString(static_cast<LogLevel>(-1)), "UNKNOWN");

    std::ostringstream os;
    os << ERROR;
    EXPECT_EQ(os.str(), "ERROR");
}

TEST(LogLevelTest, ParseRejectsAnythingButTheExactName)
{
    for (const std::string text : {"warning", "UNKNOWN", "", "WARNING "}) {
        SCOPED_TRACE(text);
        try {
            ParseLogLevel(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "invalid enumerator: " + text);
        }
    }
}

TEST_F(LoggerTest, DefaultThresholdLetsWarningAndAboveThrough)
{
    EXPECT_EQ(Detail::GetTreshold(), WARNING);
    EXPECT_FALSE(Detail::IsAllowed(TRACE));
    EXPECT_FALSE(Detail::IsAllowed(INFO));
    EXPECT_TRUE(Detail::IsAllowed(WARNING));
    EXPECT_TRUE(Detail::IsAllowed(ERROR));
    EXPECT_TRUE(Detail::IsAllowed(CRITICAL));

    Detail::SetTreshold(TRACE);
    EXPECT_TRUE(Detail::IsAllowed(TRACE));
    Detail::SetTreshold(CRITICAL);
    EXPECT_FALSE(Detail::IsAllowed(ERROR));
}

TEST_F(LoggerTest, WithoutCallbackLoggingHasNoEffect)
{
    Logger::Instance().log(CRITICAL, "dropped");
    capture();
    EXPECT_TRUE(received.empty());
}

TEST_F(LoggerTest, CallbackReceivesEachMessageOnceAndVerbatim)
{
    capture();
    {
        Detail::LogHelper helper(ERROR);
        helper.ss() << "port " << 7 << " down";
    }
    {
        Detail::LogHelper helper(WARNING);
    }
    // log itself does not filter: the threshold is the call site's business.
    Logger::Instance().log(TRACE, "below threshold");

    const std::vector<LogMessage> expected = {{ERROR, "port 7 down"}, {WARNING, ""}, {TRACE, "below threshold"}};
    EXPECT_EQ(received, expected);
}

TEST_F(LoggerTest, EmptyCallableStopsDelivery)
{
    capture();
    Logger::Instance().log(ERROR, "one");
    Logger::Instance().setFlushFunction(FlushFunction());
    Logger::Instance().log(ERROR, "two");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, "one");
}

TEST_F(LoggerTest, ThrowingCallbackDoesNotEscapeTheHelper)
{
    Logger::Instance().setFlushFunction([](const LogMessage&) { throw std::runtime_error("sink"); });
    EXPECT_NO_THROW({
        Detail::LogHelper helper(ERROR);
        helper.ss() << "x";
    });
}

TEST(EscapeForLogTest, PeerTextCannotBreakTheLine)
{
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    };
    const Row rows[] = {
        {"plain", "Stream.Start failed", "Stream.Start failed"},
        {"forged line", "ok\n[ERROR] forged", "ok\\n[ERROR] forged"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"terminal escape", "\x1b[2J", "\\x1b[2J"},
        {"nul and del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"backslash stays unambiguous", "a\\nb", "a\\\\nb"},
        {"utf-8 untouched", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EscapeForLog(row.in), row.out);
    }
}

} // namespace
} // namespace Korbalux::Logging
