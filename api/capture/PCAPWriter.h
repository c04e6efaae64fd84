#pragma once

// Writes captured frames as a classic pcap file (link type Ethernet), which
// ordinary packet-analysis tools open. Internal: the capture result's save
// operations create one writer per save, write each frame in order, then close.
//
// Records go out unchanged and unsorted. A frame longer than MaxCapturedBytes
// keeps only its first MaxCapturedBytes bytes and its full original length.
// The file is created readable by its owner only and replaces the named one
// only when close() succeeds (see OwnerOnlyFile); a file that cannot be opened
// or written raises ConfigError naming the file and the system's reason. Used
// on one thread.

#include <cstdint>
#include <string>

#include "api/capture/OwnerOnlyFile.h"

namespace API::Detail {

// Selects the file's magic number and the unit of each record's fraction field.
enum class PCAPPrecision { Microseconds = 0, Nanoseconds = 1 };

class PCAPWriter {
public:
    // Also the snapshot length the global header states: readers take a record
    // longer than that for a sign of another pcap variant and misread the whole
    // file, so no record may exceed it. 128,000 rather than the customary
    // 65,535: the records keep up to 128,000 bytes of a frame, and a header
    // stating 65,535 would make readers cut (or refuse) every frame between
    // the two that the file holds whole.
    static constexpr std::uint32_t MaxCapturedBytes = 128000;

    // Creates the file (in place by close(), see OwnerOnlyFile) and writes the
    // 24-byte global header.
    PCAPWriter(const std::string& fileName, PCAPPrecision precision);

    // One record: timestampNs since the epoch (its seconds' low 32 bits are
    // written), then the first min(lengthBytes, MaxCapturedBytes) bytes of data.
    void write(std::int64_t timestampNs, const std::uint8_t* data, std::uint32_t lengthBytes);
    // Flushes, closes and puts the file in place, raising any write error;
    // without it the destructor removes what was written.
    void close();

private:
    PCAPPrecision precision_;
    OwnerOnlyFile file_;
};

} // namespace API::Detail
