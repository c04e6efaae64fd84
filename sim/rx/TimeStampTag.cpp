/*
 * Checks a latency analyser's tag settings one by one and reads the transmit time from a frame's
 * bytes. The checks store nothing; they throw or return, and keeping the value is the caller's
 * part.
 */
#include "sim/rx/TimeStampTag.h"

#include "sim/Refusal.h"
#include "sim/traffic/PacketBytes.h"

namespace sim::rx {

void CheckFormat(const packet::TagFormat& format)
{
    // A sequence-number format is accepted too, but ReadTimeStamp then returns none before it
    // looks at the frame.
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
    // The number read is scaled by the format's unit: 5 in microseconds gives 5000 ns.
    return ReadTimeStampWith(settings, [&frame](long long position, std::uint32_t length) {
        return traffic::ReadFromEnd(frame, position, length);
    });
}

} // namespace sim::rx
