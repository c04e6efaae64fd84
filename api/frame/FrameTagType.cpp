/*
 * Converts the three frame tag enumerations to text and back, with one name table per enumeration
 * read in both directions. The string functions look values up through the shared EnumNames
 * helpers, and the stream operators build on the string functions, so printed and parsed texts
 * cannot drift apart.
 */
#include "api/frame/FrameTagType.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

constexpr char tagType_TimeStamp[] = "TimeStamp";
constexpr char tagType_SequenceNumber[] = "SequenceNumber";
constexpr char timeStampFormat_Us[] = "TimeStamp-Microseconds";
constexpr char timeStampFormat_UsCrc[] = "TimeStamp-Microseconds_CRC";
constexpr char timeStampFormat_10Ns[] = "TimeStamp-10Nanoseconds";
constexpr char sequenceNumberFormat_0[] = "SequenceNumber-0";
constexpr char sequenceNumberFormat_0Crc[] = "SequenceNumber-0_CRC";

// Each enumerator needs a row here: one without it throws when printed and cannot be parsed.
constexpr Detail::EnumName<FrameTagType> kFrameTagTypeNames[] = {
    {FrameTagType::TimeStamp, tagType_TimeStamp},
    {FrameTagType::SequenceNumber, tagType_SequenceNumber},
};

// Parsing ignores letter case, so "timestamp-microseconds_crc" gives Microseconds_CRC, while a
// leading space makes the text unknown.
constexpr Detail::EnumName<TimeStampFormat> kTimeStampFormatNames[] = {
    {TimeStampFormat::Microseconds, timeStampFormat_Us},
    {TimeStampFormat::Microseconds_CRC, timeStampFormat_UsCrc},
    {TimeStampFormat::TenNanoseconds, timeStampFormat_10Ns},
};

constexpr Detail::EnumName<SequenceNumberFormat> kSequenceNumberFormatNames[] = {
    {SequenceNumberFormat::SequenceNumber_0, sequenceNumberFormat_0},
    {SequenceNumberFormat::SequenceNumber_0_CRC, sequenceNumberFormat_0Crc},
};

} // namespace

std::string ConvertFrameTagTypeToString(FrameTagType type) { return Detail::EnumToName(kFrameTagTypeNames, type); }

std::string ConvertTimeStampFormatToString(TimeStampFormat format)
{
    return Detail::EnumToName(kTimeStampFormatNames, format);
}

std::string ConvertSequenceNumberFormatToString(SequenceNumberFormat format)
{
    return Detail::EnumToName(kSequenceNumberFormatNames, format);
}

FrameTagType ConvertFrameTagTypeFromString(const std::string& text)
{
    // The last argument is the prefix of the error text: parsing "foo" fails with "FrameTagType:
    // foo".
    return Detail::EnumFromName(kFrameTagTypeNames, text, "FrameTagType");
}

TimeStampFormat ConvertTimeStampFormatFromString(const std::string& text)
{
    return Detail::EnumFromName(kTimeStampFormatNames, text, "TimeStampFormat");
}

SequenceNumberFormat ConvertSequenceNumberFormatFromString(const std::string& text)
{
    return Detail::EnumFromName(kSequenceNumberFormatNames, text, "SequenceNumberFormat");
}

// The text is made before anything reaches the stream, so a value outside the table throws and
// leaves the output untouched.
std::ostream& operator<<(std::ostream& out, FrameTagType type) { return out << ConvertFrameTagTypeToString(type); }

std::ostream& operator<<(std::ostream& out, TimeStampFormat format)
{
    return out << ConvertTimeStampFormatToString(format);
}

std::ostream& operator<<(std::ostream& out, SequenceNumberFormat format)
{
    return out << ConvertSequenceNumberFormatToString(format);
}

} // namespace API
