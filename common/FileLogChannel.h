#pragma once

#include <fstream>
#include <string>

#include "common/LogChannel.h"

namespace API::Logging::Channel {

/// Appends log lines to a text file, flushing each line as it is written.
/// A file is only ever appended to (created when missing), never truncated.
///
/// Nothing here throws: a file that cannot be opened leaves the channel
/// closed (`IsOpen()` false), and the logger then skips it.
class FileLogChannel : public LogChannel {
public:
    /// A closed channel without a file name.
    FileLogChannel() = default;
    /// Opens `name` for appending.
    explicit FileLogChannel(const std::string& name);
    ~FileLogChannel() override;

    /// Closes the current file, then opens `name` for appending unless it is
    /// empty. The name is stored even when the open fails, so
    /// `GetFileName()` tells which file could not be opened.
    void OpenLogFile(const std::string& name);
    void SetFileName(std::string name) { OpenLogFile(name); }
    std::string GetFileName() const { return mFileName; }

    /// Closes an open file and forgets its name; does nothing when closed.
    void CloseLogFile();
    void Close() { CloseLogFile(); }

    bool IsOpen() const override { return mFile.is_open(); }
    /// Writes the line and a newline, then flushes; does nothing when closed.
    void LogToChannel(const std::string& line) override;

private:
    std::string mFileName;
    std::ofstream mFile;
};

} // namespace API::Logging::Channel
