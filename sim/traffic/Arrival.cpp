/*
 * Produces a packet's bytes when they are first asked for, and supports reading tags near its end.
 * write() fills the shared buffer, bytes() and sharedBytes() both go through it, and learn()
 * remembers how a tag is read so that readFromEnd can answer without writing.
 */
#include "sim/traffic/ArrivalFeed.h"

#include "sim/traffic/PacketBytes.h"

namespace sim {

const std::shared_ptr<std::vector<std::uint8_t>>& Arrival::Writing::write() const
{
    if (!written) {
        // Bytes a subscriber kept stay as they are.
        if (!bytes || bytes.use_count() > 1) {
            bytes = std::make_shared<std::vector<std::uint8_t>>();
        }
        if (source != nullptr) {
            traffic::WritePacketBytes(*source, packet, departureNs, *bytes);
        } else {
            bytes->clear(); // an arrival no feed handed out
        }
        written = true;
    }
    return bytes;
}

Arrival::Writing& Arrival::Writing::operator=(const Writing& other)
{
    if (this != &other) {
        // Both arrivals now share one buffer, so the other's next write() finds a count above one
        // and takes new storage instead of changing this copy. Clearing source frees the copy from
        // the run.
        bytes = other.write();
        written = true;
        source = nullptr;
    }
    return *this;
}

const std::vector<std::uint8_t>& Arrival::bytes() const { return *writing_.write(); }

std::shared_ptr<const std::vector<std::uint8_t>> Arrival::sharedBytes() const { return writing_.write(); }

const Arrival::Writing::Read& Arrival::Writing::learn(const PlannedFrame* frame, long long size, long long position,
                                                      std::uint32_t length) const
{
    // The index wraps from 3 to 0, so a fifth distinct read replaces the first.
    Read& read = reads[nextRead];
    nextRead = (nextRead + 1) % reads.size();
    const traffic::WrittenTags tags = traffic::TagsAsWritten(*source, *frame, size);
    read = Read{source, frame, size, position, length, traffic::ReadWithoutWriting(tags, size, position, length)};
    return read;
}

bool Arrival::readWritten(long long position, std::uint32_t length, std::uint64_t& value) const
{
    const std::optional<std::uint64_t> read = traffic::ReadFromEnd(bytes(), position, length);
    value = read.value_or(0);
    return read.has_value();
}

} // namespace sim
