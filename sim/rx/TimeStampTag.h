#pragma once

// How a latency analyser finds the transmit time in a frame it receives: the
// tag settings it keeps (format, metrics, position) and the reading of the tag
// from the frame's bytes. Transmitters write a time stamp as an unsigned
// big-endian count, by default of microseconds in the last 8 bytes.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "communication/FrameTagRecords.h"

namespace sim::rx {

struct TimeStampTagSettings {
    packet::TagFormat format{packet::TimeStamp, packet::TagFormat::Microseconds};
    packet::TagMetrics metrics{8, 1};
    // Bytes from the end of the frame to the start of the tag.
    std::int32_t position = 8;
};

// InvalidConfig naming the setting, the offending value and the rule
// (sim/Refusal.h): a time-stamp format code other
// than 0..2, a sequence-number format code other than 0..1, a length outside
// 1..8, an alignment of 0, a negative position.
void CheckFormat(const packet::TagFormat& format);
void CheckMetrics(const packet::TagMetrics& metrics);
void CheckPosition(std::int32_t position);

// The transmit time in nanoseconds that the tag holds, or none when these
// settings cannot read one: not a time-stamp tag, a tag that does not lie
// inside the frame, or a time that does not fit.
std::optional<long long> ReadTimeStamp(const TimeStampTagSettings& settings, const std::vector<std::uint8_t>& frame);

// The longest tag a transmitter writes, in bytes.
inline constexpr std::uint32_t kMaxTagLength = 8;

// The nanoseconds per unit of a time stamp these settings read; none when
// they read none (not a time-stamp tag, an unknown format, a length outside
// 1..8). Inline, as this and the next are asked per packet.
inline std::optional<long long> TimeStampUnitNs(const TimeStampTagSettings& settings)
{
    const std::uint32_t length = settings.metrics.length;
    if (settings.format.type != packet::TimeStamp || length == 0 || length > kMaxTagLength) {
        return std::nullopt;
    }
    switch (settings.format.format) {
    case packet::TagFormat::Microseconds:
    case packet::TagFormat::Microseconds_CRC:
        return 1000;
    case packet::TagFormat::TenNanoseconds:
        return 10;
    default:
        return std::nullopt;
    }
}
// The transmit time in nanoseconds that `units` of `unitNs` (positive) stand
// for; none when it does not fit.
inline std::optional<long long> TimeStampFrom(long long unitNs, std::uint64_t units)
{
    // A multiplication that owns up to overflowing, not a division per packet.
    long long ns = 0;
    if (units > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ||
        __builtin_mul_overflow(static_cast<long long>(units), unitNs, &ns)) {
        return std::nullopt;
    }
    return ns;
}

// ReadTimeStamp of a frame that `readFromEnd(position, length)` reads: the
// big-endian number in `length` bytes starting `position` bytes before its
// end, none when they do not lie inside it.
template <class ReadFromEnd>
std::optional<long long> ReadTimeStampWith(const TimeStampTagSettings& settings, const ReadFromEnd& readFromEnd)
{
    const std::optional<long long> unitNs = TimeStampUnitNs(settings);
    if (!unitNs) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> units =
        readFromEnd(static_cast<long long>(settings.position), settings.metrics.length);
    return units ? TimeStampFrom(*unitNs, *units) : std::nullopt;
}

} // namespace sim::rx
