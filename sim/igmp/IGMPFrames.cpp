/*
 * Builds IGMP messages as complete Ethernet frames from the inside out: body, checksummed message,
 * IPv4 packet, frame. Reports and leaves share a helper that sends from the port, while queries do
 * their own wrapping because the simulated router is their sender. The version chosen by the
 * caller decides the message type, the destination and the router alert. Nothing is kept between
 * calls, so they need no order.
 */
#include "sim/igmp/IGMPFrames.h"

#include "common/MACAddress.h"
#include "sim/multicast/MembershipReportBody.h"
#include "sim/port/IPv6Objects.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using namespace traffic;

enum IGMPType : std::uint8_t {
    kMembershipQuery = 0x11,
    kVersion1Report = 0x12,
    kVersion2Report = 0x16,
    kVersion2Leave = 0x17,
    kVersion3Report = 0x22,
};
// The maximum response time of version 2 and 3 queries: 10 s, in tenths.
constexpr std::uint8_t kMaxResponseTenths = 100;

const IPv4Address kAllSystems = IPv4Address::FromString("224.0.0.1");
const IPv4Address kAllRouters = IPv4Address::FromString("224.0.0.2");
const IPv4Address kVersion3Routers = IPv4Address::FromString("224.0.0.22");

FrameBytes Frame(const LinkEnd& port, const IPv4Address& source, const IPv4Address& destination, int version,
                 const FrameBytes& message)
{
    IPv4Header header{source, destination, kProtocolIgmp, 1};
    header.routerAlert = version >= 2;
    return FrameFrom(port, MulticastMacOf(destination), kEtherTypeIPv4, IPv4Packet(header, message));
}

} // namespace

FrameBytes IGMPFrames::Report(const LinkEnd& port, const Address& source, const Address& group, int version,
                              const Membership<Address>& membership, bool change)
{
    // Both old versions carry only the group address and ignore `membership` and `change`. Any
    // other version number falls through to the version 3 report.
    if (version == 1 || version == 2) {
        const FrameBytes body = ByteWriter().address(group).take();
        return Frame(port, source, group, version,
                     ChecksummedMessage(version == 1 ? kVersion1Report : kVersion2Report, 0, body));
    }
    return Frame(port, source, kVersion3Routers, version,
                 ChecksummedMessage(kVersion3Report, 0, MembershipReportBody(group, membership, change)));
}

FrameBytes IGMPFrames::Leave(const LinkEnd& port, const Address& source, const Address& group)
{
    // The fixed 2 only turns the router alert on; callers ask HasLeave first, as no version is
    // checked here.
    return Frame(port, source, kAllRouters, 2,
                 ChecksummedMessage(kVersion2Leave, 0, ByteWriter().address(group).take()));
}

FrameBytes IGMPFrames::Query(const LinkEnd& port, const Address& querier, int version,
                             const std::optional<Address>& group)
{
    ByteWriter body;
    body.address(group.value_or(Address()));
    if (version == 3) {
        // Robustness 2, query interval 125 s, no sources.
        body.u8(2).u8(125).u16(0);
    }
    const IPv4Address destination = group.value_or(kAllSystems);
    IPv4Header header{querier, destination, kProtocolIgmp, 1};
    header.routerAlert = version >= 2;
    // Version 1 and 2 queries have the same type and length, so a zero response time is what marks
    // version 1.
    const FrameBytes message = ChecksummedMessage(kMembershipQuery, version == 1 ? 0 : kMaxResponseTenths, body.take());
    // The simulated router queries.
    return EthernetFrame(MulticastMacOf(destination), Korbalux::MACAddress::FromString(std::string(kIPv6RouterMac)),
                         port.tags, kEtherTypeIPv4, IPv4Packet(header, message));
}

} // namespace sim
