#include "sim/rx/TimeStampTag.h"

#include <limits>

#include "sim/Refusal.h"
#include "sim/traffic/PacketBytes.h"

namespace sim::rx {

namespace {

constexpr std::uint32_t kMaxTagLength = 8;

// Nanoseconds per unit of each time-stamp format code.
std::optional<long long> UnitNs(std::int32_t format)
{
    switch (format) {
    case packet::TagFormat::Microseconds:
    case packet::TagFormat::Microseconds_CRC:
        return 1000;
    case packet::TagFormat::TenNanoseconds:
        return 10;
    default:
        return std::nullopt;
    }
}

} // namespace

void CheckFormat(const packet::TagFormat& format)
{
    if (format.type == packet::TimeStamp) {
        RequireWithin("time stamp tag format", format.format, std::int32_t{packet::TagFormat::Microseconds},
                      std::int32_t{packet::TagFormat::TenNanoseconds});
    } else {
        RequireWithin("sequence number tag format", format.format, std::int32_t{packet::TagFormat::SequenceNumber_0},
                      std::int32_t{packet::TagFormat::SequenceNumber_0_CRC});
    }
}

void CheckMetrics(const packet::TagMetrics& metrics)
{
    RequireWithin("tag length", metrics.length, std::uint32_t{1}, kMaxTagLength);
    RequireAtLeast("tag alignment", metrics.alignment, std::uint32_t{1});
}

void CheckPosition(std::int32_t position) { RequireAtLeast("tag position", position, 0); }

std::optional<long long> TimeStampUnitNs(const TimeStampTagSettings& settings)
{
    const std::uint32_t length = settings.metrics.length;
    if (settings.format.type != packet::TimeStamp || length == 0 || length > kMaxTagLength) {
        return std::nullopt;
    }
    return UnitNs(settings.format.format);
}

std::optional<long long> TimeStampFrom(long long unitNs, std::uint64_t units)
{
    // A multiplication that owns up to overflowing, not a division per packet.
    long long ns = 0;
    if (units > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ||
        __builtin_mul_overflow(static_cast<long long>(units), unitNs, &ns)) {
        return std::nullopt;
    }
    return ns;
}

std::optional<long long> ReadTimeStamp(const TimeStampTagSettings& settings, const std::vector<std::uint8_t>& frame)
{
    return ReadTimeStampWith(settings, [&frame](long long position, std::uint32_t length) {
        return traffic::ReadFromEnd(frame, position, length);
    });
}

} // namespace sim::rx
