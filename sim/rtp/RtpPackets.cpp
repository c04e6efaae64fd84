/*
 * Builds the frame that a sending session's packets are modelled on and takes received frames
 * apart again. PacketTemplate lays Ethernet, IP, UDP and RTP headers around a payload block, with
 * the IP family chosen by the text of the session's remote address, and HolderOf finds the port
 * that address leads to. For a received frame, the offset UdpTo gives is what PayloadOf needs, and
 * PacketInfoOf takes the range found there. No state is kept between calls: addresses are looked
 * up in the object table each time.
 */
#include "sim/rtp/RtpPackets.h"

#include <algorithm>
#include <array>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "sim/ObjectTable.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "sim/rtp/RtpNetwork.h"

namespace sim::rtp {

using Korbalux::RPC::RemoteId;
namespace Rtp = Korbalux::Communication::RTP;

namespace {

constexpr std::size_t kEthernetHeader = 14;
// Both IP headers are fixed in size: no IPv4 options and no IPv6 extension headers are written or
// expected.
constexpr std::size_t kIPv4Header = 20;
constexpr std::size_t kIPv6Header = 40;
constexpr std::size_t kMinimumFrame = 60;
constexpr std::uint32_t kIPv4Type = 0x0800;
constexpr std::uint32_t kIPv6Type = 0x86dd;

// The protocol of kind P among a port's children, if it has one.
template <typename P>
const P* ProtocolOf(const ObjectTable& objects, const RemoteId& port)
{
    // An id that finds no port ends in nullptr, just like a port without such a child. With
    // several matches the first child wins.
    if (const PortObject* owner = objects.find<PortObject>(port)) {
        for (const RemoteId& child : owner->children()) {
            if (const P* protocol = objects.find<P>(child)) {
                return protocol;
            }
        }
    }
    return nullptr;
}

// An IPv6 address a host sends from: its first own address, else its link-local one.
std::optional<Korbalux::IPv6Address> IPv6SourceOf(const IPv6ProtocolObject& protocol, const PortObject& port)
{
    if (!protocol.stackUp) {
        return std::nullopt;
    }
    // The order of the lists is the preference: manual, then stateless, then DHCP. Only the front
    // address of the first list with entries is used.
    for (const std::vector<IPv6HostAddress>* list : {&protocol.manual, &protocol.stateless, &protocol.dhcp}) {
        if (!list->empty()) {
            return list->front().address;
        }
    }
    return LinkLocalAddressFor(port.macAddress());
}

// Whether the port holds `address`, an IPv4 or IPv6 text.
bool PortHolds(const ObjectTable& objects, const PortObject& port, const std::string& address)
{
    // FromString is reached only with text that passed the check of its family; text of neither
    // family is held by no port.
    if (Korbalux::IPv4Address::IsValidAddress(address)) {
        const IPv4ProtocolObject* protocol = ProtocolOf<IPv4ProtocolObject>(objects, port.id());
        return protocol != nullptr && protocol->ip == Korbalux::IPv4Address::FromString(address);
    }
    if (Korbalux::IPv6Address::IsValidAddress(address)) {
        const IPv6ProtocolObject* protocol = ProtocolOf<IPv6ProtocolObject>(objects, port.id());
        return protocol != nullptr &&
               HoldsIPv6Address(*protocol, port.macAddress(), Korbalux::IPv6Address::FromString(address));
    }
    return false;
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // The casts keep the low 16 bits only: 0x12345 is stored as 23 45. The vector must already
    // reach past `at + 1`, since nothing here grows it.
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value >> 16);
    Put16(bytes, at + 2, value & 0xffff);
}

template <std::size_t N>
void PutBytes(std::vector<std::uint8_t>& bytes, std::size_t at, const std::array<std::uint8_t, N>& value)
{
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(at));
}

// Bytes of the network header a session's packets carry: IPv6 for an IPv6
// destination, else IPv4.
std::size_t NetworkHeaderOf(const RtpSessionObject& session)
{
    return Korbalux::IPv6Address::IsValidAddress(session.remoteAddress) ? kIPv6Header : kIPv4Header;
}

