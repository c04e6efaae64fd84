#include "sim/traffic/ArrivalFeed.h"

#include <algorithm>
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
        bytes = other.write();
        written = true;
        source = nullptr;
    }
    return *this;
}

const std::vector<std::uint8_t>& Arrival::bytes() const { return *writing_.write(); }

std::shared_ptr<const std::vector<std::uint8_t>> Arrival::sharedBytes() const { return writing_.write(); }

std::optional<std::uint64_t> Arrival::readFromEnd(long long position, std::uint32_t length) const
{
    if (!writing_.written && planned) {
        const PlannedFrame* const template_ = planned.get();
        auto known = std::find_if(writing_.reads.begin(), writing_.reads.end(), [&](const Writing::Read& read) {
            return read.source == writing_.source && read.planned == template_ && read.size == size &&
                   read.position == position && read.length == length;
        });
        if (known == writing_.reads.end()) {
            known = writing_.reads.begin() + static_cast<std::ptrdiff_t>(writing_.nextRead);
            writing_.nextRead = (writing_.nextRead + 1) % writing_.reads.size();
            const traffic::WrittenTags tags = traffic::TagsAsWritten(*writing_.source, *template_, size);
            *known =
                Writing::Read{writing_.source, template_, size,
                              position,        length,    traffic::ReadWithoutWriting(tags, size, position, length)};
        }
        if (known->read) {
            return known->read->of(writing_.packet, writing_.departureNs);
        }
    }
    return traffic::ReadFromEnd(bytes(), position, length);
}

} // namespace sim
