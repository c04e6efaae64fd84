#include "api/capture/OwnerOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "api/core/PrivateExceptions.h"

namespace API::Detail {

namespace {

// Large enough that a packet dump's 1 MiB parts go out in a few system calls,
// small enough not to matter per open file.
constexpr std::size_t BufferLimitBytes = 256 * 1024;

} // namespace

OwnerOnlyFile::OwnerOnlyFile(const std::string& fileName, Existing existing) : fileName_(fileName)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (existing == Existing::Truncate) {
        flags |= O_TRUNC;
    }
    do {
        fd_ = ::open(fileName_.c_str(), flags, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail("open", errno);
    }
}

OwnerOnlyFile::~OwnerOnlyFile()
{
    try {
        close();
    } catch (...) {
        // The owner that wanted to know called close() itself.
    }
}

void OwnerOnlyFile::truncate()
{
    throwIfFailed();
    buffer_.clear();
    // A device or pipe (/dev/full, a FIFO) has no contents to empty.
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        fail("truncate", errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return;
    }
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        fail("truncate", errno);
    }
}

void OwnerOnlyFile::write(const void* data, std::size_t sizeBytes)
{
    throwIfFailed();
    buffer_.append(static_cast<const char*>(data), sizeBytes);
    if (buffer_.size() >= BufferLimitBytes) {
        flush();
    }
}

void OwnerOnlyFile::flush()
{
    throwIfFailed();
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void OwnerOnlyFile::cut(long long sizeBytes)
{
    if (failure_.empty()) {
        try {
            flush();
        } catch (const std::exception&) {
            // Recorded: close() reports it; the cut below still removes the torn end.
        }
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        fail("truncate", errno);
    }
    if (S_ISREG(status.st_mode) && ::ftruncate(fd_, static_cast<off_t>(sizeBytes)) != 0) {
        fail("truncate", errno);
    }
}

void OwnerOnlyFile::close()
{
    if (fd_ < 0) {
        throwIfFailed();
        return;
    }
    try {
        flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (result != 0 && errno != EINTR) {
        fail("write", errno);
    }
}

void OwnerOnlyFile::fail(const char* action, int error)
{
    failure_ = std::string("Could not ") + action + " " + fileName_ + ": " + std::strerror(error);
    buffer_.clear();
    throw PrivateExceptions::InvalidArgumentException(failure_);
}

void OwnerOnlyFile::throwIfFailed() const
{
    if (!failure_.empty()) {
        throw PrivateExceptions::InvalidArgumentException(failure_);
    }
}

} // namespace API::Detail
