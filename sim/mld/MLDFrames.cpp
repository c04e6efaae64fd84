/*
 * Builds MLD messages as complete Ethernet frames: a body is wrapped as ICMPv6, then IPv6, then
 * Ethernet. Every message passes through the same packet helper, but reports and leaves are framed
 * as sent by the port and queries as sent by the simulated router. No state is kept between calls.
 */
#include "sim/mld/MLDFrames.h"

#include "common/MACAddress.h"
#include "sim/multicast/MembershipReportBody.h"
#include "sim/port/IPv6Objects.h"

namespace sim {

namespace {

using Korbalux::IPv6Address;
using namespace traffic;

enum MLDType : std::uint8_t {
    kListenerQuery = 130,
    kVersion1Report = 131,
    kVersion1Done = 132,
    kVersion2Report = 143,
};
// The maximum response delay of queries: 10 s, in milliseconds.
constexpr unsigned kMaxResponseMs = 10000;

const IPv6Address kAllNodes = IPv6Address::FromString("ff02::1");
const IPv6Address kAllRouters = IPv6Address::FromString("ff02::2");
const IPv6Address kVersion2Routers = IPv6Address::FromString("ff02::16");

FrameBytes Packet(const IPv6Address& source, const IPv6Address& destination, std::uint8_t type, const FrameBytes& body)
{
    IPv6Header header{source, destination, kProtocolIcmpv6, 1};
    header.routerAlert = true;
    // The ICMPv6 checksum also covers the IPv6 addresses, so the message must be built with the
    // same source and destination as the header.
    return IPv6Packet(header, Icmpv6Message(source, destination, type, 0, body));
}

FrameBytes Frame(const LinkEnd& port, const IPv6Address& source, const IPv6Address& destination, std::uint8_t type,
                 const FrameBytes& body)
{
    return FrameFrom(port, MulticastMacOf(destination), kEtherTypeIPv6, Packet(source, destination, type, body));
}

} // namespace

FrameBytes MLDFrames::Report(const LinkEnd& port, const Address& source, const Address& group, int version,
                             const Membership<Address>& membership, bool change)
{
    if (version == 1) {
        // The two zero fields are the response delay, which only queries use, and the reserved
        // field.
        return Frame(port, source, group, kVersion1Report, ByteWriter().u16(0).u16(0).address(group).take());
    }
    return Frame(port, source, kVersion2Routers, kVersion2Report, MembershipReportBody(group, membership, change));
}

FrameBytes MLDFrames::Leave(const LinkEnd& port, const Address& source, const Address& group)
{
    // Version 1 format; there is no version parameter, so the caller decides whether a leave is
    // due.
    return Frame(port, source, kAllRouters, kVersion1Done, ByteWriter().u16(0).u16(0).address(group).take());
}

FrameBytes MLDFrames::Query(const LinkEnd& port, const Address& querier, int version,
                            const std::optional<Address>& group)
{
    ByteWriter body;
    body.u16(kMaxResponseMs).u16(0).address(group.value_or(Address()));
    // Both versions share type 130 and are told apart by length: 24 bytes of ICMPv6 for version 1,
    // 28 with these four.
    if (version == 2) {
        // Robustness 2, query interval 125 s, no sources.
        body.u8(2).u8(125).u16(0);
    }
    // A group-specific query goes to the group itself, so its destination and the address in its
    // body match.
    const IPv6Address destination = group.value_or(kAllNodes);
    return EthernetFrame(MulticastMacOf(destination), Korbalux::MACAddress::FromString(std::string(kIPv6RouterMac)),
                         port.tags, kEtherTypeIPv6, Packet(querier, destination, kListenerQuery, body.take()));
}

} // namespace sim
