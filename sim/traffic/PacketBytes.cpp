/*
 * Builds the bytes of one stream packet from its index and departure time, and works out which
 * reads of a packet can be answered without building it. WritePacketBytes layers its writes in a
 * fixed order: template bytes brought to size, field value, tags, automatic lengths and checksums,
 * then the run's own finish step, so a later layer wins where two overlap. TagsAsWritten supplies
 * the tag spans to the writer and to ReadWithoutWriting alike, which keeps a predicted tag value
 * equal to what ReadFromEnd finds in the written bytes. The functions keep no state of their own
 * between calls.
 */
#include "sim/traffic/PacketBytes.h"

#include <limits>
#include <optional>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/FrameSizes.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

namespace {

long long FieldValue(const PlannedField& field, std::uint64_t seed, long long use)
{
    // Both ends count, hence the + 1; widening first keeps the difference of two far-apart bounds
    // from overflowing.
    const Wide span = Wide(field.maximum) - field.minimum + 1;
    if (field.kind == FieldModifierObject::Kind::Random) {
        return Clamp(Wide(field.minimum) + Below(Hash(seed, field.key, kFieldSalt, use), span));
    }
    // The remainder keeps the sign of a negative step, so it is lifted back into [0, span). With
    // minimum 10, maximum 13, start 10 and step -1, use 1 gives -1, then 3, so the value wraps to
    // 13.
    Wide position = (Wide(field.start) - field.minimum + Wide(use) * field.step) % span;
    if (position < 0) {
        position += span;
    }
    return Clamp(Wide(field.minimum) + position);
}

// Writes the low `length` bytes of `value`, last byte first; higher bits are dropped, so 0x12345
// in two bytes becomes 23 45.
void WriteBigEndian(std::vector<std::uint8_t>& bytes, long long offset, long long length, std::uint64_t value)
{
    if (offset >= 0 && length >= 0 && offset + length <= static_cast<long long>(bytes.size())) {
        // Wholly inside, as nearly always: no byte needs its own check.
        std::uint8_t* at = bytes.data() + offset;
        for (long long i = length - 1; i >= 0; --i, value >>= 8) {
            at[i] = static_cast<std::uint8_t>(value & 0xff);
        }
        return;
    }
    // Partly outside the packet: bytes that miss it are skipped, yet `value` still shifts for
    // them, so the rest keep their places. Four bytes of 0x01020304 at offset -1 leave 02 03 04 at
    // the start.
    for (long long i = length - 1; i >= 0; --i, value >>= 8) {
        if (offset + i >= 0 && offset + i < static_cast<long long>(bytes.size())) {
            bytes[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value & 0xff);
        }
    }
}

// Does no bounds check: the caller makes sure that offset + length lies within `bytes`.
std::uint32_t ReadBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

// Adds 16-bit words paired from `from`, an odd last byte counting as the high half of a word
// padded with zero. Carries stay in the upper bits until Fold, so sums can be chained through
// `sum`.
std::uint32_t Sum16(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to, std::uint32_t sum = 0)
{
    for (std::size_t i = from; i < to; i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i]) << 8;
        if (i + 1 < to) {
            sum += bytes[i + 1];
        }
    }
    return sum;
}

