/*
 * Builds the ARP, neighbour discovery and router discovery frames that go with a port's address
 * resolution and hands them to the traffic engine. Each Record function reads the clock once, so a
 * question and its answer carry the same moment, and records the question first. A route says who
 * sends and hears a frame, while a lambda builds its bytes. The lambdas capture by value, so they
 * hold no reference to the caller's port, addresses or answer. Resolving itself happens elsewhere:
 * the answer or prefix arrives as an argument, and an empty one leaves the question standing
 * alone.
 */
#include "sim/port/ResolutionFrames.h"

#include <string>

#include "sim/port/IPv6Objects.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using Korbalux::MACAddress;
using namespace traffic;

enum ArpOperation : unsigned { kArpRequest = 1, kArpReply = 2 };

FrameBytes ArpPacket(ArpOperation operation, const MACAddress& senderMac, const IPv4Address& senderIp,
                     const MACAddress& targetMac, const IPv4Address& targetIp)
{
    // The 6 and 4 are the byte lengths of a MAC and an IPv4 address, and must agree with the four
    // addresses written after the operation.
    return ByteWriter()
        .u16(1) // Ethernet
        .u16(kEtherTypeIPv4)
        .u8(6)
        .u8(4)
        .u16(operation)
        .address(senderMac)
        .address(senderIp)
        .address(targetMac)
        .address(targetIp)
        .take();
}

// ICMPv6 types and the option kinds of neighbour discovery.
enum : std::uint8_t {
    kRouterSolicitation = 133,
    kRouterAdvertisement = 134,
    kNeighbourSolicitation = 135,
    kNeighbourAdvertisement = 136,
    kSourceLinkLayerOption = 1,
    kTargetLinkLayerOption = 2,
    kPrefixInformationOption = 3,
};
// What the router advertises: its lifetime as a default router, and the
// prefix's valid and preferred lifetimes, in seconds (RFC 4861's defaults).
constexpr unsigned kRouterLifetimeSeconds = 1800;
// 2592000 s is 30 days and 604800 s is 7 days; the preferred lifetime must not exceed the valid
// one.
constexpr std::uint32_t kValidLifetimeSeconds = 2592000;
constexpr std::uint32_t kPreferredLifetimeSeconds = 604800;
constexpr unsigned kOnLinkAndAutonomous = 0xc0;

const IPv6Address kAllNodes = IPv6Address::FromString("ff02::1");
const IPv6Address kAllRouters = IPv6Address::FromString("ff02::2");
// These flags are the top three bits of the 32-bit word before the target address; a solicitation
// sends that word as zero.
constexpr std::uint32_t kRouterFlag = 0x80000000u;
constexpr std::uint32_t kSolicitedFlag = 0x40000000u;
constexpr std::uint32_t kOverrideFlag = 0x20000000u;

FrameBytes NeighbourMessage(const IPv6Address& source, const IPv6Address& destination, std::uint8_t type,
                            std::uint32_t flags, const IPv6Address& target, std::uint8_t option,
                            const MACAddress& linkLayer)
{
    // An option's length counts units of 8 bytes: type, length and a 6-byte MAC make exactly 1.
    const FrameBytes body = ByteWriter().u32(flags).address(target).u8(option).u8(1).address(linkLayer).take();
    // Neighbour discovery requires hop limit 255: receivers drop anything lower, as it could have
    // crossed a router.
    IPv6Header header{source, destination, kProtocolIcmpv6, 255};
    return IPv6Packet(header, Icmpv6Message(source, destination, type, 0, body));
}

} // namespace

void RecordArpExchange(SimState& state, const PortObject& asker, const IPv4Address& askerAddress,
                       const IPv4Address& target, const std::optional<ResolutionAnswer>& answer)
{
    TrafficEngine& traffic = state.traffic();
    const long long nowNs = state.clock().nowNs();
    const LinkEnd end = LinkEndOf(asker);
    traffic.recordFrame(Flooded(state.objects(), asker, nowNs), [=] {
        // The MAC being asked for is still unknown, so a default MACAddress fills the target
        // field.
        return FrameFrom(end, kBroadcastMac, kEtherTypeArp,
                         ArpPacket(kArpRequest, end.mac, askerAddress, MACAddress(), target));
    });
    if (answer) {
        const MACAddress from = answer->mac;
        traffic.recordFrame(Direct(answer->port, &asker, nowNs), [=] {
            // The roles swap here: the resolved address becomes the sender and the asker the
            // target.
            return FrameTo(end, from, kEtherTypeArp, ArpPacket(kArpReply, from, target, end.mac, askerAddress));
        });
    }
}

