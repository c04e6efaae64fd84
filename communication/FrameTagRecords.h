#pragma once

// The frame-tag records: how a time-stamp or sequence-number tag is written into
// a frame (format) and how much room it takes (metrics). Plain values shared by
// the frames that write tags and the analysers that read them.
//
// Wire forms. Each overload sits in the namespace of its record so that the tuple
// and vector packers find it by argument-dependent lookup.
//
//   TagFormat     LIST[INT32 type, INT32 format]
//   TagMetrics    LIST[INT32 length, INT32 alignment], each unsigned value as
//                 its 32-bit pattern
//
// Readers throw what the tree readers throw (std::runtime_error for an empty
// handle, std::bad_cast for another node kind, std::out_of_range for a missing
// value or child) and leave the target unchanged on every failure.

#include <cstdint>

#include "rpc/RecursiveAttribute.h"
#include "rpc/WireEnum.h"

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

// Every value of each code, for what reports one the server sent that is
// none of them (rpc/WireEnum.h).
inline constexpr TagType kKnownTagTypes[] = {TimeStamp, SequenceNumber};
inline constexpr TagFormat::TimeStampFormat kKnownTimeStampFormats[] = {
    TagFormat::Microseconds, TagFormat::Microseconds_CRC, TagFormat::TenNanoseconds};
inline constexpr TagFormat::SequenceNumberFormat kKnownSequenceNumberFormats[] = {TagFormat::SequenceNumber_0,
                                                                                  TagFormat::SequenceNumber_0_CRC};
constexpr Korbalux::RPC::WireValues<TagType> KnownWireValues(TagType) { return {"frame tag type", kKnownTagTypes}; }
constexpr Korbalux::RPC::WireValues<TagFormat::TimeStampFormat> KnownWireValues(TagFormat::TimeStampFormat)
{
    return {"time-stamp format", kKnownTimeStampFormats};
}
constexpr Korbalux::RPC::WireValues<TagFormat::SequenceNumberFormat> KnownWireValues(TagFormat::SequenceNumberFormat)
{
    return {"sequence-number format", kKnownSequenceNumberFormats};
}

struct TagMetrics {
    // Bytes of the frame the tag overwrites.
    std::uint32_t length = 0;
    // The tag starts at a multiple of this many bytes.
    std::uint32_t alignment = 0;

    friend bool operator==(const TagMetrics&, const TagMetrics&) = default;
};

// Throws std::logic_error "Invalid tag format" for a type other than 0 or 1.
// The format code is not checked.
Korbalux::RPC::RecursiveAttribute Pack(TagFormat format);
Korbalux::RPC::RecursiveAttribute Pack(TagMetrics metrics);

// A type other than 0 or 1 leaves `out` as it was, without an error: a reply
// read into a zeroed record then reads as a time stamp of format 0.
void Unpack(const Korbalux::RPC::RecursiveAttribute& in, TagFormat& out);
// Both members are stored only after both were read.
void Unpack(const Korbalux::RPC::RecursiveAttribute& in, TagMetrics& out);

} // namespace packet
