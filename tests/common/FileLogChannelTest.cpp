/*
 * Checks the log channel that appends to a file, mostly through the process-wide logger and in
 * places by calling the channel directly. Each test works in a temporary directory of its own and
 * reads the file back as text. The cases follow the channel through opening, reopening, moving to
 * another file, failing to open and closing. Throughout, IsOpen and GetFileName must tell the
 * state the channel was left in.
 */
#include "common/FileLogChannel.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/BurstmillLogger.h"

namespace {

using API::Logging::BurstmillLogger;
using API::Logging::Channel::FileLogChannel;
namespace fs = std::filesystem;

// A new stream is opened for each call, so it sees what has reached the file and not what a
// channel still buffers. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class FileLogChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // afterwards the pattern holds the name of the directory it created.
        std::string pattern = (fs::temp_directory_path() / "filelogchannel-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        logPath = (directory / "test.log").string();
    }
    void TearDown() override
    {
        for (FileLogChannel* channel : registered) {
            BurstmillLogger::GetInstance().RemoveLogChannel(*channel);
        }
        fs::remove_all(directory);
    }

    // Switches the timestamp off before the channel is registered, so that the file's text can be
    // compared exactly.
    void Register(FileLogChannel& channel)
    {
        channel.DisableTimestamp();
        BurstmillLogger::GetInstance().AddLogChannel(channel);
        registered.push_back(&channel);
    }

    fs::path directory;
    std::string logPath;
    std::vector<FileLogChannel*> registered;
};

TEST_F(FileLogChannelTest, AppendsToAnExistingFileAndFlushesEveryLine)
{
    // The temporary stream closes at the end of this statement, so its line is on disk before the
    // channel opens the file.
    std::ofstream(logPath) << "earlier\n";
    FileLogChannel channel(logPath);
    ASSERT_TRUE(channel.IsOpen());
    EXPECT_EQ(channel.GetFileName(), logPath);
    Register(channel);

    BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "x");
    // Read while the channel is still open: the line must already be on disk.
    EXPECT_EQ(ReadFile(logPath), "earlier\n[ERROR] x\n");
}

TEST_F(FileLogChannelTest, ReopeningTheSameFileKeepsAppending)
{
    FileLogChannel channel(logPath);
    Register(channel);
    BurstmillLogger::GetInstance().Log(BurstmillLogger::WARNING, "one");
    // The file is opened a second time while it already holds "one". A mode that truncates would
    // lose that line.
    channel.OpenLogFile(logPath);
    BurstmillLogger::GetInstance().Log(BurstmillLogger::WARNING, "two");
    EXPECT_EQ(ReadFile(logPath), "[WARNING] one\n[WARNING] two\n");
}

TEST_F(FileLogChannelTest, TwoChannelsOnOneFileAppendInRegistrationOrder)
{
    FileLogChannel first(logPath);
    FileLogChannel second(logPath);
    Register(first);
    Register(second);
    // Both channels write to the same file through their own streams. The lines come out as a, a,
    // b, b because each is flushed at once; with buffering, the lines of one channel could end up
    // together.
    BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "a");
    BurstmillLogger::GetInstance().Log(BurstmillLogger::INFO, "b");
    EXPECT_EQ(ReadFile(logPath), "[ERROR] a\n[ERROR] a\n[INFO] b\n[INFO] b\n");
}

TEST_F(FileLogChannelTest, AFileThatCannotBeWrittenLeavesTheChannelClosedAndSkipped)
{
    // A directory cannot be opened for writing, whoever we run as.
    const std::string unwritable = directory.string();
    // Opening does not create the parent folder, which the last check of this test confirms.
    const std::string missingFolder = (directory / "missing" / "test.log").string();
    for (const std::string& name : {unwritable, missingFolder}) {
        SCOPED_TRACE(name);
        FileLogChannel named(name);
        EXPECT_FALSE(named.IsOpen());
        EXPECT_EQ(named.GetFileName(), name);

        // This channel starts on a good file and is then sent to a bad one. It must end up closed,
        // not go on with the old file, and report the name that failed.
        FileLogChannel reopened(logPath);
        reopened.OpenLogFile(name);
        EXPECT_FALSE(reopened.IsOpen());
        EXPECT_EQ(reopened.GetFileName(), name);
        // Closing a channel that never opened keeps the name that failed.
        reopened.CloseLogFile();
        EXPECT_EQ(reopened.GetFileName(), name);

        Register(named);
        // The logger skips a closed channel. The direct call after it has no such filter, so the
        // channel itself must cope without an open file.
        EXPECT_NO_THROW(BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "lost"));
        EXPECT_NO_THROW(named.LogToChannel("lost"));
    }
    EXPECT_FALSE(fs::exists(missingFolder));
}

TEST_F(FileLogChannelTest, ClosingForgetsTheNameAndStopsWriting)
{
    FileLogChannel channel(logPath);
    Register(channel);
    BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "kept");
    // Unlike after a failed opening, the name of a file that was open is dropped on closing.
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.GetFileName(), "");
    BurstmillLogger::GetInstance().Log(BurstmillLogger::ERROR, "dropped");
    // This call bypasses the logger's check for closed channels, and the text must still not reach
    // the file.
    channel.LogToChannel("dropped");
    EXPECT_EQ(ReadFile(logPath), "[ERROR] kept\n");
}

TEST_F(FileLogChannelTest, AnEmptyNameClosesTheFile)
{
    FileLogChannel channel(logPath);
    // An empty name is taken as a request to close, not as a file to open. The result is the state
    // of a channel built without a name, as shown below.
    channel.SetFileName("");
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.GetFileName(), "");

    FileLogChannel unnamed;
    EXPECT_FALSE(unnamed.IsOpen());
    EXPECT_EQ(unnamed.GetFileName(), "");
}

TEST_F(FileLogChannelTest, SetFileNameMovesToAnotherFile)
{
    const std::string otherPath = (directory / "other.log").string();
    FileLogChannel channel(logPath);
    channel.DisableTimestamp();
    // Log on the channel writes the bare text. The level in brackets seen in the other tests is
    // added by the logger.
    channel.Log("first");
    channel.SetFileName(otherPath);
    EXPECT_EQ(channel.GetFileName(), otherPath);
    channel.Log("second");
    EXPECT_EQ(ReadFile(logPath), "first\n");
    EXPECT_EQ(ReadFile(otherPath), "second\n");
}

} // namespace
