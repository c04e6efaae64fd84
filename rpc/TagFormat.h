#pragma once

// The frame-tag records: how a time-stamp or sequence-number tag is written into
// a frame (format) and how much room it takes (metrics). Plain values shared by
// the frames that write tags and the analysers that read them; their wire forms
// are in rpc/AddressSupport.h.

#include <cstdint>

namespace packet {

enum TagType : std::uint32_t {
    TimeStamp = 0,
    SequenceNumber = 1,
};

struct TagFormat {
    // Codes carried in `format` for a time-stamp tag.
    enum TimeStampFormat : std::uint32_t {
        Microseconds = 0,
        Microseconds_CRC = 1,
        TenNanoseconds = 2,
    };
    // Codes carried in `format` for a sequence-number tag.
    enum SequenceNumberFormat : std::uint32_t {
        SequenceNumber_0 = 0,
        SequenceNumber_0_CRC = 1,
    };

    TagType type = TimeStamp;
    // A TimeStampFormat or SequenceNumberFormat code, depending on `type`; kept as
    // the server's number so that an unknown code can still be reported.
    std::int32_t format = 0;

    friend bool operator==(const TagFormat&, const TagFormat&) = default;
};

struct TagMetrics {
    // Bytes of the frame the tag overwrites.
    std::uint32_t length = 0;
    // The tag starts at a multiple of this many bytes.
    std::uint32_t alignment = 0;

    friend bool operator==(const TagMetrics&, const TagMetrics&) = default;
};

} // namespace packet
