#pragma once

// A local output file for captured traffic (pcap files, packet dumps). Captures
// may hold other people's traffic, so a file this creates is readable and
// writable by its owner only (0600); an existing file keeps its mode.
//
// Every failure throws PrivateExceptions::InvalidArgumentException (ConfigError
// to scripts) naming the file and the system's reason, e.g.
// "Could not open /x/y.pcap: No such file or directory". After a failed write
// or flush the file accepts nothing more: each later write or flush throws the
// first failure again, so bytes are never written after a gap.
//
// Owned by one thread at a time; not copyable.

#include <cstddef>
#include <cstdint>
#include <string>

namespace API::Detail {

class OwnerOnlyFile {
public:
    // Whether opening may empty an existing file. Keep lets a caller check that
    // the file can be written before it commits to replacing its contents.
    enum class Existing { Truncate, Keep };

    OwnerOnlyFile(const std::string& fileName, Existing existing);
    // Closes without flushing errors surfacing: call close() to learn of them.
    ~OwnerOnlyFile();
    OwnerOnlyFile(const OwnerOnlyFile&) = delete;
    OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

    // Empties the file (after opening with Existing::Keep) and drops anything
    // buffered; writing restarts at offset 0.
    void truncate();
    // Buffered; the buffer goes to the file when it fills, on flush and on close.
    void write(const void* data, std::size_t sizeBytes);
    void flush();
    // Flushes, then shortens the file to its first sizeBytes bytes (a device or
    // pipe stays as it is). Also after a failed write, whose torn end it removes;
    // the failure stays recorded for close().
    void cut(long long sizeBytes);
    // Flushes and closes; a second call does nothing.
    void close();

    const std::string& name() const { return fileName_; }

private:
    [[noreturn]] void fail(const char* action, int error);
    void throwIfFailed() const;

    std::string fileName_;
    int fd_ = -1;
    std::string buffer_;
    std::string failure_;
};

} // namespace API::Detail
