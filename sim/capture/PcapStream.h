#pragma once

// The bytes of a classic pcap file (microsecond time stamps, link type
// Ethernet, little-endian), built up in memory one record at a time: what a
// packet dump hands out in parts. Offsets count from the file's first byte;
// bytes a download no longer needs can be dropped, so that only the rest is
// held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::capture {

class PcapStream {
public:
    // Starts over: the file header alone, with the snapshot length it states.
    void restart(std::uint32_t snapshotLengthBytes);
    // One record of the frame's first snapshot-length bytes, its original
    // length and its time (simulator clock, nanoseconds since the epoch).
    void append(long long timeNs, const std::vector<std::uint8_t>& frame);

    // Drops the bytes before `offset` for good (all of them past the end);
    // an offset at or before keptFromOffset() changes nothing.
    void dropBefore(long long offset);
    // The offset of the first byte still held, and of the byte after the last.
    long long keptFromOffset() const { return bufferOffset_ + static_cast<long long>(unused_); }
    long long endOffset() const { return bufferOffset_ + static_cast<long long>(buffer_.size()); }
    // The bytes held, from keptFromOffset() on.
    std::string_view bytes() const { return std::string_view(buffer_).substr(unused_); }

private:
    void put32(std::uint32_t value);

    std::uint32_t snapshotLengthBytes_ = 0;
    // The dropped bytes leave the buffer's front only once they are at least
    // half of it, so that dropping costs no more than appending did.
    std::string buffer_;
    std::size_t unused_ = 0;
    long long bufferOffset_ = 0;
};

} // namespace sim::capture
