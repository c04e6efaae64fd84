#pragma once

// The kinds of frame tag and the encodings of each. The wire has its own
// enumerations (communication/FrameTagRecords.h); api/frame/FrameTagWire.h
// converts between the two, row by row.

#include <ostream>
#include <string>

namespace API {

enum class FrameTagType : int {
    TimeStamp = 0,
    SequenceNumber = 1,
};

enum class TimeStampFormat : int {
    Microseconds = 0,
    Microseconds_CRC = 1,
    TenNanoseconds = 2,
};

enum class SequenceNumberFormat : int {
    SequenceNumber_0 = 0,
    SequenceNumber_0_CRC = 1,
};

// "TimeStamp", "SequenceNumber"; "TimeStamp-Microseconds",
// "TimeStamp-Microseconds_CRC", "TimeStamp-10Nanoseconds"; "SequenceNumber-0",
// "SequenceNumber-0_CRC". A value outside its table throws
// InvalidEnumException<E> with the value.
std::string ConvertFrameTagTypeToString(FrameTagType type);
std::string ConvertTimeStampFormatToString(TimeStampFormat format);
std::string ConvertSequenceNumberFormatToString(SequenceNumberFormat format);

// The same texts in any letter case, nothing else (no trimming). Anything else
// throws PrivateExceptions::ParseEnumException "FrameTagType: <text>",
// "TimeStampFormat: <text>" or "SequenceNumberFormat: <text>", the text as given.
FrameTagType ConvertFrameTagTypeFromString(const std::string& text);
TimeStampFormat ConvertTimeStampFormatFromString(const std::string& text);
SequenceNumberFormat ConvertSequenceNumberFormatFromString(const std::string& text);

// The texts above (description attributes print through these).
std::ostream& operator<<(std::ostream& out, FrameTagType type);
std::ostream& operator<<(std::ostream& out, TimeStampFormat format);
std::ostream& operator<<(std::ostream& out, SequenceNumberFormat format);

} // namespace API
