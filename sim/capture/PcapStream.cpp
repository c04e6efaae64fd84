#include "sim/capture/PcapStream.h"

#include <algorithm>

namespace sim::capture {

namespace {

constexpr std::uint32_t kMicrosecondMagic = 0xA1B2C3D4;
constexpr std::uint32_t kLinkTypeEthernet = 1;
constexpr long long kNanosecondsPerSecond = 1000000000;
// A buffer that held a long backlog gives its memory back once it is mostly
// unused; a small one keeps it for the next records.
constexpr std::size_t kShrinkAboveBytes = 1 << 20;

} // namespace

void PcapStream::restart(std::uint32_t snapshotLengthBytes)
{
    snapshotLengthBytes_ = snapshotLengthBytes;
    buffer_.clear();
    buffer_.shrink_to_fit();
    unused_ = 0;
    bufferOffset_ = 0;
    put32(kMicrosecondMagic);
    put32(2 | (4u << 16)); // version 2.4: two 16-bit fields, little-endian
    put32(0);              // time-zone correction
    put32(0);              // time-stamp accuracy
    put32(snapshotLengthBytes_);
    put32(kLinkTypeEthernet);
}

void PcapStream::append(long long timeNs, const std::vector<std::uint8_t>& frame)
{
    const auto length = static_cast<std::uint32_t>(frame.size());
    const std::uint32_t captured = std::min(length, snapshotLengthBytes_);
    put32(static_cast<std::uint32_t>(timeNs / kNanosecondsPerSecond));
    put32(static_cast<std::uint32_t>(timeNs % kNanosecondsPerSecond / 1000));
    put32(captured);
    put32(length);
    buffer_.append(reinterpret_cast<const char*>(frame.data()), captured);
}

void PcapStream::dropBefore(long long offset)
{
    if (offset <= keptFromOffset()) {
        return;
    }
    unused_ = static_cast<std::size_t>(std::min(offset, endOffset()) - bufferOffset_);
    if (unused_ < buffer_.size() / 2) {
        return;
    }
    buffer_.erase(0, unused_);
    bufferOffset_ += static_cast<long long>(unused_);
    unused_ = 0;
    if (buffer_.capacity() > kShrinkAboveBytes && buffer_.capacity() / 4 > buffer_.size()) {
        buffer_.shrink_to_fit();
    }
}

void PcapStream::put32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        buffer_.push_back(static_cast<char>(value >> (8 * i)));
    }
}

} // namespace sim::capture
