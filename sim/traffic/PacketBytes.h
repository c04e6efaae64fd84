#pragma once

// Packet bytes: what use `use` of a frame template carries as it leaves, its
// size, field modifier value, tags (time stamp, sequence number) and automatic
// IPv4/IPv6/UDP/TCP lengths and checksums applied.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/SendPlan.h"

namespace sim {

// Time-stamp and sequence-number tags: bytes they overwrite.
inline constexpr std::int32_t kTimeStampTagLength = 8;
inline constexpr std::int32_t kSequenceTagLength = 4;

// Where each tag sits, in bytes from the end of the frame: an explicit position
// as set; automatic tags at the end of the frame, the sequence number in front
// of the time stamp, behind an explicitly placed tag when they fit there and
// right in front of it otherwise. A disabled automatic tag is told where it
// would go if it were enabled.
std::array<std::int32_t, kTagTypes> TagPositions(const std::array<TagState, kTagTypes>& tags);

} // namespace sim

namespace sim::traffic {

// The bytes of stream packet `index` of `run`, leaving at `departureNs`.
std::vector<std::uint8_t> PacketBytes(const StreamRun& run, long long index, long long departureNs);
// The same, written over `bytes`, whose storage is reused when it is large enough.
void WritePacketBytes(const StreamRun& run, long long index, long long departureNs, std::vector<std::uint8_t>& bytes);

// What a tag of `type` holds for stream packet `index` leaving at
// `departureNs`: time stamps in microseconds, sequence numbers counting the
// stream's packets.
inline std::uint64_t TagValue(int type, long long index, long long departureNs)
{
    return type == 0 ? static_cast<std::uint64_t>(departureNs / 1000) : static_cast<std::uint64_t>(index);
}
// Whether the `length` bytes (1 to 8) that start `position` bytes before the
// end of a packet of `size` bytes lie wholly inside it.
inline bool ReadsInside(long long size, long long position, std::uint32_t length)
{
    const long long start = size - position;
    return length >= 1 && length <= 8 && start >= 0 && start + length <= size;
}
// The `length` bytes (1 to 8) that start `position` bytes before the end of
// `bytes`, as an unsigned big-endian number; none when they do not lie wholly
// inside.
std::optional<std::uint64_t> ReadFromEnd(const std::vector<std::uint8_t>& bytes, long long position,
                                         std::uint32_t length);
// Where WritePacketBytes puts the tags of a packet of `run` from template
// `frame`, `size` bytes long, as [start, end) from its first byte; and
// whether they stay as written (nothing is written after them: no automatic
// field, no sender's own fields). The same for every such packet.
struct WrittenTags {
    bool final = false;
    std::array<std::optional<std::pair<long long, long long>>, kTagTypes> spans{};
};
WrittenTags TagsAsWritten(const StreamRun& run, const PlannedFrame& frame, long long size);
// How a ReadFromEnd of `length` bytes at `position` reads such a packet
// without writing it: none when its bytes must tell (the bytes read lie
// outside every final tag, or two tags meet in them); otherwise outside the
// packet, or inside one tag, which gives the same bytes for every packet.
struct TagRead {
    bool outside = false;
    // The tag read, and how its value is cut to the bytes read.
    int type = 0;
    int shift = 0;
    std::uint64_t mask = 0;

    // What it reads of stream packet `index` leaving at `departureNs`.
    std::optional<std::uint64_t> of(long long index, long long departureNs) const
    {
        if (outside) {
            return std::nullopt;
        }
        // As WritePacketBytes writes the tag: big-endian over its bytes.
        return (TagValue(type, index, departureNs) >> shift) & mask;
    }
};
std::optional<TagRead> ReadWithoutWriting(const WrittenTags& tags, long long size, long long position,
                                          std::uint32_t length);

} // namespace sim::traffic
