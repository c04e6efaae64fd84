#pragma once

// Frames for the receive engine's tests: Ethernet II, IPv4 and UDP headers with
// the addresses and port a test filters on, padded with zeros.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::testing {

using Mac = std::array<std::uint8_t, 6>;
using IPv4 = std::array<std::uint8_t, 4>;

inline std::vector<unsigned char> UdpFrame(const Mac& destination, const IPv4& to, std::uint16_t port,
                                           std::size_t size = 64)
{
    std::vector<unsigned char> bytes(size, 0);
    std::copy(destination.begin(), destination.end(), bytes.begin());
    const Mac source{0x00, 0x00, 0x5e, 0x00, 0x53, 0xaa};
    std::copy(source.begin(), source.end(), bytes.begin() + 6);
    bytes[12] = 0x08;
    bytes[14] = 0x45;
    bytes[16] = 0;
    bytes[17] = static_cast<unsigned char>(size - 14);
    bytes[22] = 64;
    bytes[23] = 17;
    const IPv4 from{192, 0, 2, 1};
    std::copy(from.begin(), from.end(), bytes.begin() + 26);
    std::copy(to.begin(), to.end(), bytes.begin() + 30);
    bytes[34] = 0x10; // source port 4096
    bytes[36] = static_cast<unsigned char>(port >> 8);
    bytes[37] = static_cast<unsigned char>(port & 0xff);
    bytes[39] = static_cast<unsigned char>(size - 34);
    return bytes;
}

} // namespace sim::testing
