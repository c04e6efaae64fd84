#pragma once

// The frame tag enumerations against the wire's codes (packet::TagType and
// packet::TagFormat's, communication/FrameTagRecords.h): one table each, read
// both ways. A value outside its table throws InvalidEnumException of the
// enumeration converted from, carrying the value.

#include "api/frame/FrameTagType.h"
#include "communication/FrameTagRecords.h"

namespace API {

packet::TagType ToWire(FrameTagType type);
FrameTagType FromWire(packet::TagType type);

packet::TagFormat::TimeStampFormat ToWire(TimeStampFormat format);
TimeStampFormat FromWire(packet::TagFormat::TimeStampFormat format);

packet::TagFormat::SequenceNumberFormat ToWire(SequenceNumberFormat format);
SequenceNumberFormat FromWire(packet::TagFormat::SequenceNumberFormat format);

} // namespace API
