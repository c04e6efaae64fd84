/*
 * Interprets a stored tag record whose format number has a meaning that depends on the record's
 * type. The format accessors look at the type first, then convert the number with the enumeration
 * of that type. Conversion happens at each call and not in the constructor, so a record with an
 * unknown code can be held and fails only when its value is asked for.
 */
#include "api/frame/FrameTagFormat.h"

#include <cstdint>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagWire.h"

namespace API {

namespace {

// The record keeps the server's code as a number (so that an unknown one can
// be reported); it is read as the code of the tag's own kind.
TimeStampFormat CheckedTimeStampFormat(std::int32_t code)
{
    // The cast itself rejects nothing; FromWire does, by throwing for a code outside the
    // enumeration.
    return FromWire(static_cast<packet::TagFormat::TimeStampFormat>(code));
}

SequenceNumberFormat CheckedSequenceNumberFormat(std::int32_t code)
{
    return FromWire(static_cast<packet::TagFormat::SequenceNumberFormat>(code));
}

} // namespace

FrameTagFormat::FrameTagFormat(AbstractObject* parent, const packet::TagFormat& format)
    : AbstractObject(parent, "FrameTagFormat"), fFormat(format)
{
}

FrameTagFormat::~FrameTagFormat() = default;

const packet::TagFormat& FrameTagFormat::GetPacketTagFormat() const { return fFormat; }

FrameTagType FrameTagFormat::TypeGet() const { return FromWire(fFormat.type); }

TimeStampFormat FrameTagFormat::TimeStampFormatGet() const
{
    // Must come before the conversion: a sequence-number code may also be a valid time-stamp code,
    // and would then convert without an error.
    if (fFormat.type != packet::TimeStamp) {
        throw PrivateExceptions::BadCastException("BurstmillPacketTagFormat::TimeStampFormat");
    }
    return CheckedTimeStampFormat(fFormat.format);
}

SequenceNumberFormat FrameTagFormat::SequenceNumberFormatGet() const
{
    if (fFormat.type != packet::SequenceNumber) {
        throw PrivateExceptions::BadCastException("BurstmillPacketTagFormat::SequenceNumberFormat");
    }
    return CheckedSequenceNumberFormat(fFormat.format);
}

std::string FrameTagFormat::FormatStringGet() const
{
    switch (fFormat.type) {
    case packet::TimeStamp:
        return ConvertTimeStampFormatToString(CheckedTimeStampFormat(fFormat.format));
    case packet::SequenceNumber:
        return ConvertSequenceNumberFormatToString(CheckedSequenceNumberFormat(fFormat.format));
    }
    // Reached when the type matches neither case. TypeGet reports such a record with
    // InvalidEnumException instead.
    throw PrivateExceptions::BadCastException("BurstmillPacketTagFormat::PacketTagFormat");
}

bool FrameTagFormat::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& FrameTagFormat::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<FrameTagFormat>({
        {"Type", &FrameTagFormat::TypeGet},
        {"Format", &FrameTagFormat::FormatStringGet},
    });
    return table;
}

bool FrameTagFormat::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
