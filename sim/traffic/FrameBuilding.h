#pragma once

// The layers the simulator's own frames are made of (ARP, neighbour
// discovery, echo, IGMP and MLD, DHCP, PPPoE and PPP, RTCP): Ethernet with a
// port's VLAN tags, IPv4 and IPv6 headers, UDP, and the Internet checksum
// over them, so that what captures and packet dumps record is a well-formed
// frame any packet analyser decodes. Multi-byte fields are big-endian.
//
// Threads: any.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "sim/port/PortObject.h"

namespace sim::traffic {

using FrameBytes = std::vector<std::uint8_t>;

// EtherTypes and IP protocol numbers the frames use.
inline constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;
inline constexpr std::uint16_t kEtherTypeArp = 0x0806;
inline constexpr std::uint16_t kEtherTypeIPv6 = 0x86dd;
inline constexpr std::uint16_t kEtherTypePPPoEDiscovery = 0x8863;
inline constexpr std::uint16_t kEtherTypePPPoESession = 0x8864;
inline constexpr std::uint8_t kProtocolIcmp = 1;
inline constexpr std::uint8_t kProtocolIgmp = 2;
inline constexpr std::uint8_t kProtocolUdp = 17;
inline constexpr std::uint8_t kProtocolIcmpv6 = 58;

// Appends fields to a byte string.
class ByteWriter {
public:
    ByteWriter& u8(unsigned value);
    ByteWriter& u16(unsigned value);
    ByteWriter& u32(std::uint32_t value);
    ByteWriter& bytes(const FrameBytes& value);
    ByteWriter& text(std::string_view value);
    ByteWriter& zeros(std::size_t count);
    template <std::size_t N>
    ByteWriter& bytes(const std::array<std::uint8_t, N>& value)
    {
        data_.insert(data_.end(), value.begin(), value.end());
        return *this;
    }
    ByteWriter& address(const Korbalux::MACAddress& mac) { return bytes(mac.getBytes()); }
    ByteWriter& address(const Korbalux::IPv4Address& ip) { return bytes(ip.getBytes()); }
    ByteWriter& address(const Korbalux::IPv6Address& ip) { return bytes(ip.getBytes()); }

    std::size_t size() const { return data_.size(); }
    // Overwrites the 16-bit field at byte `at`, which was written before.
    void set16(std::size_t at, unsigned value);
    FrameBytes take() { return std::move(data_); }

private:
    FrameBytes data_;
};

// The Internet checksum (RFC 1071) of `bytes`, `sum` being what a pseudo
// header adds.
std::uint16_t InternetChecksum(const FrameBytes& bytes, std::uint32_t sum = 0);

inline const Korbalux::MACAddress kBroadcastMac = Korbalux::MACAddress::FromString("ff:ff:ff:ff:ff:ff");

// The group MAC a multicast IP destination maps to (01:00:5e + 23 bits,
// 33:33 + 32 bits).
Korbalux::MACAddress MulticastMacOf(const Korbalux::IPv4Address& group);
Korbalux::MACAddress MulticastMacOf(const Korbalux::IPv6Address& group);
// ff02::1:ffXX:XXXX, where neighbour solicitations for `address` go.
Korbalux::IPv6Address SolicitedNodeAddress(const Korbalux::IPv6Address& address);

// An Ethernet frame: destination, source, the VLAN tags of a port's segment
// (PortObject::vlanTags, innermost first; written outermost first), type and
// payload, padded to the 60-byte minimum. No CRC.
FrameBytes EthernetFrame(const Korbalux::MACAddress& to, const Korbalux::MACAddress& from,
                         const std::vector<VlanTagState>& tags, std::uint16_t type, const FrameBytes& payload);
// What the frames of a port carry of it: its MAC and its segment's tags. A
// copy, which a frame's build function keeps when the port may change or go.
struct LinkEnd {
    Korbalux::MACAddress mac;
    std::vector<VlanTagState> tags;
};
LinkEnd LinkEndOf(const PortObject& port);

// A frame the port sends to `to`, and one `from` sends to the port: both carry
// the port's tags.
FrameBytes FrameFrom(const LinkEnd& port, const Korbalux::MACAddress& to, std::uint16_t type,
                     const FrameBytes& payload);
FrameBytes FrameTo(const LinkEnd& port, const Korbalux::MACAddress& from, std::uint16_t type,
                   const FrameBytes& payload);

struct IPv4Header {
    Korbalux::IPv4Address source;
    Korbalux::IPv4Address destination;
    std::uint8_t protocol = 0;
    std::uint8_t ttl = 64;
    std::uint8_t typeOfService = 0;
    std::uint16_t identification = 0;
    // The router alert option (RFC 2113) that IGMPv2 and IGMPv3 carry.
    bool routerAlert = false;
};
// The packet with its header checksum.
FrameBytes IPv4Packet(const IPv4Header& header, const FrameBytes& payload);

struct IPv6Header {
    Korbalux::IPv6Address source;
    Korbalux::IPv6Address destination;
    std::uint8_t nextHeader = 0;
    std::uint8_t hopLimit = 64;
    std::uint8_t trafficClass = 0;
    // A hop-by-hop options header with the router alert (RFC 2711) before
    // the payload, as MLD carries it.
    bool routerAlert = false;
};
FrameBytes IPv6Packet(const IPv6Header& header, const FrameBytes& payload);

// A UDP datagram with its checksum over the pseudo header of the addresses.
FrameBytes UdpDatagram(const Korbalux::IPv4Address& source, const Korbalux::IPv4Address& destination,
                       std::uint16_t sourcePort, std::uint16_t destinationPort, const FrameBytes& payload);
FrameBytes UdpDatagram(const Korbalux::IPv6Address& source, const Korbalux::IPv6Address& destination,
                       std::uint16_t sourcePort, std::uint16_t destinationPort, const FrameBytes& payload);

// An ICMP or IGMP message (type, code, checksum, then `body`).
FrameBytes ChecksummedMessage(std::uint8_t type, std::uint8_t code, const FrameBytes& body);
// An ICMPv6 message, its checksum over the pseudo header of the addresses.
FrameBytes Icmpv6Message(const Korbalux::IPv6Address& source, const Korbalux::IPv6Address& destination,
                         std::uint8_t type, std::uint8_t code, const FrameBytes& body);

// Sets the checksum of the UDP datagram right behind the IPv4 or IPv6 header
// (without extension headers) at byte `ipAt` of `frame`, after its fields
// changed. A frame too short for its lengths is left as it is.
void SetUdpChecksum(FrameBytes& frame, std::size_t ipAt);

} // namespace sim::traffic
