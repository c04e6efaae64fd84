#pragma once

// What the capture tests share: a scratch folder per test, and Debian's tshark as
// the independent reader of the pcap files this library writes. A test that needs
// tshark skips, saying so, on a machine without it (scripts/install-deps installs it).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace CaptureTestSupport {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "burstmill-capture-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes writes past `limitBytes` into any file of this process fail with EFBIG
// ("File too large") instead of raising SIGXFSZ, for the scope's life: a write
// failure on a regular file, which a full disk would give too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limitBytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

struct TsharkFrame {
    std::string epoch;             // seconds since the epoch, nine decimals
    std::uint32_t lengthBytes = 0; // original length
    std::uint32_t capturedBytes = 0;
    std::vector<std::uint8_t> bytes;
};

inline bool TsharkInstalled() { return std::system("tshark --version >/dev/null 2>&1") == 0; }

inline std::string RunForOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        pclose(pipe);
    }
    return output;
}

// The frames of a pcap file as tshark reads them; an unreadable file gives
// fewer frames (or none), which the tests' comparisons show.
inline std::vector<TsharkFrame> TsharkRead(const std::string& pcapPath)
{
    std::vector<TsharkFrame> frames;
    std::istringstream fields(RunForOutput(
        "tshark -r '" + pcapPath + "' -T fields -e frame.time_epoch -e frame.len -e frame.cap_len 2>/dev/null"));
    std::string line;
    while (std::getline(fields, line)) {
        std::istringstream row(line);
        TsharkFrame frame;
        row >> frame.epoch >> frame.lengthBytes >> frame.capturedBytes;
        frames.push_back(frame);
    }
    // The hex dump: one block per frame, blank line between; "OOOO  hh hh ...   ascii".
    std::istringstream dump(RunForOutput("tshark -r '" + pcapPath + "' -x 2>/dev/null"));
    std::size_t index = 0;
    bool inBlock = false;
    while (std::getline(dump, line)) {
        if (line.empty()) {
            index += inBlock ? 1 : 0;
            inBlock = false;
            continue;
        }
        if (index >= frames.size() || line.size() < 6) {
            continue;
        }
        inBlock = true;
        const std::string hex = line.substr(6, line.find("  ", 6) - 6);
        std::istringstream byteTexts(hex);
        std::string byteText;
        while (byteTexts >> byteText) {
            frames[index].bytes.push_back(static_cast<std::uint8_t>(std::stoul(byteText, nullptr, 16)));
        }
    }
    return frames;
}

} // namespace CaptureTestSupport

#define SKIP_WITHOUT_TSHARK()                                                                                \
    if (!::CaptureTestSupport::TsharkInstalled()) {                                                          \
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps installs it): no independent reader"; \
    }
