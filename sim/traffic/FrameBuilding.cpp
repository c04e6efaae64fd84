/*
 * Builds frames as bytes from the inside out: a transport message first, then the IP packet around
 * it, then the Ethernet frame with tags and padding. ByteWriter collects the fields and take()
 * moves the bytes out. Each checksum is made the same way: its field is written as zero,
 * InternetChecksum sums the bytes, and the result is patched into place. SetUdpChecksum does this
 * again on a finished frame whose contents have changed.
 */
#include "sim/traffic/FrameBuilding.h"

#include <algorithm>

namespace sim::traffic {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using Korbalux::MACAddress;

namespace {

constexpr std::size_t kMinimumFrameBytes = 60;

// The sum a pseudo header adds to a transport checksum.
std::uint32_t PseudoHeaderSum(const FrameBytes& addresses, std::uint8_t protocol, std::size_t length)
{
    // Address pairs are 8 or 32 bytes, so stepping by two leaves no byte over, and 16 words of
    // 0xffff stay far below 32 bits. Carries are left for InternetChecksum to fold.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < addresses.size(); i += 2) {
        sum += (std::uint32_t{addresses[i]} << 8) | addresses[i + 1];
    }
    // The length goes in as two 16-bit halves, as the 32-bit length of the IPv6 pseudo header is
    // summed; for IPv4 the upper half is 0.
    return sum + protocol + static_cast<std::uint32_t>(length & 0xffff) + static_cast<std::uint32_t>(length >> 16);
}

template <typename Address>
FrameBytes AddressPair(const Address& source, const Address& destination)
{
    return ByteWriter().address(source).address(destination).take();
}

template <typename Address>
FrameBytes Udp(const Address& source, const Address& destination, std::uint16_t sourcePort,
               std::uint16_t destinationPort, const FrameBytes& payload)
{
    ByteWriter udp;
    // The length counts the 8 header bytes, so 100 bytes of payload give 108. The field has 16
    // bits, so the payload may be at most 65527 bytes.
    udp.u16(sourcePort).u16(destinationPort).u16(static_cast<unsigned>(8 + payload.size())).u16(0).bytes(payload);
    FrameBytes datagram = udp.take();
    std::uint16_t checksum =
        InternetChecksum(datagram, PseudoHeaderSum(AddressPair(source, destination), kProtocolUdp, datagram.size()));
    // 0 would say "no checksum".
    checksum = checksum == 0 ? 0xffff : checksum;
    datagram[6] = static_cast<std::uint8_t>(checksum >> 8);
    datagram[7] = static_cast<std::uint8_t>(checksum);
    return datagram;
}

} // namespace

ByteWriter& ByteWriter::u8(unsigned value)
{
    data_.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

// High byte first; u8 keeps only the low 8 bits, so 0x86dd is appended as 0x86, 0xdd.
ByteWriter& ByteWriter::u16(unsigned value) { return u8(value >> 8).u8(value); }

ByteWriter& ByteWriter::u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xffff); }

ByteWriter& ByteWriter::bytes(const FrameBytes& value)
{
    data_.insert(data_.end(), value.begin(), value.end());
    return *this;
}

ByteWriter& ByteWriter::text(std::string_view value)
{
    data_.insert(data_.end(), value.begin(), value.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t count)
{
    data_.insert(data_.end(), count, 0);
    return *this;
}

// at() throws std::out_of_range for a place not yet written, so this patches fields but cannot
// extend the data.
void ByteWriter::set16(std::size_t at, unsigned value)
{
    data_.at(at) = static_cast<std::uint8_t>(value >> 8);
    data_.at(at + 1) = static_cast<std::uint8_t>(value);
}

// Sums big-endian 16-bit words, an odd last byte counting as the high half of a word padded with
// zero. Carries are folded back until none is left: ff ff 00 02 sums to 0x10001, folds to 0x0002
// and returns 0xfffd.
std::uint16_t InternetChecksum(const FrameBytes& bytes, std::uint32_t sum)
{
    std::uint64_t total = sum;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        total += std::uint32_t{bytes[i]} << 8;
        if (i + 1 < bytes.size()) {
            total += bytes[i + 1];
        }
    }
    while (total >> 16) {
        total = (total & 0xffff) + (total >> 16);
    }
    return static_cast<std::uint16_t>(~total & 0xffff);
}

