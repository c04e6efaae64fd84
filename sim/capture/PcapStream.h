#pragma once

// The bytes of a classic pcap file (microsecond time stamps, link type
// Ethernet, little-endian), built up in memory one record at a time: what a
// packet dump hands out in parts.

#include <cstdint>
#include <string>
#include <vector>

namespace sim::capture {

class PcapStream {
public:
    // Starts over: the file header alone, with the snapshot length it states.
    void restart(std::uint32_t snapshotLengthBytes);
    // One record of the frame's first snapshot-length bytes, its original
    // length and its time (simulator clock, nanoseconds since the epoch).
    void append(long long timeNs, const std::vector<std::uint8_t>& frame);

    const std::string& bytes() const { return bytes_; }

private:
    void put32(std::uint32_t value);

    std::uint32_t snapshotLengthBytes_ = 0;
    std::string bytes_;
};

} // namespace sim::capture
