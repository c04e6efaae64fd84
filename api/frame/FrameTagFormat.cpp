#include "api/frame/FrameTagFormat.h"

#include <cstdint>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

// The code read unsigned, so a negative code counts as out of range too.
bool CodeAbove(std::int32_t code, std::uint32_t highest) { return static_cast<std::uint32_t>(code) > highest; }

TimeStampFormat CheckedTimeStampFormat(std::int32_t code)
{
    if (CodeAbove(code, packet::TagFormat::TenNanoseconds)) {
        throw InvalidEnumException<packet::TagFormat::TimeStampFormat>(
            static_cast<packet::TagFormat::TimeStampFormat>(code));
    }
    return static_cast<TimeStampFormat>(code);
}

SequenceNumberFormat CheckedSequenceNumberFormat(std::int32_t code)
{
    if (CodeAbove(code, packet::TagFormat::SequenceNumber_0_CRC)) {
        throw InvalidEnumException<packet::TagFormat::SequenceNumberFormat>(
            static_cast<packet::TagFormat::SequenceNumberFormat>(code));
    }
    return static_cast<SequenceNumberFormat>(code);
}

} // namespace

FrameTagFormat::FrameTagFormat(AbstractObject* parent, const packet::TagFormat& format)
    : AbstractObject(parent, "FrameTagFormat"), fFormat(format)
{
}

FrameTagFormat::~FrameTagFormat() = default;

const packet::TagFormat& FrameTagFormat::GetPacketTagFormat() const { return fFormat; }

FrameTagType FrameTagFormat::TypeGet() const
{
    switch (fFormat.type) {
    case packet::TimeStamp:
        return FrameTagType::TimeStamp;
    case packet::SequenceNumber:
        return FrameTagType::SequenceNumber;
    }
    throw InvalidEnumException<packet::TagType>(fFormat.type);
}

TimeStampFormat FrameTagFormat::TimeStampFormatGet() const
{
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