MACAddress MulticastMacOf(const IPv4Address& group)
{
    const auto& ip = group.getBytes();
    return MACAddress(
        std::array<std::uint8_t, 6>{0x01, 0x00, 0x5e, static_cast<std::uint8_t>(ip[1] & 0x7f), ip[2], ip[3]});
}

MACAddress MulticastMacOf(const IPv6Address& group)
{
    const auto& ip = group.getBytes();
    return MACAddress(std::array<std::uint8_t, 6>{0x33, 0x33, ip[12], ip[13], ip[14], ip[15]});
}

// The first 13 bytes are the fixed prefix and the last 3 come from the address: 2001:db8::12:3456
// gives ff02::1:ff12:3456.
IPv6Address SolicitedNodeAddress(const IPv6Address& address)
{
    std::array<std::uint8_t, 16> bytes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xff};
    const auto& of = address.getBytes();
    std::copy(of.begin() + 13, of.end(), bytes.begin() + 13);
    return IPv6Address(bytes);
}

FrameBytes EthernetFrame(const MACAddress& to, const MACAddress& from, const std::vector<VlanTagState>& tags,
                         std::uint16_t type, const FrameBytes& payload)
{
    ByteWriter frame;
    frame.address(to).address(from);
    // The tags are stored innermost first, so they are walked backwards to put the outermost next
    // to the MAC addresses. Each packs priority, drop bit and id into 16 bits: priority 5, drop
    // eligible, id 100 gives 0xb064.
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        frame.u16(static_cast<unsigned>(tag->protocolId))
            .u16(static_cast<unsigned>((tag->priority & 7) << 13 | (tag->dropEligible ? 1 << 12 : 0) |
                                       (tag->id & 0xfff)));
    }
    frame.u16(type).bytes(payload);
    // Tags count towards the minimum: an untagged ARP frame of 14 + 28 bytes gets 18 zeros, one
    // with a single tag 14.
    if (frame.size() < kMinimumFrameBytes) {
        frame.zeros(kMinimumFrameBytes - frame.size());
    }
    return frame.take();
}

LinkEnd LinkEndOf(const PortObject& port) { return {port.macAddress(), port.vlanTags}; }

FrameBytes FrameFrom(const LinkEnd& port, const MACAddress& to, std::uint16_t type, const FrameBytes& payload)
{
    return EthernetFrame(to, port.mac, port.tags, type, payload);
}

FrameBytes FrameTo(const LinkEnd& port, const MACAddress& from, std::uint16_t type, const FrameBytes& payload)
{
    return EthernetFrame(port.mac, from, port.tags, type, payload);
}