// The IPv4 header of a packet of `ipBytes` bytes from `source` (none: 0.0.0.0).
void PutIPv4Header(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t ipBytes,
                   const IPv4ProtocolObject* source, const std::string& destination)
{
    // Version 4 and a header length of five 32-bit words, which is the 20 bytes of kIPv4Header.
    bytes[at] = 0x45;
    Put16(bytes, at + 2, static_cast<std::uint32_t>(ipBytes));
    // Sets Don't Fragment with a fragment offset of zero.
    Put16(bytes, at + 6, 0x4000);
    bytes[at + 8] = 64;
    // Protocol 17 is UDP; UdpTo accepts no other.
    bytes[at + 9] = 17;
    if (source != nullptr) {
        PutBytes(bytes, at + 12, source->ip.getBytes());
    }
    const Korbalux::IPv4Address to = Korbalux::IPv4Address::FromString(destination);
    PutBytes(bytes, at + 16, to.getBytes());
    // The checksum field at byte 10 must still be zero while summing, and the other fields must be
    // final, so this step comes last.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kIPv4Header; i += 2) {
        sum += Read16(bytes, at + i);
    }
    // Folds the carries back into 16 bits: 0x2abcd becomes 0xabcd + 2 = 0xabcf, and its complement
    // 0x5430 is stored.
    while (sum > 0xffff) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    Put16(bytes, at + 10, ~sum & 0xffff);
}

// The IPv6 header of a packet whose payload is `payloadBytes` bytes.
void PutIPv6Header(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t payloadBytes,
                   const std::optional<Korbalux::IPv6Address>& source, const std::string& destination)
{
    bytes[at] = 0x60;
    // Unlike the IPv4 total length, this length leaves out the IP header itself; the caller passes
    // UDP header plus RTP bytes.
    Put16(bytes, at + 4, static_cast<std::uint32_t>(payloadBytes));
    bytes[at + 6] = 17;
    bytes[at + 7] = 64;
    // Without a source the 16 bytes stay zero, which is the unspecified address.
    if (source) {
        PutBytes(bytes, at + 8, source->getBytes());
    }
    const Korbalux::IPv6Address to = Korbalux::IPv6Address::FromString(destination);
    PutBytes(bytes, at + 24, to.getBytes());
}

} // namespace

std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (Read16(bytes, at) << 16) | Read16(bytes, at + 2);
}

const PortObject* HolderOf(const ObjectTable& objects, const PortObject& sender, const std::string& address)
{
    for (const PortObject* port : objects.all<PortObject>()) {
        // The cheap tests come first, so the address text is parsed only for other ports on the
        // same segment. An address that only the sender holds gives nullptr.
        if (port != &sender && port->segment() == sender.segment() && PortHolds(objects, *port, address)) {
            return port;
        }
    }
    return nullptr;
}

