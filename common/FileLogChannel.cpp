/*
 * Manages an append-mode log file, with the stream's open state deciding whether a line is written
 * or dropped. The name is tracked apart from the stream, so it can outlast a failed open.
 */
#include "common/FileLogChannel.h"

#include <exception>
#include <iostream>

namespace API::Logging::Channel {

FileLogChannel::FileLogChannel(const std::string& name) : mFileName(name)
{
    mFile.open(name, std::ios::out | std::ios::app);
}

FileLogChannel::~FileLogChannel()
{
    // A destructor must not throw, but a lost tail of a log file deserves a word.
    try {
        // The name is cleared only after the stream has closed, so the handlers below can still
        // print it if closing throws.
        CloseLogFile();
    } catch (const std::exception& error) {
        std::cerr << "BurstmillLogger::Log() : Error while closing `" << mFileName << "' : `" << error.what() << "'"
                  << std::endl;
    } catch (...) {
        std::cerr << "BurstmillLogger::Log() : Unknown Error while closing `" << mFileName << "'" << std::endl;
    }
}

void FileLogChannel::OpenLogFile(const std::string& name)
{
    // Has to come first, since opening a stream that is already open fails.
    CloseLogFile();
    if (!name.empty()) {
        mFile.open(name, std::ios::out | std::ios::app);
    }
    // Set last, because CloseLogFile clears the name of a file that was open.
    mFileName = name;
}

void FileLogChannel::CloseLogFile()
{
    if (!mFile.is_open()) {
        return;
    }
    mFile.close();
    mFileName.clear();
}

void FileLogChannel::LogToChannel(const std::string& line)
{
    if (!mFile.is_open()) {
        return;
    }
    mFile << line << '\n';
    mFile.flush();
}

} // namespace API::Logging::Channel