FrameBytes IPv4Packet(const IPv4Header& header, const FrameBytes& payload)
{
    // The header length is stored in 4-byte words, so 20 bytes give a first byte of 0x45 and the
    // 24 with router alert give 0x46.
    const std::size_t headerBytes = header.routerAlert ? 24 : 20;
    ByteWriter packet;
    packet.u8(0x40 | static_cast<unsigned>(headerBytes / 4))
        .u8(header.typeOfService)
        .u16(static_cast<unsigned>(headerBytes + payload.size()))
        .u16(header.identification)
        .u16(0x4000) // don't fragment
        .u8(header.ttl)
        .u8(header.protocol)
        .u16(0)
        .address(header.source)
        .address(header.destination);
    if (header.routerAlert) {
        packet.u8(0x94).u8(4).u16(0);
    }
    // The IPv4 checksum covers the header alone, so it is taken, options included, before the
    // payload is appended.
    FrameBytes bytes = packet.take();
    const std::uint16_t checksum = InternetChecksum(bytes);
    bytes[10] = static_cast<std::uint8_t>(checksum >> 8);
    bytes[11] = static_cast<std::uint8_t>(checksum);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

FrameBytes IPv6Packet(const IPv6Header& header, const FrameBytes& payload)
{
    ByteWriter packet;
    // The extension counts as payload in IPv6, so its 8 bytes go into the length. The fixed header
    // then names hop-by-hop (0) as next, and the extension names the real protocol.
    const std::size_t extension = header.routerAlert ? 8 : 0;
    packet.u32(0x60000000u | (std::uint32_t{header.trafficClass} << 20))
        .u16(static_cast<unsigned>(extension + payload.size()))
        .u8(header.routerAlert ? 0 : header.nextHeader)
        .u8(header.hopLimit)
        .address(header.source)
        .address(header.destination);
    if (header.routerAlert) {
        // Hop-by-hop: next header, length 0 (8 bytes), router alert (MLD), PadN of 0.
        packet.u8(header.nextHeader).u8(0).u8(0x05).u8(2).u16(0).u8(0x01).u8(0);
    }
    return packet.bytes(payload).take();
}

FrameBytes UdpDatagram(const IPv4Address& source, const IPv4Address& destination, std::uint16_t sourcePort,
                       std::uint16_t destinationPort, const FrameBytes& payload)
{
    return Udp(source, destination, sourcePort, destinationPort, payload);
}

FrameBytes UdpDatagram(const IPv6Address& source, const IPv6Address& destination, std::uint16_t sourcePort,
                       std::uint16_t destinationPort, const FrameBytes& payload)
{
    return Udp(source, destination, sourcePort, destinationPort, payload);
}

// No pseudo header is summed, so the message does not depend on the addresses it is sent between.
// A checksum of 0 stays 0, unlike in UDP.
FrameBytes ChecksummedMessage(std::uint8_t type, std::uint8_t code, const FrameBytes& body)
{
    FrameBytes message = ByteWriter().u8(type).u8(code).u16(0).bytes(body).take();
    const std::uint16_t checksum = InternetChecksum(message);
    message[2] = static_cast<std::uint8_t>(checksum >> 8);
    message[3] = static_cast<std::uint8_t>(checksum);
    return message;
}

// The addresses must be those later given to IPv6Packet, since the checksum covers them.
FrameBytes Icmpv6Message(const IPv6Address& source, const IPv6Address& destination, std::uint8_t type,
                         std::uint8_t code, const FrameBytes& body)
{
    FrameBytes message = ByteWriter().u8(type).u8(code).u16(0).bytes(body).take();
    const std::uint16_t checksum =
        InternetChecksum(message, PseudoHeaderSum(AddressPair(source, destination), kProtocolIcmpv6, message.size()));
    message[2] = static_cast<std::uint8_t>(checksum >> 8);
    message[3] = static_cast<std::uint8_t>(checksum);
    return message;
}

// Call it after the last change to the addresses, ports or payload. The caller must know that the
// packet carries UDP, as the protocol field is not looked at, and the IPv4 header checksum is not
// touched.
void SetUdpChecksum(FrameBytes& frame, std::size_t ipAt)
{
    if (ipAt >= frame.size()) {
        return;
    }
    const bool ipv6 = (frame[ipAt] >> 4) == 6;
    // The IPv4 header length is read from the packet, so options are skipped: 0x46 puts the UDP
    // header 24 bytes on.
    const std::size_t headerBytes = ipv6 ? 40 : (frame[ipAt] & 0x0f) * 4u;
    const std::size_t udpAt = ipAt + headerBytes;
    if (udpAt + 8 > frame.size()) {
        return;
    }
    // The datagram's own length is used, not the rest of the frame, which would bring Ethernet
    // padding into the sum.
    const std::size_t length = (std::size_t{frame[udpAt + 4]} << 8) | frame[udpAt + 5];
    if (length < 8 || udpAt + length > frame.size()) {
        return;
    }
    const std::size_t addressesAt = ipAt + (ipv6 ? 8 : 12);
    const FrameBytes addresses(frame.begin() + static_cast<long>(addressesAt),
                               frame.begin() + static_cast<long>(addressesAt + (ipv6 ? 32 : 8)));
    // The old checksum has to be zeroed before the copy below, or it would be summed into the new
    // one.
    frame[udpAt + 6] = 0;
    frame[udpAt + 7] = 0;
    const FrameBytes datagram(frame.begin() + static_cast<long>(udpAt),
                              frame.begin() + static_cast<long>(udpAt + length));
    std::uint16_t checksum = InternetChecksum(datagram, PseudoHeaderSum(addresses, kProtocolUdp, length));
    // As when building, 0 is sent as 0xffff, which is equal to it in one's complement arithmetic.
    checksum = checksum == 0 ? 0xffff : checksum;
    frame[udpAt + 6] = static_cast<std::uint8_t>(checksum >> 8);
    frame[udpAt + 7] = static_cast<std::uint8_t>(checksum);
}

} // namespace sim::traffic
