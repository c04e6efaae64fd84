#pragma once

// Follows a classic pcap byte stream as it arrives in pieces of any size and
// knows where its last whole record ends, so that a download cut short can be
// kept as a file every pcap reader opens. Reads the file header's magic number
// for the byte order of the record lengths (either order, micro- or
// nanosecond variant). Used on one thread.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace API::Detail {

class PcapRecordBoundary {
public:
    void feed(const char* data, std::size_t sizeBytes);
    // Bytes from the start of the stream through its last whole record; 0 until
    // the 24-byte file header is whole.
    long long wholeBytes() const { return wholeBytes_; }
    // Bytes fed so far past the last whole record: the record (or file header)
    // still coming.
    long long partialBytes() const { return seenBytes_ - wholeBytes_; }
    // The end of the last whole record within the stream's first limitBytes
    // bytes (what may go to a file, what reached it before a write failed).
    // Never asked below the last forget().
    long long wholeBytesWithin(long long limitBytes) const;
    // Forgets the record ends up to `bytes`, so that following a long stream
    // takes little memory; later questions ask about `bytes` or more.
    void forget(long long bytes);

private:
    void headerComplete();

    void recordEnd();

    long long seenBytes_ = 0;
    // Ends of whole records (and of the file header) past forgottenEnd_, the
    // last end forgotten.
    std::deque<long long> ends_;
    long long forgottenEnd_ = 0;
    long long wholeBytes_ = 0;
    bool fileHeaderSeen_ = false;
    bool bigEndian_ = false;
    // The header being gathered (the file's, then each record's).
    unsigned char header_[24] = {};
    std::size_t headerBytes_ = 0;
    // Bytes of the current record's data still to come.
    std::uint64_t dataLeftBytes_ = 0;
};

} // namespace API::Detail
