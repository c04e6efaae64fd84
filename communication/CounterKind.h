#pragma once

// Whether a counter counts or measures, as each family's counter-id table says
// of every id it names (CounterIds.h and the family tables beside their
// commands): KindOf(id), found by argument-dependent lookup in the id's own
// namespace.
//
// A Count (frames, bytes, segments, messages, sessions, events) can never be
// below zero: a record holding a negative one cannot be true. A Value is
// anything else a server reports (a time stamp, a duration, a latency, a size,
// a sequence number, a state, a flag, a difference) and may take any sign a
// server sends. An id a family's table does not name is a Value: what a newer
// server means by it is unknown.

#include <cstdint>

namespace Korbalux::Communication {

enum class CounterKind : std::uint8_t { Count, Value };

} // namespace Korbalux::Communication