std::uint16_t Fold(std::uint32_t sum)
{
    // One pass may carry again: 0x2fffe folds to 0x10000, then to 1, whose complement is 0xfffe.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

// Recomputes the IPv4/IPv6 and UDP/TCP fields the frame asks for, where the
// frame holds such headers whole; anything else is left as it is.
void ApplyAutomaticFields(const PlannedFrame& frame, std::vector<std::uint8_t>& bytes)
{
    std::size_t l3 = 12;
    if (bytes.size() < l3 + 2) {
        return; // too short to hold a type: nothing to recompute
    }
    std::uint32_t type = ReadBigEndian(bytes, l3, 2);
    // Steps over stacked VLAN tags, four bytes each, as long as the type behind the tag is still
    // inside the frame. Until the loop ends, l3 points at the type, not at the header.
    while ((type == 0x8100 || type == 0x88a8) && l3 + 6 <= bytes.size()) {
        l3 += 4;
        type = ReadBigEndian(bytes, l3, 2);
    }
    l3 += 2;
    std::size_t l4 = 0;
    std::uint32_t protocol = 0;
    std::uint32_t pseudo = 0;
    if (type == 0x0800 && l3 + 20 <= bytes.size()) {
        // The low four bits count 32-bit words: 5 means 20 bytes, the least a header can have.
        const std::size_t headerLength = (bytes[l3] & 0x0f) * 4u;
        if (headerLength < 20 || l3 + headerLength > bytes.size()) {
            return;
        }
        // The length goes in before the checksum, which covers it.
        if (frame.l3AutoLength) {
            WriteBigEndian(bytes, static_cast<long long>(l3 + 2), 2, bytes.size() - l3);
        }
        if (frame.l3AutoChecksum) {
            // The checksum field is itself summed, so it must be zero while the sum is taken.
            WriteBigEndian(bytes, static_cast<long long>(l3 + 10), 2, 0);
            WriteBigEndian(bytes, static_cast<long long>(l3 + 10), 2, Fold(Sum16(bytes, l3, l3 + headerLength)));
        }
        l4 = l3 + headerLength;
        protocol = bytes[l3 + 9];
        pseudo = Sum16(bytes, l3 + 12, l3 + 20);
    } else if (type == 0x86dd && l3 + 40 <= bytes.size()) {
        if (frame.l3AutoLength) {
            // IPv6 counts only what follows its fixed 40-byte header, whereas the IPv4 length
            // includes the header.
            WriteBigEndian(bytes, static_cast<long long>(l3 + 4), 2, bytes.size() - l3 - 40);
        }
        l4 = l3 + 40;
        // Only the first next-header value is looked at, so a packet with extension headers gets
        // no UDP or TCP fields below.
        protocol = bytes[l3 + 6];
        pseudo = Sum16(bytes, l3 + 8, l3 + 40);
    } else {
        return;
    }
    const std::size_t segment = bytes.size() - l4;
    // Offset of the checksum within the UDP (17) or TCP (6) header; 0 stands for any other
    // protocol.
    const std::size_t checksumAt = protocol == 17 ? 6 : protocol == 6 ? 16 : 0;
    if (checksumAt == 0 || l4 + checksumAt + 2 > bytes.size()) {
        return;
    }
    if (protocol == 17 && frame.l4AutoLength) {
        WriteBigEndian(bytes, static_cast<long long>(l4 + 4), 2, segment);
    }
    if (frame.l4AutoChecksum) {
        WriteBigEndian(bytes, static_cast<long long>(l4 + checksumAt), 2, 0);
        // The pseudo header adds the addresses, the protocol and the segment length, the last
        // split into 16-bit halves so that it sums as words.
        std::uint32_t sum = pseudo + protocol + static_cast<std::uint32_t>(segment & 0xffff) +
                            static_cast<std::uint32_t>(segment >> 16);
        std::uint16_t checksum = Fold(Sum16(bytes, l4, bytes.size(), sum));
        if (protocol == 17 && checksum == 0) {
            checksum = 0xffff; // 0 means "no checksum" in UDP
        }
        WriteBigEndian(bytes, static_cast<long long>(l4 + checksumAt), 2, checksum);
    }
}

std::int32_t TagLength(int type) { return type == 0 ? kTimeStampTagLength : kSequenceTagLength; }

// Positions of the enabled tags; disabled ones are left out.
std::array<std::optional<std::int32_t>, kTagTypes> EnabledTagPositions(const std::array<TagState, kTagTypes>& tags)
{
    std::array<std::optional<std::int32_t>, kTagTypes> positions{};
    std::int32_t explicitEnd = std::numeric_limits<std::int32_t>::max(); // the explicit tag nearest the end
    std::int32_t explicitStart = 0;
    for (int type = 0; type < kTagTypes; ++type) {
        if (tags[type].enabled && tags[type].position) {
            positions[type] = tags[type].position;
            // Positions count back from the frame's end to a tag's first byte, so subtracting the
            // length gives the bytes free behind the tag.
            const std::int32_t end = *tags[type].position - TagLength(type);
            if (end < explicitEnd) {
                explicitEnd = end;
                explicitStart = *tags[type].position;
            }
        }
    }
    std::int32_t used = 0;
    bool behind = true;
    for (int type = 0; type < kTagTypes; ++type) { // the time stamp first: it ends the frame
        if (!tags[type].enabled || tags[type].position) {
            continue;
        }
        const std::int32_t length = TagLength(type);
        // An automatic tag that no longer fits behind the explicit one moves in front of it, and
        // the following ones stay there. With a sequence number set at 10, six bytes are free
        // behind it, so the 8-byte time stamp goes to 10 + 8 = 18; set at 12, it leaves eight and
        // the time stamp stays at 8.
        if (behind && used + length > explicitEnd) {
            behind = false;
            used = explicitStart;
        }
        used += length;
        positions[type] = used;
    }
    return positions;
}

} // namespace

} // namespace sim::traffic

