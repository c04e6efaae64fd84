/*
 * Keeps an analyser's tag type, format, metrics and position, and uses the last two to read the
 * tag's number from a packet's bytes. The type is given at construction and decides the default
 * length and the highest format code allowed. Each setter checks first and stores last, so a
 * refused value leaves the old one standing.
 */
#include "sim/rx/TagSettings.h"

#include <string>

#include "sim/Refusal.h"
#include "sim/traffic/PacketBytes.h"

namespace sim {

namespace {

// Format codes per tag type: time stamps 0..2, sequence numbers 0..1.
std::int32_t LastFormatCode(packet::TagType type)
{
    return type == packet::TimeStamp ? std::int32_t{packet::TagFormat::TenNanoseconds}
                                     : std::int32_t{packet::TagFormat::SequenceNumber_0_CRC};
}

std::uint32_t DefaultLength(packet::TagType type)
{
    return static_cast<std::uint32_t>(type == packet::TimeStamp ? kTimeStampTagLength : kSequenceTagLength);
}

constexpr std::uint32_t kLongestTag = 8;
constexpr std::int32_t kFurthestPosition = 65535;

} // namespace

TagSettings::TagSettings(packet::TagType type) : type_(type)
{
    defaultFormat();
    defaultMetrics();
    defaultPosition();
}

void TagSettings::setFormat(const packet::TagFormat& format)
{
    if (format.type != type_) {
        throw InvalidSetting("tag type", static_cast<std::uint32_t>(format.type),
                             "is not this analyser's " + std::to_string(static_cast<std::uint32_t>(type_)) +
                                 (type_ == packet::TimeStamp ? " (time stamp)" : " (sequence number)"));
    }
    // The type has to be settled before this, as the range depends on it: code 2 passes for a time
    // stamp but is refused for a sequence number.
    RequireWithin("tag format", format.format, 0, LastFormatCode(type_));
    format_ = format;
}

void TagSettings::setMetrics(const packet::TagMetrics& metrics)
{
    RequireWithin("tag length", metrics.length, std::uint32_t{1}, kLongestTag);
    RequireAtLeast("tag alignment", metrics.alignment, std::uint32_t{1});
    metrics_ = metrics;
}

void TagSettings::setPosition(std::int32_t position)
{
    // The lower bound is the length in force at this call, so the metrics go first: position 4 is
    // refused while the length is 8 and passes once it is 4.
    RequireWithin("tag position", position, static_cast<std::int32_t>(metrics_.length), kFurthestPosition);
    position_ = position;
}

void TagSettings::defaultFormat() { format_ = packet::TagFormat{type_, 0}; }

void TagSettings::defaultMetrics() { metrics_ = packet::TagMetrics{DefaultLength(type_), 1}; }

void TagSettings::defaultPosition() { position_ = static_cast<std::int32_t>(DefaultLength(type_)); }

std::optional<std::uint64_t> TagSettings::read(const std::vector<std::uint8_t>& bytes) const
{
    return traffic::ReadFromEnd(bytes, position_, metrics_.length);
}

} // namespace sim
