#include "api/capture/OwnerOnlyFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "api/core/PrivateExceptions.h"

namespace API::Detail {

namespace {

// Large enough that a packet dump's 1 MiB parts go out in a few system calls,
// small enough not to matter per open file.
constexpr std::size_t BufferLimitBytes = 256 * 1024;

constexpr char kUniqueSuffix[] = ".XXXXXX";

// The longest name the folder takes for one of its entries.
std::size_t NameLimitBytes(const std::filesystem::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// Beside the file, so that the rename stays within one file system; hidden, and
// made unique by mkostemp. A name near the folder's limit is shortened (never
// inside a UTF-8 character), so that every name the system takes can be saved.
std::string TemporaryPattern(const std::string& fileName)
{
    const std::filesystem::path path(fileName);
    const std::filesystem::path folder = path.parent_path();
    std::string stem = path.filename().string();
    const std::size_t added = 1 + sizeof kUniqueSuffix - 1;
    const std::size_t limit = NameLimitBytes(folder);
    if (stem.size() + added > limit) {
        std::size_t keep = limit > added ? limit - added : 0;
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        stem.resize(keep);
    }
    return (folder / ("." + stem + kUniqueSuffix)).string();
}

} // namespace

OwnerOnlyFile::OwnerOnlyFile(const std::string& fileName) : fileName_(fileName)
{
    // The system reads the name as a C string: the part after a NUL would be ignored.
    if (fileName_.find('\0') != std::string::npos) {
        throw PrivateExceptions::InvalidArgumentException(
            "File name contains a NUL character: " + std::string(fileName_.c_str()) + "...");
    }
    refuseWhatIsNoRegularFile();
    std::string pattern = TemporaryPattern(fileName_);
    do {
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail("open", errno);
    }
    temporaryName_ = pattern;
    // mkostemp's 0600 is narrowed by the umask; the owner must keep both rights.
    if (::fchmod(fd_, 0600) != 0) {
        const int error = errno;
        discard();
        fail("open", error);
    }
}

void OwnerOnlyFile::refuseWhatIsNoRegularFile()
{
    struct stat status {};
    if (::lstat(fileName_.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return; // created by close(); a missing folder fails when the temporary file is made
        }
        fail("open", errno);
    }
    if (S_ISLNK(status.st_mode)) {
        refuse("it is a symbolic link");
    }
    if (!S_ISREG(status.st_mode)) {
        refuse("it is not a regular file");
    }
    // Replacing needs only the folder's permission; a file its owner made
    // read-only stays refused, as writing into it would be.
    int fd = -1;
    do {
        fd = ::open(fileName_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail("open", errno);
    }
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) {
        refuse("it is not a regular file");
    }
}

OwnerOnlyFile::~OwnerOnlyFile()
{
    if (!placed_) {
        discard();
    } else if (fd_ >= 0) {
        // Placed early and never closed: the name keeps what reached the file.
        ::close(fd_);
    }
}

void OwnerOnlyFile::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryName_.empty()) {
        ::unlink(temporaryName_.c_str());
        temporaryName_.clear();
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
    if (fd_ < 0) {
        return;
    }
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
        writtenBytes_ += written;
    }
    buffer_.clear();
}

void OwnerOnlyFile::cut(long long sizeBytes)
{
    if (fd_ < 0) {
        throwIfFailed();
        return;
    }
    buffer_.clear();
    const long long keptBytes = std::min(sizeBytes, writtenBytes_);
    if (::ftruncate(fd_, static_cast<off_t>(keptBytes)) != 0 || ::lseek(fd_, keptBytes, SEEK_SET) < 0) {
        fail("truncate", errno);
    }
    writtenBytes_ = keptBytes;
    failure_.clear();
}

void OwnerOnlyFile::place()
{
    throwIfFailed();
    if (placed_ || fd_ < 0) {
        return;
    }
    if (::rename(temporaryName_.c_str(), fileName_.c_str()) != 0) {
        fail("replace", errno);
    }
    temporaryName_.clear();
    placed_ = true;
}

void OwnerOnlyFile::close()
{
    if (fd_ < 0) {
        throwIfFailed();
        return;
    }
    flush();
    const int result = ::close(fd_);
    fd_ = -1;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (result != 0 && errno != EINTR) {
        fail("write", errno);
    }
    if (!placed_) {
        if (::rename(temporaryName_.c_str(), fileName_.c_str()) != 0) {
            fail("replace", errno);
        }
        temporaryName_.clear();
        placed_ = true;
    }
}

void OwnerOnlyFile::fail(const char* action, int error)
{
    failure_ = std::string("Could not ") + action + " " + fileName_ + ": " + std::strerror(error);
    buffer_.clear();
    throw PrivateExceptions::SystemError(failure_);
}

void OwnerOnlyFile::refuse(const std::string& reason)
{
    throw PrivateExceptions::InvalidArgumentException("Could not open " + fileName_ + ": " + reason);
}

void OwnerOnlyFile::throwIfFailed() const
{
    if (!failure_.empty()) {
        throw PrivateExceptions::SystemError(failure_);
    }
}

} // namespace API::Detail
