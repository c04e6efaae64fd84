#pragma once

// Packet bytes: what use `use` of a frame template carries as it leaves, its
// size, field modifier value, tags (time stamp, sequence number) and automatic
// IPv4/IPv6/UDP/TCP lengths and checksums applied.

#include <array>
#include <cstdint>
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

} // namespace sim::traffic
