#pragma once

// A local output file for captured traffic (pcap files, packet dumps; later
// any save of the library). Captures may hold other people's traffic, so the
// file is readable and writable by its owner only (0600), whatever mode a file
// it replaces had.
//
// The bytes go to a temporary file beside the named one, which close() puts in
// its place: a failed or abandoned save leaves the name as it was (no torn
// file), two saves to one name never blend (the last close wins), and a hard
// link to the old file keeps the old contents. A file that grows for a long
// time (a packet dump's download) may be put in place early instead (place()),
// so that what it holds stays under its name whatever ends the process. The
// temporary name is the file's own, hidden, shortened where needed so that it
// fits the folder's name limit. A name holding a NUL character,
// naming a symbolic link or anything but a regular file (a folder, a FIFO, a
// device) is refused before anything is created; opening never blocks.
//
// Failures are ConfigErrors naming the file and the reason, e.g.
// "Could not open /x/y.pcap: No such file or directory": a refused name is
// PrivateExceptions::InvalidArgumentException, a failed system call
// PrivateExceptions::SystemError (its message reads "System error: ...", so
// that the system's reason is not taken for a refused argument). After a failed
// write or flush the file accepts nothing more: each later write or flush
// throws the first failure again, so bytes are never written after a gap.
//
// Owned by one thread at a time; not copyable.

#include <cstddef>
#include <cstdint>
#include <string>

namespace API::Detail {

class OwnerOnlyFile {
public:
    explicit OwnerOnlyFile(const std::string& fileName);
    // Without a successful close() or place(), removes the temporary file: the
    // name keeps what it held before. After place(), closes the file as it is.
    ~OwnerOnlyFile();
    OwnerOnlyFile(const OwnerOnlyFile&) = delete;
    OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

    // Buffered; the buffer goes to the file when it fills, on flush and on close.
    void write(const void* data, std::size_t sizeBytes);
    void flush();
    // Shortens the file to its first sizeBytes bytes (at most writtenBytes())
    // and drops anything buffered. Also after a failed write: a cut that
    // succeeds clears the failure, so that close() can put the whole part in place.
    void cut(long long sizeBytes);
    // Bytes that reached the file so far.
    long long writtenBytes() const { return writtenBytes_; }
    // Puts the file in place under its name now, replacing what the name held;
    // it stays open, and from now on the name shows every byte written (what is
    // still buffered only after the next flush). A second call does nothing.
    void place();
    // Flushes, closes and puts the file in place under its name where place()
    // did not; a second call does nothing.
    void close();

    const std::string& name() const { return fileName_; }

private:
    [[noreturn]] void fail(const char* action, int error);
    [[noreturn]] void refuse(const std::string& reason);
    void throwIfFailed() const;
    void refuseWhatIsNoRegularFile();
    void discard() noexcept;

    std::string fileName_;
    std::string temporaryName_;
    int fd_ = -1;
    bool placed_ = false;
    long long writtenBytes_ = 0;
    std::string buffer_;
    std::string failure_;
};

} // namespace API::Detail
