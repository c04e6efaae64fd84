/*
 * Checks the logger from level names up to delivery under load. A message reaches the installed
 * callback through Logger::log, or through a LogHelper that gathers streamed text and hands it
 * over when its scope ends. The threshold is a separate question, answered by Detail::IsAllowed.
 * Two tests have four threads log at once: one swaps callbacks under them, the other reads a
 * captured log meanwhile. The last test covers EscapeForLog, which turns control characters into
 * visible escapes.
 */
#include "common/Logger.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CapturedLog.h"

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
    // Runs while the fixture's members are still alive, so a callback that captured `this` is gone
    // before `received` is destroyed.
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
    // Installing the callback afterwards shows that the message was discarded, not kept for a
    // later receiver.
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
    // The text is complete only when the helper leaves its block, so the sink throws during the
    // helper's clean-up, where an escaping exception would normally end the process.
    EXPECT_NO_THROW({
        Detail::LogHelper helper(ERROR);
        helper.ss() << "x";
    });
}

// Counts what reaches it and how many threads are inside it right now.
struct CountingSink {
    std::atomic<int> inside{0};
    std::atomic<long> received{0};

    FlushFunction function()
    {
        return [this](const LogMessage&) {
            ++inside;
            ++received;
            // Giving up the processor here keeps threads inside longer, so a swap that does not
            // wait for them is more likely to be caught.
            std::this_thread::yield();
            --inside;
        };
    }
};

// Several threads logging as fast as they can; joined by the destructor.
class LoggingThreads {
public:
    static constexpr int kThreads = 4;
    static constexpr int kMessagesEach = 20000;

    LoggingThreads()
    {
        for (int t = 0; t < kThreads; ++t) {
            threads_.emplace_back([t] {
                for (int i = 0; i < kMessagesEach; ++i) {
                    Logger::Instance().log(ERROR, std::to_string(t) + " " + std::to_string(i));
                }
            });
        }
    }
    ~LoggingThreads() { join(); }

    // The destructor calls this again after an explicit call; joinable() is false by then, so the
    // second pass does nothing.
    void join()
    {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::vector<std::thread> threads_;
};

TEST_F(LoggerTest, ReplacingTheCallbackWhileOtherThreadsLogLosesNothingAndLeavesNoThreadInTheOldOne)
{
    // Declared before the threads so that it is destroyed after them: an ASSERT that leaves the
    // loop early still joins the threads while both counters exist.
    CountingSink sinks[2];
    Logger::Instance().setFlushFunction(sinks[0].function());
    LoggingThreads threads;
    for (int round = 1; round <= 2000; ++round) {
        // Round 1 replaces sinks[0] by sinks[1], round 2 puts sinks[0] back, and so on. Once
        // setFlushFunction returns, no thread may be in the old sink, and none can enter it before
        // the next round installs it again.
        CountingSink& replaced = sinks[(round - 1) % 2];
        Logger::Instance().setFlushFunction(sinks[round % 2].function());
        // Whatever the replaced callback holds may go now.
        ASSERT_EQ(replaced.inside.load(), 0) << "round " << round;
    }
    threads.join();
    // 4 threads of 20000 messages make 80000; a smaller sum would mean a message fell between two
    // callbacks.
    EXPECT_EQ(sinks[0].received + sinks[1].received, long{LoggingThreads::kThreads} * LoggingThreads::kMessagesEach);
}

TEST_F(LoggerTest, ACallbackMayLogAndRemoveItself)
{
    // Logging "first" calls the callback again with "from inside", whose text does not match, so
    // the nesting ends after one level. Neither inner call may block on the delivery still in
    // progress.
    Logger::Instance().setFlushFunction([this](const LogMessage& message) {
        received.push_back(message);
        if (message.second == "first") {
            Logger::Instance().log(INFO, "from inside");
            Logger::Instance().setFlushFunction(FlushFunction());
        }
    });
    Logger::Instance().log(ERROR, "first");
    Logger::Instance().log(ERROR, "dropped");
    const std::vector<LogMessage> expected = {{ERROR, "first"}, {INFO, "from inside"}};
    EXPECT_EQ(received, expected);
}

TEST_F(LoggerTest, ACapturedLogKeepsEveryMessageOfEveryThreadInEachThreadsOrder)
{
    std::vector<LogMessage> messages;
    {
        API::Testing::CapturedLog log;
        LoggingThreads threads;
        // Reading while they log is what a test does between its steps.
        for (int read = 0; read < 100; ++read) {
            EXPECT_LE(log.Messages().size(), std::size_t{LoggingThreads::kThreads} * LoggingThreads::kMessagesEach);
        }
        threads.join();
        messages = log.Messages();
    }
    ASSERT_EQ(messages.size(), std::size_t{LoggingThreads::kThreads} * LoggingThreads::kMessagesEach);
    std::vector<int> next(LoggingThreads::kThreads, 0);
    for (const auto& [level, text] : messages) {
        // Each text is thread number, blank, counter: "2 17" is accepted only if next[2] is 17,
        // which then becomes 18. Threads may interleave freely, but a lost, repeated or swapped
        // message within one thread fails.
        const int thread = std::stoi(text.substr(0, text.find(' ')));
        ASSERT_EQ(text, std::to_string(thread) + " " + std::to_string(next.at(thread)++));
    }
}

TEST(EscapeForLogTest, PeerTextCannotBreakTheLine)
{
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    };
    // The explicit length 4 keeps the nul and what follows it, where a plain literal would stop at
    // "a". Doubling the backslash lets a reader tell a typed \n from an escaped line end.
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
