#include "sim/capture/PcapStream.h"

#include <algorithm>

namespace sim::capture {

namespace {

constexpr std::uint32_t kMicrosecondMagic = 0xA1B2C3D4;
constexpr std::uint32_t kLinkTypeEthernet = 1;
constexpr long long kNanosecondsPerSecond = 1000000000;

} // namespace

void PcapStream::restart(std::uint32_t snapshotLengthBytes)
{
    snapshotLengthBytes_ = snapshotLengthBytes;
    bytes_.clear();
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
    bytes_.append(reinterpret_cast<const char*>(frame.data()), captured);
}

void PcapStream::put32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
}

} // namespace sim::capture