// The port announces its own address, so sender and target IP are the same in both forms.
void RecordGratuitousArp(SimState& state, const PortObject& port, const IPv4Address& address, bool reply)
{
    const LinkEnd end = LinkEndOf(port);
    state.traffic().recordFrame(Flooded(state.objects(), port, state.clock().nowNs()), [=] {
        // A reply names no one in particular: its target is the broadcast address.
        return FrameFrom(end, kBroadcastMac, kEtherTypeArp,
                         ArpPacket(reply ? kArpReply : kArpRequest, end.mac, address,
                                   reply ? kBroadcastMac : MACAddress(), address));
    });
}

void RecordNeighbourExchange(SimState& state, const PortObject& asker, const IPv6Address& target,
                             const std::optional<ResolutionAnswer>& answer)
{
    TrafficEngine& traffic = state.traffic();
    const long long nowNs = state.clock().nowNs();
    const LinkEnd end = LinkEndOf(asker);
    const IPv6Address askerAddress = LinkLocalAddressFor(end.mac);
    // The group depends on the target's last 24 bits: 2001:db8::12:3456 is asked for at
    // ff02::1:ff12:3456.
    const IPv6Address group = SolicitedNodeAddress(target);
    traffic.recordFrame(Flooded(state.objects(), asker, nowNs), [=] {
        return FrameFrom(
            end, MulticastMacOf(group), kEtherTypeIPv6,
            NeighbourMessage(askerAddress, group, kNeighbourSolicitation, 0, target, kSourceLinkLayerOption, end.mac));
    });
    if (answer) {
        const MACAddress from = answer->mac;
        // An answer without a port comes from the router, giving flags 0xe0000000; a port's answer
        // gives 0x60000000.
        const std::uint32_t flags = kSolicitedFlag | kOverrideFlag | (answer->port == nullptr ? kRouterFlag : 0);
        traffic.recordFrame(Direct(answer->port, &asker, nowNs), [=] {
            return FrameTo(end, from, kEtherTypeIPv6,
                           NeighbourMessage(target, askerAddress, kNeighbourAdvertisement, flags, target,
                                            kTargetLinkLayerOption, from));
        });
    }
}

void RecordRouterExchange(SimState& state, const PortObject& port, const std::optional<IPv6Address>& prefix)
{
    TrafficEngine& traffic = state.traffic();
    const long long nowNs = state.clock().nowNs();
    const LinkEnd end = LinkEndOf(port);
    const IPv6Address own = LinkLocalAddressFor(end.mac);
    traffic.recordFrame(Flooded(state.objects(), port, nowNs), [=] {
        const FrameBytes body = ByteWriter().u32(0).u8(kSourceLinkLayerOption).u8(1).address(end.mac).take();
        return FrameFrom(end, MulticastMacOf(kAllRouters), kEtherTypeIPv6,
                         IPv6Packet(IPv6Header{own, kAllRouters, kProtocolIcmpv6, 255},
                                    Icmpv6Message(own, kAllRouters, kRouterSolicitation, 0, body)));
    });
    if (!prefix) {
        return;
    }
    // The port's own flood route is turned around: no port is the sender, and the asking port
    // joins the receivers.
    FrameRoute advertised = Flooded(state.objects(), port, nowNs);
    advertised.sender.reset();
    advertised.receivers.insert(advertised.receivers.begin(), port.id());
    const MACAddress router = MACAddress::FromString(std::string(kIPv6RouterMac));
    const IPv6Address advertised64 = *prefix;
    traffic.recordFrame(advertised, [=] {
        const IPv6Address from = LinkLocalAddressFor(router);
        ByteWriter body;
        // Hop limit 64, no flags, the router lifetime, then reachable and retransmission times
        // left unspecified as 0.
        body.u8(64).u8(0).u16(kRouterLifetimeSeconds).u32(0).u32(0);
        body.u8(kSourceLinkLayerOption).u8(1).address(router);
        // Length 4 means 32 bytes: 4 of single-byte fields, 12 for the lifetimes and reserved
        // word, 16 for the prefix.
        body.u8(kPrefixInformationOption)
            .u8(4)
            .u8(kIPv6AutoconfigurationPrefixLength)
            .u8(kOnLinkAndAutonomous)
            .u32(kValidLifetimeSeconds)
            .u32(kPreferredLifetimeSeconds)
            .u32(0)
            .address(advertised64);
        // The router has no LinkEnd, so its MAC is given directly, with the asking port's tags to
        // stay in that VLAN.
        return EthernetFrame(MulticastMacOf(kAllNodes), router, end.tags, kEtherTypeIPv6,
                             IPv6Packet(IPv6Header{from, kAllNodes, kProtocolIcmpv6, 255},
                                        Icmpv6Message(from, kAllNodes, kRouterAdvertisement, 0, body.take())));
    });
}

} // namespace sim
