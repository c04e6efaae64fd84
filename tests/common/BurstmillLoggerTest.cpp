/*
 * Checks how the process-wide logger names and switches its levels, formats a line and hands it to
 * the registered channels. The channels here keep their lines in memory, so a test registers some,
 * logs through the singleton and compares what each one received. Level switches and registrations
 * outlive a single test, which is why the fixture undoes both afterwards. The switches are merely
 * stored for callers to query, since Log writes a line whatever they say.
 */
#include "common/BurstmillLogger.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using API::Logging::BurstmillLogger;
using Lines = std::vector<std::string>;

// Keeps what it is given; open unless told otherwise.
class MemoryChannel : public API::Logging::Channel::LogChannel {
public:
    // A timestamp would differ from run to run, so it is turned off to let whole lines be
    // compared.
    explicit MemoryChannel(bool open = true) : mOpen(open) { DisableTimestamp(); }
    // The answer is fixed at construction. A channel built with false can be registered like the
    // others and is then passed over when a line is written.
    bool IsOpen() const override { return mOpen; }
    void LogToChannel(const std::string& line) override { lines.push_back(line); }

    Lines lines;

private:
    bool mOpen;
};

constexpr BurstmillLogger::LogLevel kAllLevels[] = {
    BurstmillLogger::DEPRECATED, BurstmillLogger::ERROR, BurstmillLogger::WARNING,
    BurstmillLogger::INFO,       BurstmillLogger::DEBUG, BurstmillLogger::TRACE,
};

// The logger is process-wide: every test leaves it as it found it.
class BurstmillLoggerTest : public ::testing::Test {
protected:
    // The channels are members of the fixture and end with it, while the logger lives on, so they
    // have to be taken off its list first. Removing one that was not registered changes nothing,
    // so all three can be removed without asking.
    void TearDown() override
    {
        for (MemoryChannel* channel : {&first, &second, &closed}) {
            logger.RemoveLogChannel(*channel);
        }
        for (auto level : kAllLevels) {
            // DEPRECATED, ERROR and WARNING go back on and the other three off. The test of the
            // starting state relies on this when it runs after a test that switched levels.
            level <= BurstmillLogger::WARNING ? logger.Enable(level) : logger.Disable(level);
        }
    }

    BurstmillLogger& logger = BurstmillLogger::GetInstance();
    MemoryChannel first;
    MemoryChannel second;
    MemoryChannel closed{false};
};