std::vector<std::uint8_t> PacketTemplate(const ObjectTable& objects, const RtpSessionObject& session,
                                         const PortObject& sender, const PortObject* receiver,
                                         const Rtp::PayloadBlock& block, const RtpSendPlan& plan)
{
    // The RTP header counts its contributing sources in four bits, so those past the fifteenth are
    // left out.
    const std::size_t csrcs = std::min<std::size_t>(session.contributingSources.size(), 15);
    const std::size_t header = kRtpHeader + 4 * csrcs;
    std::size_t rtpBytes = header + block.data.size();
    std::size_t padding = 0;
    // The minimum applies to the RTP packet, not the frame. With a 100-byte block and no
    // contributing sources, a minimum of 200 turns 112 bytes into 200 with 88 of padding; a
    // minimum of 500 reaches only 367, because the padding count is one byte and stops at 255.
    // Testing for a positive minimum first keeps a negative one from becoming huge in the cast.
    if (session.minimumPacketSize > 0 && rtpBytes < static_cast<std::size_t>(session.minimumPacketSize)) {
        padding = std::min<std::size_t>(static_cast<std::size_t>(session.minimumPacketSize) - rtpBytes, 255);
        rtpBytes += padding;
    }
    const std::size_t network = NetworkHeaderOf(session);
    const std::size_t ipBytes = network + kUdpHeader + rtpBytes;
    // Zero filling matters: the destination MAC without a receiver and the padding bytes rely on
    // it. A bare RTP header over IPv4 makes 54 bytes, so six filler bytes follow that no IP or UDP
    // length covers.
    std::vector<std::uint8_t> bytes(std::max(kEthernetHeader + ipBytes, kMinimumFrame), 0);
    if (receiver != nullptr) {
        PutBytes(bytes, 0, receiver->macAddress().getBytes());
    }
    PutBytes(bytes, 6, sender.macAddress().getBytes());
    std::size_t at = kEthernetHeader;
    if (network == kIPv6Header) {
        Put16(bytes, 12, kIPv6Type);
        const IPv6ProtocolObject* source = ProtocolOf<IPv6ProtocolObject>(objects, sender.id());
        PutIPv6Header(bytes, at, kUdpHeader + rtpBytes, source ? IPv6SourceOf(*source, sender) : std::nullopt,
                      session.remoteAddress);
    } else {
        Put16(bytes, 12, kIPv4Type);
        PutIPv4Header(bytes, at, ipBytes, ProtocolOf<IPv4ProtocolObject>(objects, sender.id()), session.remoteAddress);
    }
    at += network;
    Put16(bytes, at, static_cast<std::uint32_t>(session.localPort));
    Put16(bytes, at + 2, static_cast<std::uint32_t>(session.remotePort));
    Put16(bytes, at + 4, static_cast<std::uint32_t>(kUdpHeader + rtpBytes));
    at += kUdpHeader;
    // Version 2, the padding flag and the source count: two contributing sources with padding give
    // 0xa2.
    bytes[at] = static_cast<std::uint8_t>(0x80 | (padding > 0 ? 0x20 : 0) | csrcs);
    // The marker is the top bit above a seven-bit payload type: marker 1 with type 96 gives 0xe0.
    bytes[at + 1] = static_cast<std::uint8_t>(((block.marker & 1) << 7) | (block.payloadType & 0x7f));
    Put16(bytes, at + 2, plan.firstSequence);
    Put32(bytes, at + 4, plan.firstTimestamp);
    Put32(bytes, at + 8, plan.ssrc);
    for (std::size_t i = 0; i < csrcs; ++i) {
        Put32(bytes, at + kRtpHeader + 4 * i, static_cast<std::uint32_t>(session.contributingSources[i]));
    }
    std::copy(block.data.begin(), block.data.end(), bytes.begin() + static_cast<long>(at + header));
    if (padding > 0) {
        // The last padding byte holds the padding length, itself included; PayloadOf reads it to
        // find where the payload ends.
        bytes[at + rtpBytes - 1] = static_cast<std::uint8_t>(padding);
    }
    return bytes;
}

std::string SourceAddressFor(const ObjectTable& objects, const PortObject& sender, const std::string& destination)
{
    if (Korbalux::IPv6Address::IsValidAddress(destination)) {
        const IPv6ProtocolObject* protocol = ProtocolOf<IPv6ProtocolObject>(objects, sender.id());
        const std::optional<Korbalux::IPv6Address> source =
            protocol != nullptr ? IPv6SourceOf(*protocol, sender) : std::nullopt;
        // A missing IPv6 protocol and one whose stack is down both end here as "::".
        return source ? source->toString() : std::string("::");
    }
    const IPv4ProtocolObject* protocol = ProtocolOf<IPv4ProtocolObject>(objects, sender.id());
    return protocol != nullptr ? protocol->ip.toString() : std::string("0.0.0.0");
}

long long LargestFrame(const RtpSessionObject& session, const std::vector<Rtp::PayloadBlock>& blocks)
{
    const long long csrcs = std::min<long long>(static_cast<long long>(session.contributingSources.size()), 15);
    const long long headers = static_cast<long long>(kEthernetHeader + NetworkHeaderOf(session) + kUdpHeader);
    long long largest = 0;
    for (const Rtp::PayloadBlock& block : blocks) {
        const long long rtp =
            static_cast<long long>(kRtpHeader) + 4 * csrcs + static_cast<long long>(block.data.size());
        // Must follow the padding rule of PacketTemplate, or the size reported differs from the
        // frame built. For 112 RTP bytes and a minimum of 500 this gives 367, and 409 with the 42
        // bytes of IPv4 headers; a minimum below the natural size changes nothing.
        const long long padded = std::max<long long>(rtp, std::min<long long>(session.minimumPacketSize, rtp + 255));
        largest = std::max(largest, headers + padded);
    }
    // An empty block list also gives 60.
    return std::max(largest, static_cast<long long>(kMinimumFrame));
}

