#include "sim/rx/TimeStampTag.h"

#include <limits>

#include "sim/Refusal.h"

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

std::optional<long long> ReadTimeStamp(const TimeStampTagSettings& settings, const std::vector<std::uint8_t>& frame)
{
    const std::optional<long long> unitNs = UnitNs(settings.format.format);
    const std::uint32_t length = settings.metrics.length;
    if (settings.format.type != packet::TimeStamp || !unitNs || length == 0 || length > kMaxTagLength ||
        settings.position < static_cast<std::int64_t>(length) ||
        static_cast<std::size_t>(settings.position) > frame.size()) {
        return std::nullopt;
    }
    const std::size_t start = frame.size() - static_cast<std::size_t>(settings.position);
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < length; ++i) {
        units = (units << 8) | frame[start + i];
    }
    if (units > static_cast<std::uint64_t>(std::numeric_limits<long long>::max() / *unitNs)) {
        return std::nullopt;
    }
    return static_cast<long long>(units) * *unitNs;
}

} // namespace sim::rx
