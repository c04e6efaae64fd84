/*
 * Maps the frame tag enumerations to the wire's codes and back through one table per enumeration.
 * The overloads of ToWire and FromWire are told apart by their argument type alone, and each
 * passes its own table to the shared lookup.
 */
#include "api/frame/FrameTagWire.h"

#include "api/core/EnumWire.h"

namespace API {

namespace {

// Pairs are matched by row, not by number, so the two enumerations may number their values
// differently. A new tag type needs a row before any command can carry it.
constexpr Detail::EnumWire<FrameTagType, packet::TagType> kTagTypes[] = {
    {FrameTagType::TimeStamp, packet::TimeStamp},
    {FrameTagType::SequenceNumber, packet::SequenceNumber},
};

constexpr Detail::EnumWire<TimeStampFormat, packet::TagFormat::TimeStampFormat> kTimeStampFormats[] = {
    {TimeStampFormat::Microseconds, packet::TagFormat::Microseconds},
    {TimeStampFormat::Microseconds_CRC, packet::TagFormat::Microseconds_CRC},
    {TimeStampFormat::TenNanoseconds, packet::TagFormat::TenNanoseconds},
};

constexpr Detail::EnumWire<SequenceNumberFormat, packet::TagFormat::SequenceNumberFormat> kSequenceNumberFormats[] = {
    {SequenceNumberFormat::SequenceNumber_0, packet::TagFormat::SequenceNumber_0},
    {SequenceNumberFormat::SequenceNumber_0_CRC, packet::TagFormat::SequenceNumber_0_CRC},
};

} // namespace

// FrameTagTx calls this before each command, which makes the lookup its check of the type.
packet::TagType ToWire(FrameTagType type) { return Detail::ToWire(kTagTypes, type); }
FrameTagType FromWire(packet::TagType type) { return Detail::FromWire(kTagTypes, type); }

packet::TagFormat::TimeStampFormat ToWire(TimeStampFormat format) { return Detail::ToWire(kTimeStampFormats, format); }
TimeStampFormat FromWire(packet::TagFormat::TimeStampFormat format)
{
    return Detail::FromWire(kTimeStampFormats, format);
}

packet::TagFormat::SequenceNumberFormat ToWire(SequenceNumberFormat format)
{
    return Detail::ToWire(kSequenceNumberFormats, format);
}
SequenceNumberFormat FromWire(packet::TagFormat::SequenceNumberFormat format)
{
    return Detail::FromWire(kSequenceNumberFormats, format);
}

} // namespace API
