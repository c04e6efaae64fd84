#pragma once

// Where a tagged analyser (out-of-sequence, latency) looks for its tag in the
// packets it takes, as "<Family>.SetTag*" set it: the format (tag type and
// code), the metrics (bytes the tag takes, alignment) and the position in
// bytes from the end of the frame. The defaults are those of a transmit tag of
// the same type sent alone at its automatic position, so that an analyser left
// at its defaults reads such a tag.

#include <cstdint>
#include <optional>
#include <vector>

#include "communication/FrameTagRecords.h"
#include "sim/traffic/ArrivalFeed.h"

namespace sim {

class TagSettings {
public:
    explicit TagSettings(packet::TagType type);

    packet::TagType type() const { return type_; }
    const packet::TagFormat& format() const { return format_; }
    const packet::TagMetrics& metrics() const { return metrics_; }
    std::int32_t position() const { return position_; }

    // Each throws Korbalux::Communication::InvalidConfig naming the setting,
    // the refused value and the rule (sim/Refusal.h), and changes nothing: a format of the other tag type or an unknown
    // code, a length of 0 or above 8 bytes or an alignment of 0, a position
    // smaller than the tag's length or above 65535.
    void setFormat(const packet::TagFormat& format);
    void setMetrics(const packet::TagMetrics& metrics);
    void setPosition(std::int32_t position);
    void defaultFormat();
    void defaultMetrics();
    void defaultPosition();

    // The tag's value in `bytes` (big-endian, metrics().length bytes); none when
    // the tag does not lie within the packet.
    std::optional<std::uint64_t> read(const std::vector<std::uint8_t>& bytes) const;
    // The same of a packet handed to a receiver (inline: read per packet).
    std::optional<std::uint64_t> read(const Arrival& arrival) const
    {
        return arrival.readFromEnd(position_, metrics_.length);
    }

private:
    packet::TagType type_;
    packet::TagFormat format_;
    packet::TagMetrics metrics_;
    std::int32_t position_ = 0;
};

} // namespace sim