std::optional<std::size_t> UdpTo(const ObjectTable& objects, const PortObject& port, std::int32_t localPort,
                                 const std::vector<std::uint8_t>& bytes)
{
    // These 42 bytes cover each read of the IPv4 branch and the type field; the IPv6 branch needs
    // 62 and checks that itself.
    if (bytes.size() < kEthernetHeader + kIPv4Header + kUdpHeader) {
        return std::nullopt;
    }
    const std::uint32_t type = Read16(bytes, 12);
    std::size_t udp = 0;
    bool addressed = false;
    if (type == kIPv4Type && bytes[kEthernetHeader + 9] == 17) {
        udp = kEthernetHeader + kIPv4Header;
        const IPv4ProtocolObject* own = ProtocolOf<IPv4ProtocolObject>(objects, port.id());
        addressed = own != nullptr && Read32(bytes, kEthernetHeader + 16) == IPv4Value(own->ip);
    } else if (type == kIPv6Type && bytes.size() >= kEthernetHeader + kIPv6Header + kUdpHeader &&
               bytes[kEthernetHeader + 6] == 17) {
        udp = kEthernetHeader + kIPv6Header;
        std::array<std::uint8_t, 16> to{};
        std::copy(bytes.begin() + kEthernetHeader + 24, bytes.begin() + kEthernetHeader + 40, to.begin());
        const IPv6ProtocolObject* own = ProtocolOf<IPv6ProtocolObject>(objects, port.id());
        addressed = own != nullptr && HoldsIPv6Address(*own, port.macAddress(), Korbalux::IPv6Address(to));
    }
    // The destination port is compared at 32 bits, so a negative `localPort` matches no packet.
    if (!addressed || Read16(bytes, udp + 2) != static_cast<std::uint32_t>(localPort)) {
        return std::nullopt;
    }
    return udp;
}

std::pair<std::size_t, std::size_t> PayloadOf(const std::vector<std::uint8_t>& bytes, std::size_t udp)
{
    const std::size_t rtp = udp + kUdpHeader;
    const std::size_t header = kRtpHeader + 4 * (bytes[rtp] & 0x0f);
    const std::size_t rtpBytes = Read16(bytes, udp + 4) - kUdpHeader;
    // The UDP length keeps Ethernet filler out of the payload, and the frame size bounds it. In a
    // 60-byte IPv4 frame with two payload bytes, RTP starts at 42 and its 14 bytes end at 56, so
    // the last four bytes are dropped.
    std::size_t end = rtp + std::min(rtpBytes, bytes.size() - rtp);
    if ((bytes[rtp] & 0x20) != 0 && end > rtp + header) {
        // The padding count comes from the packet, so it is limited to what lies behind the RTP
        // header.
        end -= std::min<std::size_t>(bytes[end - 1], end - rtp - header);
    }
    // If the source count claims more header than there is packet, the start is pulled back to the
    // end: the range is empty, never reversed, as PacketInfoOf needs for its copy.
    return {std::min(rtp + header, end), end};
}

Rtp::PacketInfo PacketInfoOf(const std::vector<std::uint8_t>& bytes, std::size_t rtp,
                             std::pair<std::size_t, std::size_t> payload)
{
    Rtp::PacketInfo packet;
    // Undoes the bit packing of PacketTemplate's first two RTP bytes.
    packet.version = bytes[rtp] >> 6;
    packet.padding = (bytes[rtp] >> 5) & 1;
    packet.extension = (bytes[rtp] >> 4) & 1;
    packet.csrcCount = bytes[rtp] & 0x0f;
    packet.marker = bytes[rtp + 1] >> 7;
    packet.payloadType = bytes[rtp + 1] & 0x7f;
    packet.payloadLength = static_cast<std::int32_t>(payload.second - payload.first);
    packet.ssrc = Read32(bytes, rtp + 8);
    packet.payload.assign(bytes.begin() + static_cast<long>(payload.first),
                          bytes.begin() + static_cast<long>(payload.second));
    return packet;
}

} // namespace sim::rtp
