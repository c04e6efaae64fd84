#pragma once

// The format of a frame tag, as FrameTag.FormatGet returns it: its type and the
// format of its value (TimeStampFormatGet, SequenceNumberFormatGet). A copy
// taken once, which never changes and sends nothing.
//
// Owned by its tag.

#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/frame/FrameTagType.h"
#include "communication/FrameTagRecords.h"

namespace API {

class FrameTagFormat : public AbstractObject, public proxy::Proxiable<FrameTagFormat> {
public:
    FrameTagFormat(AbstractObject* parent, const packet::TagFormat& format);
    ~FrameTagFormat() override;

    const packet::TagFormat& GetPacketTagFormat() const;

    // InvalidEnumException<packet::TagType> for a type code other than 0 or 1.
    FrameTagType TypeGet() const;
    // The time-stamp (sequence-number) format of the snapshot;
    // PrivateExceptions::BadCastException when the record is of the other tag
    // type, InvalidEnumException<packet::TagFormat::...Format> for a code
    // outside its enumeration. Sends nothing.
    TimeStampFormat TimeStampFormatGet() const;
    SequenceNumberFormat SequenceNumberFormatGet() const;
    // The text of the format code for the record's type ("TimeStamp-10Nanoseconds");
    // the same errors, and BadCastException for a type code other than 0 or 1.
    // Sends nothing.
    std::string FormatStringGet() const;

    bool Initialize() override;
    // Description attributes: "Type" and "Format".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

private:
    const packet::TagFormat fFormat;
};

} // namespace API