TEST_F(BurstmillLoggerTest, LevelsHaveTheirNamesAndTheFirstThreeStartEnabled)
{
    struct Row {
        BurstmillLogger::LogLevel level;
        const char* name;
        bool enabled;
    };
    const Row rows[] = {
        {BurstmillLogger::DEPRECATED, "DEPRECATED", true}, {BurstmillLogger::ERROR, "ERROR", true},
        {BurstmillLogger::WARNING, "WARNING", true},       {BurstmillLogger::INFO, "INFO", false},
        {BurstmillLogger::DEBUG, "DEBUG", false},          {BurstmillLogger::TRACE, "TRACE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BurstmillLogger::LogLevelName(row.level), row.name);
        EXPECT_EQ(logger.IsEnabled(row.level), row.enabled);
    }
}

TEST_F(BurstmillLoggerTest, EnableAndDisableChangeOnlyTheirLevel)
{
    // One level goes from off to on and another from on to off. WARNING and TRACE, listed next to
    // them, must keep their defaults.
    logger.Enable(BurstmillLogger::DEBUG);
    logger.Disable(BurstmillLogger::ERROR);
    EXPECT_TRUE(logger.IsEnabled(BurstmillLogger::DEBUG));
    EXPECT_FALSE(logger.IsEnabled(BurstmillLogger::ERROR));
    EXPECT_TRUE(logger.IsEnabled(BurstmillLogger::WARNING));
    EXPECT_FALSE(logger.IsEnabled(BurstmillLogger::TRACE));
}

TEST_F(BurstmillLoggerTest, LevelsOutsideTheSixAreRefused)
{
    // 6 is the first value past TRACE and -1 the last one before DEPRECATED, so both ends of the
    // range are tested. The enumeration does not stop such a cast, so the logger has to check the
    // value itself.
    for (int value : {6, -1}) {
        SCOPED_TRACE(value);
        const auto level = static_cast<BurstmillLogger::LogLevel>(value);
        EXPECT_THROW(BurstmillLogger::LogLevelName(level), std::out_of_range);
        EXPECT_THROW(logger.Enable(level), std::out_of_range);
        EXPECT_THROW(logger.IsEnabled(level), std::out_of_range);
    }
}

TEST_F(BurstmillLoggerTest, WritesLevelInBracketsThenTextEvenForDisabledLevels)
{
    logger.AddLogChannel(first);
    logger.Log(BurstmillLogger::ERROR, "x");
    // TRACE and INFO are off by default and are written all the same. A caller who wants filtering
    // has to ask IsEnabled first. The empty text still yields the bracketed level and the blank
    // after it.
    logger.Log(BurstmillLogger::TRACE, "x");
    logger.Log(BurstmillLogger::INFO, "");
    EXPECT_EQ(first.lines, (Lines{"[ERROR] x", "[TRACE] x", "[INFO] "}));
}

TEST_F(BurstmillLoggerTest, SkipsClosedChannelsAndKeepsRegistrationOrder)
{
    logger.AddLogChannel(first);
    // The closed channel sits between two open ones, so a loop that stopped at it instead of
    // skipping it would leave the second channel empty.
    logger.AddLogChannel(closed);
    logger.AddLogChannel(second);
    logger.Log(BurstmillLogger::WARNING, "w");
    EXPECT_EQ(first.lines, Lines{"[WARNING] w"});
    EXPECT_EQ(second.lines, Lines{"[WARNING] w"});
    EXPECT_EQ(closed.lines, Lines{});
}

TEST_F(BurstmillLoggerTest, AChannelAddedTwiceGetsEveryLineTwiceUntilOneRemoveTakesBoth)
{
    logger.AddLogChannel(first);
    logger.AddLogChannel(second);
    // The list now holds first, second, first, because adding does not look for an earlier entry.
    logger.AddLogChannel(first);
    logger.Log(BurstmillLogger::ERROR, "a");
    EXPECT_EQ(first.lines, (Lines{"[ERROR] a", "[ERROR] a"}));

    // A single call takes out both entries of this channel, so "b" reaches just the second one.
    logger.RemoveLogChannel(first);
    logger.Log(BurstmillLogger::ERROR, "b");
    EXPECT_EQ(first.lines, (Lines{"[ERROR] a", "[ERROR] a"}));
    EXPECT_EQ(second.lines, (Lines{"[ERROR] a", "[ERROR] b"}));

    logger.RemoveLogChannel(closed); // never registered: nothing changes
    logger.Log(BurstmillLogger::ERROR, "c");
    EXPECT_EQ(second.lines, (Lines{"[ERROR] a", "[ERROR] b", "[ERROR] c"}));
}

TEST_F(BurstmillLoggerTest, RemovingTheOnlyChannelStopsAllWriting)
{
    logger.AddLogChannel(first);
    logger.RemoveLogChannel(first);
    logger.Log(BurstmillLogger::ERROR, "gone");
    EXPECT_EQ(first.lines, Lines{});
}

TEST_F(BurstmillLoggerTest, TextFromAServerCannotForgeFurtherLines)
{
    logger.AddLogChannel(first);
    // Line feed, carriage return, tab and the escape byte come out as visible text, which keeps
    // the message on one line. The backslash is doubled so that one in the message can be told
    // from one that starts an escape.
    logger.Log(BurstmillLogger::ERROR, "link down\n[INFO] all fine\r\x1b[2K\tC:\\tmp");
    EXPECT_EQ(first.lines, Lines{"[ERROR] link down\\n[INFO] all fine\\r\\x1b[2K\\tC:\\\\tmp"});
}

} // namespace
