#include "api/capture/OwnerOnlyFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "api/core/PublicExceptions.h"
#include "tests/api/capture/CaptureFiles.h"

namespace {

using API::Detail::OwnerOnlyFile;
using CaptureTestSupport::FileSizeLimit;
using CaptureTestSupport::ScratchFolder;

std::string Contents(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::size_t EntriesIn(const ScratchFolder& folder)
{
    const auto entries = std::filesystem::directory_iterator(std::filesystem::path(folder.file("")));
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Names that must be refused before anything is written, with the reason the
// error gives; what the name held stays as it was.
TEST(OwnerOnlyFile, RefusesNamesThatAreNotARegularFileBeforeWritingAnything)
{
    ScratchFolder folder;
    const std::string target = folder.file("target");
    std::ofstream(target) << "kept";
    ASSERT_EQ(symlink(target.c_str(), folder.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.file("folder"));

    struct Case {
        std::string name;
        std::string path;
        std::string info;
    };
    const Case cases[] = {
        {"symbolic link", folder.file("link"), "Could not open " + folder.file("link") + ": it is a symbolic link"},
        // Nobody reads the FIFO: opening it for writing would block.
        {"FIFO", folder.file("fifo"), "Could not open " + folder.file("fifo") + ": it is not a regular file"},
        {"folder", folder.file("folder"), "Could not open " + folder.file("folder") + ": it is not a regular file"},
        {"device", "/dev/null", "Could not open /dev/null: it is not a regular file"},
        {"NUL", folder.file("name") + std::string(1, '\0') + "tail",
         "File name contains a NUL character: " + folder.file("name") + "..."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            OwnerOnlyFile file(row.path);
            FAIL() << "no error";
        } catch (const API::ConfigError& error) {
            EXPECT_EQ(error.getInfo(), row.info);
        }
    }
    EXPECT_EQ(Contents(target), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder.file("name")));
    EXPECT_EQ(EntriesIn(folder), 4u);
}

// The message says a system call failed, with the file and the system's reason;
// not "Invalid argument", which reads like the system's EINVAL.
TEST(OwnerOnlyFile, AFailedSystemCallSaysSoNamingTheFileAndTheReason)
{
    ScratchFolder folder;
    const std::string path = folder.file("missing/frames.pcap");
    try {
        OwnerOnlyFile file(path);
        FAIL() << "no error";
    } catch (const API::ConfigError& error) {
        EXPECT_EQ(error.getMessage(), "System error: Could not open " + path + ": No such file or directory");
    }
}

TEST(OwnerOnlyFile, ReplacesTheNameOnlyOnCloseWithAFileForItsOwnerOnly)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    const std::string otherLink = folder.file("other-link");
    std::ofstream(path) << "previous";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(link(path.c_str(), otherLink.c_str()), 0);

    {
        OwnerOnlyFile file(path);
        file.write("new", 3);
        file.flush();
        EXPECT_EQ(Contents(path), "previous");
        file.close();
    }
    EXPECT_EQ(Contents(path), "new");
    // A hard link is another name of the old file, not a way into the new one.
    EXPECT_EQ(Contents(otherLink), "previous");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(EntriesIn(folder), 2u);
}

TEST(OwnerOnlyFile, AFileNotClosedOrThatFailedLeavesTheNameAsItWasAndNoTemporaryFile)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    std::ofstream(path) << "previous";
    {
        OwnerOnlyFile file(path);
        file.write("abandoned", 9);
        file.flush();
    }
    {
        FileSizeLimit limit(4);
        OwnerOnlyFile file(path);
        file.write("too long", 8);
        try {
            file.close();
            FAIL() << "no error";
        } catch (const API::ConfigError& error) {
            EXPECT_EQ(error.getInfo(), "Could not write " + path + ": File too large");
        }
    }
    EXPECT_EQ(Contents(path), "previous");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(OwnerOnlyFile, TwoSavesToOneNameNeverBlend)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    OwnerOnlyFile first(path);
    OwnerOnlyFile second(path);
    first.write("first, the longer one", 21);
    second.write("second", 6);
    second.close();
    first.close();
    EXPECT_EQ(Contents(path), "first, the longer one");
}

TEST(OwnerOnlyFile, ACutAfterAFailedWriteKeepsWhatReachedTheFileAndLetsItClose)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    OwnerOnlyFile file(path);
    {
        FileSizeLimit limit(10);
        file.write("0123456789abcdef", 16);
        EXPECT_THROW(file.flush(), API::ConfigError);
    }
    EXPECT_EQ(file.writtenBytes(), 10);
    file.cut(8);
    file.close();
    EXPECT_EQ(Contents(path), "01234567");
}

// A download that runs a long time puts its file in place early: from then on
// the name shows what was written, also when the file is never closed (the
// process killed, say).
TEST(OwnerOnlyFile, PlacedEarlyTheNameShowsWhatIsWrittenAndKeepsItUnclosed)
{
    ScratchFolder folder;
    const std::string path = folder.file("dump.pcap");
    std::ofstream(path) << "previous";
    {
        OwnerOnlyFile file(path);
        file.write("first", 5);
        file.flush();
        EXPECT_EQ(Contents(path), "previous");
        file.place();
        EXPECT_EQ(Contents(path), "first");
        file.write(" second", 7);
        file.flush();
        EXPECT_EQ(Contents(path), "first second");
    }
    EXPECT_EQ(Contents(path), "first second");
    EXPECT_EQ(EntriesIn(folder), 1u);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Names as long as the folder takes: the hidden temporary name beside one is
// shortened to fit, never inside a character of several bytes.
TEST(OwnerOnlyFile, SavesUnderEveryNameTheFolderTakesUpToItsLongest)
{
    ScratchFolder folder;
    std::string accented;
    while (accented.size() + 2 <= 254) {
        accented += "\xC3\xA9"; // é
    }
    accented += "n";
    const std::string names[] = {std::string(255, 'n'), std::string(248, 'm'), std::string(247, 'o'), accented};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        const std::string path = folder.file(name);
        OwnerOnlyFile file(path);
        for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) {
            const std::string entryName = entry.path().filename().string();
            if (entryName.front() != '.') {
                continue;
            }
            // The temporary name: "." + as much of the name as fits + ".XXXXXX".
            EXPECT_LE(entryName.size(), 255u);
            const std::string kept = entryName.substr(1, entryName.size() - 8);
            EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
            EXPECT_TRUE(kept.size() == name.size() || (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80);
        }
        file.write("x", 1);
        file.close();
        EXPECT_EQ(Contents(path), "x");
    }
    EXPECT_EQ(EntriesIn(folder), 4u);
}

} // namespace
