/*
 * Walks the stream as a small state machine whose state outlives each feed() call, so a piece may
 * end anywhere, even inside a header. feed() either gathers header bytes or counts down record
 * data; a completed header sets how much data follows. Every completed unit appends its end offset
 * to ends_, whose ascending order wholeBytesWithin() and forget() rely on.
 */
#include "api/capture/PcapRecordBoundary.h"

#include <algorithm>
#include <iterator>

namespace API::Detail {

namespace {

constexpr std::size_t FileHeaderBytes = 24;
constexpr std::size_t RecordHeaderBytes = 16;
constexpr std::size_t CapturedLengthOffset = 8;

std::uint32_t Read32(const unsigned char* bytes, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        value |= static_cast<std::uint32_t>(bytes[i]) << shift;
    }
    return value;
}

} // namespace

void PcapRecordBoundary::feed(const char* data, std::size_t sizeBytes)
{
    while (sizeBytes > 0) {
        std::size_t taken = 0;
        if (dataLeftBytes_ > 0) {
            taken = static_cast<std::size_t>(std::min<std::uint64_t>(dataLeftBytes_, sizeBytes));
            dataLeftBytes_ -= taken;
            seenBytes_ += static_cast<long long>(taken);
            if (dataLeftBytes_ == 0) {
                recordEnd();
            }
        } else {
            const std::size_t wanted = fileHeaderSeen_ ? RecordHeaderBytes : FileHeaderBytes;
            taken = std::min(wanted - headerBytes_, sizeBytes);
            std::copy(data, data + taken, header_ + headerBytes_);
            headerBytes_ += taken;
            seenBytes_ += static_cast<long long>(taken);
            if (headerBytes_ == wanted) {
                headerComplete();
            }
        }
        data += taken;
        sizeBytes -= taken;
    }
}

void PcapRecordBoundary::headerComplete()
{
    headerBytes_ = 0;
    if (!fileHeaderSeen_) {
        fileHeaderSeen_ = true;
        // Written little-endian, the magic's first byte is its lowest: 0xD4 or 0x4D.
        bigEndian_ = header_[0] == 0xA1;
        recordEnd();
        return;
    }
    dataLeftBytes_ = Read32(header_ + CapturedLengthOffset, bigEndian_);
    // A record without data ends with its header; feed() would never count it down to zero and so
    // never mark its end.
    if (dataLeftBytes_ == 0) {
        recordEnd();
    }
}

void PcapRecordBoundary::recordEnd()
{
    wholeBytes_ = seenBytes_;
    ends_.push_back(seenBytes_);
}

long long PcapRecordBoundary::wholeBytesWithin(long long limitBytes) const
{
    // With ends 24, 140 and 300, a limit of 200 finds 300 and steps back to 140; a limit of
    // exactly 140 also gives 140.
    const auto after = std::upper_bound(ends_.begin(), ends_.end(), limitBytes);
    return after == ends_.begin() ? forgottenEnd_ : *std::prev(after);
}

void PcapRecordBoundary::forget(long long bytes)
{
    while (!ends_.empty() && ends_.front() <= bytes) {
        // Kept so that a question about `bytes` itself still has its answer once ends_ is empty.
        forgottenEnd_ = ends_.front();
        ends_.pop_front();
    }
}

} // namespace API::Detail
