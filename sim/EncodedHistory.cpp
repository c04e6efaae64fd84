/*
 * Builds a history record as one contiguous byte string: head room, encoded interval samples, room
 * for a list head, then cumulative samples. Samples are written in place through grow, so the
 * record is never assembled from separate nodes. It leaves in one of two ways: takeReply fits the
 * heads into the reserved room and gives the buffer away, while Pack copies the body out and
 * deserializes it, leaving the record intact. The size functions must agree byte for byte with the
 * writers, since their results become length prefixes.
 */
#include "sim/EncodedHistory.h"

#include <cstring>

#include "rpc/Serialization.h"

namespace sim {

namespace Canonical = Korbalux::RPC::Canonical;

namespace {

// A list of samples' head: its tag, its length and its type, for `bytes` of
// elements.
std::uint8_t* WriteListHead(std::uint8_t* p, std::size_t bytes)
{
    *p++ = Canonical::kListTag;
    p = Canonical::WriteVarint(p, 2 + bytes);
    *p++ = Canonical::kTypeTag;
    *p++ = static_cast<std::uint8_t>(Canonical::Kind::List);
    return p;
}

// Whole size of such a list: 10 bytes of elements give tag 1, length 1 (the value 12), type 2 and
// the 10, so 14.
std::size_t ListElementBytes(std::size_t bytes) { return 1 + Canonical::VarintBytes(2 + bytes) + 2 + bytes; }

} // namespace

EncodedHistory::EncodedHistory() : bytes_(kHeadRoom, '\0') {}

// The pointer holds only until the buffer next grows or is reserved, so a sample must be written
// before then.
std::uint8_t* EncodedHistory::grow(std::size_t bytes)
{
    const std::size_t at = bytes_.size();
    bytes_.resize(at + bytes);
    lastSampleBytes_ = bytes;
    return reinterpret_cast<std::uint8_t*>(bytes_.data() + at);
}

// Allows a quarter more than the last sample's size: 8 samples after one of 100 bytes reserve
// 1000, plus the list head room.
void EncodedHistory::expect(std::size_t samples)
{
    // Reserved pages are faulted in only as the samples reach them.
    bytes_.reserve(bytes_.size() + kListHeadRoom + samples * (lastSampleBytes_ + lastSampleBytes_ / 4));
}

std::size_t EncodedHistory::intervalBytes() const
{
    // A cumulativeBegin_ of 0 means that list was not started; the head room keeps a real start
    // above 0.
    return (cumulativeBegin_ == 0 ? bytes_.size() : cumulativeBegin_ - kListHeadRoom) - kHeadRoom;
}

std::size_t EncodedHistory::cumulativeBytes() const
{
    return cumulativeBegin_ == 0 ? 0 : bytes_.size() - cumulativeBegin_;
}

std::size_t EncodedHistory::bodyBytes() const
{
    return 2 + Canonical::ElementBytes(refreshTimestampNs_) + ListElementBytes(intervalBytes()) +
           ListElementBytes(cumulativeBytes());
}

std::uint8_t* EncodedHistory::writeBody(std::uint8_t* p) const
{
    *p++ = Canonical::kTypeTag;
    *p++ = static_cast<std::uint8_t>(Canonical::Kind::List);
    p = Canonical::WriteElement(p, refreshTimestampNs_);
    p = WriteListHead(p, intervalBytes());
    std::memcpy(p, bytes_.data() + kHeadRoom, intervalBytes());
    p += intervalBytes();
    p = WriteListHead(p, cumulativeBytes());
    if (cumulativeBytes() != 0) {
        std::memcpy(p, bytes_.data() + cumulativeBegin_, cumulativeBytes());
    }
    return p + cumulativeBytes();
}

std::string EncodedHistory::takeReply(Korbalux::RPC::ResultCode code, bool batched)
{
    // An empty cumulative list still needs its head, so its room is added here.
    if (cumulativeBegin_ == 0) {
        bytes_.append(kListHeadRoom, '\0');
        cumulativeBegin_ = bytes_.size();
    }
    const std::size_t interval = intervalBytes();
    const std::size_t cumulative = cumulativeBytes();
    auto* base = reinterpret_cast<std::uint8_t*>(bytes_.data());

    // The cumulative list's head right before its samples; the interval
    // samples move up to meet it, within pages already written.
    std::uint8_t head[kListHeadRoom];
    const auto headBytes = static_cast<std::size_t>(WriteListHead(head, cumulative) - head);
    std::memcpy(base + cumulativeBegin_ - headBytes, head, headBytes);
    const std::size_t gap = kListHeadRoom - headBytes;
    // The ranges may overlap, hence memmove.
    std::memmove(base + kHeadRoom + gap, base + kHeadRoom, interval);

    // Everything before the interval samples, then the room left over goes.
    const std::size_t body = bodyBytes();
    std::uint8_t front[kHeadRoom];
    std::uint8_t* p = front;
    *p++ = Canonical::kTypeTag;
    *p++ = static_cast<std::uint8_t>(Canonical::Kind::List);
    p = Canonical::WriteElement(p, static_cast<int>(code));
    if (batched) {
        // The batched form wraps the record in a one-element list, whose content is the record's
        // own tag, length and body.
        p = WriteListHead(p, 1 + Canonical::VarintBytes(body) + body);
    }
    *p++ = Canonical::kListTag;
    p = Canonical::WriteVarint(p, body);
    *p++ = Canonical::kTypeTag;
    *p++ = static_cast<std::uint8_t>(Canonical::Kind::List);
    p = Canonical::WriteElement(p, refreshTimestampNs_);
    p = WriteListHead(p, interval);
    const auto frontBytes = static_cast<std::size_t>(p - front);
    const std::size_t begin = kHeadRoom + gap - frontBytes;
    std::memcpy(base + begin, front, frontBytes);
    bytes_.erase(0, begin);

    // The erase made cumulativeBegin_ stale, so the whole object is reset.
    std::string reply = std::move(bytes_);
    *this = EncodedHistory();
    return reply;
}

Korbalux::RPC::RecursiveAttribute Pack(const EncodedHistory& record)
{
    // The record's body is the message of its node, as a reply carries it.
    std::string body(record.bodyBytes(), '\0');
    record.writeBody(reinterpret_cast<std::uint8_t*>(body.data()));
    return Korbalux::RPC::Deserialize(body);
}

} // namespace sim