namespace sim {

std::array<std::int32_t, kTagTypes> TagPositions(const std::array<TagState, kTagTypes>& tags)
{
    std::array<std::int32_t, kTagTypes> positions{};
    for (int type = 0; type < kTagTypes; ++type) {
        if (tags[type].position) {
            positions[type] = *tags[type].position;
            continue;
        }
        // Only the tag asked about is switched on in the copy; the others count as they are set.
        // Enabled and without explicit position, it is sure to get one, so the dereference holds.
        std::array<TagState, kTagTypes> asked = tags;
        asked[type].enabled = true;
        positions[type] = *traffic::EnabledTagPositions(asked)[type];
    }
    return positions;
}

} // namespace sim

namespace sim::traffic {

std::vector<std::uint8_t> PacketBytes(const StreamRun& run, long long index, long long departure)
{
    std::vector<std::uint8_t> bytes;
    WritePacketBytes(run, index, departure, bytes);
    return bytes;
}

void WritePacketBytes(const StreamRun& run, long long index, long long departure, std::vector<std::uint8_t>& bytes)
{
    // The templates take turns: with three, packet 7 is use 2 of template 1. The run needs at
    // least one template, or the division is by zero.
    const std::size_t frames = run.frames.size();
    const PlannedFrame& frame = *run.frames[static_cast<std::size_t>(index % static_cast<long long>(frames))];
    const long long use = index / static_cast<long long>(frames);

    bytes.assign(frame.bytes.begin(), frame.bytes.end());
    bytes.resize(static_cast<std::size_t>(SizeOf(frame, use)), 0);
    if (frame.field) {
        WriteBigEndian(bytes, frame.field->offset, frame.field->length,
                       static_cast<std::uint64_t>(FieldValue(*frame.field, run.seed, use)));
    }
    // Spans follow from the final size, so the resize has to come first.
    const WrittenTags tags = TagsAsWritten(run, frame, static_cast<long long>(bytes.size()));
    for (int type = 0; type < kTagTypes; ++type) {
        if (const auto& span = tags.spans[type]) {
            WriteBigEndian(bytes, span->first, span->second - span->first, TagValue(type, index, departure));
        }
    }
    ApplyAutomaticFields(frame, bytes);
    if (run.finish) {
        run.finish(index, bytes);
    }
}

std::optional<std::uint64_t> ReadFromEnd(const std::vector<std::uint8_t>& bytes, long long position,
                                         std::uint32_t length)
{
    const auto size = static_cast<long long>(bytes.size());
    if (!ReadsInside(size, position, length)) {
        return std::nullopt;
    }
    const long long start = size - position;
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        value = (value << 8) | bytes[static_cast<std::size_t>(start + i)];
    }
    return value;
}

WrittenTags TagsAsWritten(const StreamRun& run, const PlannedFrame& frame, long long size)
{
    WrittenTags written;
    // Any automatic flag clears `final`, even if the frame turns out to hold no header to fill in.
    written.final =
        !run.finish && !frame.l3AutoChecksum && !frame.l3AutoLength && !frame.l4AutoChecksum && !frame.l4AutoLength;
    const auto positions = EnabledTagPositions(frame.tags);
    for (int type = 0; type < kTagTypes; ++type) {
        if (positions[type]) {
            // May be negative for a frame shorter than the position; WriteBigEndian then drops the
            // bytes outside.
            const long long start = size - *positions[type];
            written.spans[type] = std::pair(start, start + TagLength(type));
        }
    }
    return written;
}

std::optional<TagRead> ReadWithoutWriting(const WrittenTags& tags, long long size, long long position,
                                          std::uint32_t length)
{
    // Size alone settles this, so it is answered even when the tags are not final.
    if (!ReadsInside(size, position, length)) {
        return TagRead{.outside = true};
    }
    if (!tags.final) {
        return std::nullopt;
    }
    const long long start = size - position;
    const long long end = start + length;
    std::optional<TagRead> read;
    for (int type = 0; type < kTagTypes; ++type) {
        if (!tags.spans[type]) {
            continue;
        }
        const auto [tagStart, tagEnd] = *tags.spans[type];
        // For a time stamp at bytes 56 to 64, reading 4 bytes from 56 shifts by 8 * (64 - 60) = 32
        // and keeps 32 bits. Length 8 has its own mask because shifting a 64-bit value by 64 is
        // undefined.
        if (tagStart <= start && end <= tagEnd && !read) {
            const std::uint64_t mask = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
            // The loop goes on after a match, since a later tag overlapping the same bytes must
            // still cancel it.
            read = TagRead{.type = type, .shift = static_cast<int>(8 * (tagEnd - end)), .mask = mask};
        } else if (tagStart < end && start < tagEnd) {
            return std::nullopt; // two tags meet in the bytes read: the later one wins some
        }
    }
    return read;
}

} // namespace sim::traffic
