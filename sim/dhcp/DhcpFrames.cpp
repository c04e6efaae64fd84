/*
 * Builds the DHCP messages of the simulated clients and their server as whole Ethernet frames, and
 * moves each client's renewals and retransmissions along the clock. RecordDhcpMessage picks route,
 * addresses and message type from the client's state at the time of the call, then leaves the
 * traffic engine a function that assembles the bytes. CatchUpDhcpClient records what has fallen
 * due and only then updates the binding and the queue of unanswered sends, so a second call for
 * the same time finds nothing more to do. DhcpFramesDue foretells the number of frames by the same
 * arithmetic without changing anything, so the two must be changed together.
 */
#include "sim/dhcp/DhcpFrames.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "sim/dhcp/DhcpNetwork.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

// Named rather than anonymous: the frames' build functions, which outlive
// the call, hold its values.
namespace dhcp_frames {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using Korbalux::MACAddress;
using namespace traffic;

constexpr std::uint16_t kClientPortV4 = 68;
constexpr std::uint16_t kServerPortV4 = 67;
constexpr std::uint16_t kClientPortV6 = 546;
constexpr std::uint16_t kServerPortV6 = 547;
constexpr std::uint32_t kMagicCookie = 0x63825363;
constexpr long long kSecondNs = 1'000'000'000LL;

MACAddress ServerMac() { return MACAddress::FromString(std::string(kDhcpServerMac)); }

// DHCPv4 message types (option 53) and the options the messages carry.
enum V4Type : unsigned { kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kRelease = 7 };
enum V4Option : unsigned {
    kSubnetMask = 1,
    kRouter = 3,
    kDomainServer = 6,
    kDomainName = 15,
    kRequestedAddress = 50,
    kLeaseTime = 51,
    kMessageType = 53,
    kServerIdentifier = 54,
    kParameterList = 55,
    kRenewalTime = 58,
    kRebindingTime = 59,
    kClientIdentifier = 61,
    kEnd = 255,
};

// What one DHCPv4 message carries.
struct V4Message {
    V4Type type = kDiscover;
    bool fromServer = false;
    std::uint32_t transactionId = 0;
    bool broadcastFlag = false;
    MACAddress clientMac;
    IPv4Address clientAddress; // ciaddr: the client's own, once bound
    IPv4Address yourAddress;   // yiaddr: offered or acknowledged
    IPv4Address nextServer;
    IPv4Address serverAddress;
    // A copy, not a reference: the payload is built after RecordDhcpMessage has returned.
    DHCPv4ServerSettings settings;
};

void Option(ByteWriter& out, unsigned code, const FrameBytes& value)
{
    // The length goes into a single byte, so a value may have at most 255 bytes.
    out.u8(code).u8(static_cast<unsigned>(value.size())).bytes(value);
}

FrameBytes Address4(const std::string& text) { return ByteWriter().address(IPv4Address::FromString(text)).take(); }

FrameBytes V4Payload(const V4Message& m)
{
    ByteWriter out;
    // The first byte is 2 for a reply and 1 for a request; then come hardware type Ethernet, a
    // 6-byte address length and no hops. The broadcast flag is the top bit of its 16-bit field.
    out.u8(m.fromServer ? 2 : 1).u8(1).u8(6).u8(0).u32(m.transactionId).u16(0).u16(m.broadcastFlag ? 0x8000 : 0);
    out.address(m.clientAddress).address(m.yourAddress).address(m.nextServer).address(IPv4Address());
    // The hardware address field has 16 bytes, so the 6-byte MAC is padded with 10. The 64 and 128
    // zeros are the unused server name and boot file fields; they bring the cookie to byte 236,
    // where the options begin.
    out.address(m.clientMac).zeros(10).zeros(64).zeros(128).u32(kMagicCookie);
    Option(out, kMessageType, {static_cast<std::uint8_t>(m.type)});
    const FrameBytes clientId = ByteWriter().u8(1).address(m.clientMac).take();
    if (!m.fromServer) {
        Option(out, kClientIdentifier, clientId);
    }
    if (m.type == kDiscover) {
        Option(out, kParameterList, {kSubnetMask, kRouter, kDomainServer, kDomainName, kLeaseTime});
    }
    // A zero client address marks the request that takes up an offer. RecordDhcpMessage fills that
    // address in for a bound client, so a renewal carries neither the requested address nor the
    // server identifier.
    if (m.type == kRequest && m.clientAddress == IPv4Address()) {
        Option(out, kRequestedAddress, ByteWriter().address(m.yourAddress).take());
    }
    const bool selecting = m.type == kRequest && m.clientAddress == IPv4Address();
    if (m.fromServer || selecting || m.type == kRelease) {
        Option(out, kServerIdentifier, ByteWriter().address(m.serverAddress).take());
    }
    if (m.fromServer) {
        // Whole seconds; the configuration line allows up to 1000000000, which fits 32 bits. Seven
        // times that does not, hence the 64-bit product for the rebinding time. A lease of 3600 s
        // gives 1800 s for renewal and 3150 s for rebinding.
        const std::uint32_t leaseSeconds = static_cast<std::uint32_t>(m.settings.leaseNs / kSecondNs);
        Option(out, kLeaseTime, ByteWriter().u32(leaseSeconds).take());
        Option(out, kRenewalTime, ByteWriter().u32(leaseSeconds / 2).take());
        Option(out, kRebindingTime, ByteWriter().u32(static_cast<std::uint32_t>(leaseSeconds * 7ULL / 8)).take());
        Option(out, kSubnetMask, Address4(m.settings.netmask));
        Option(out, kRouter, Address4(m.settings.router));
        Option(out, kDomainServer, Address4(m.settings.dnsServer));
        if (!m.settings.domainName.empty()) {
            const std::string& name = m.settings.domainName;
            // Cut to what the one-byte option length can express.
            Option(out, kDomainName, FrameBytes(name.begin(), name.begin() + std::min<std::size_t>(name.size(), 255)));
        }
    }
    out.u8(kEnd);
    return out.take();
}

// DHCPv6 message types and options.
enum V6Type : unsigned { kSolicit = 1, kAdvertise = 2, kRequest6 = 3, kRenew = 5, kReply = 7, kRelease6 = 8 };
enum V6Option : unsigned { kClientId = 1, kServerId = 2, kIdentityAssociation = 3, kIAAddress = 5, kElapsed = 8 };
// The one identity association a simulated client asks for.
constexpr std::uint32_t kIaid = 1;

struct V6Message {
    V6Type type = kSolicit;
    std::uint32_t transactionId = 0;
    MACAddress clientMac;
    // Empty in a Solicit, which has no address to name yet; the identity association then goes out
    // without an address option.
    std::optional<IPv6Address> address;
    DHCPv6ServerSettings settings;
};

// DUID-LL (RFC 8415, 11.4) of an Ethernet MAC.
FrameBytes Duid(const MACAddress& mac) { return ByteWriter().u16(3).u16(1).address(mac).take(); }

void Option6(ByteWriter& out, unsigned code, const FrameBytes& value)
{
    // Code and length take 16 bits each here, unlike the single bytes of the DHCPv4 options.
    out.u16(code).u16(static_cast<unsigned>(value.size())).bytes(value);
}

FrameBytes V6Payload(const V6Message& m)
{
    const bool fromServer = m.type == kAdvertise || m.type == kReply;
    ByteWriter out;
    // The transaction id has 24 bits, written as one byte and then two: 0x123456 becomes 0x12 and
    // 0x3456. RecordDhcpMessage has already masked off anything higher.
    out.u8(m.type).u8((m.transactionId >> 16) & 0xff).u16(m.transactionId & 0xffff);
    Option6(out, kClientId, Duid(m.clientMac));
    // A Solicit goes out before the client has chosen a server, so it alone names none.
    if (m.type != kSolicit) {
        Option6(out, kServerId, Duid(ServerMac()));
    }
    if (!fromServer) {
        Option6(out, kElapsed, {0, 0});
    }
    const auto preferred = static_cast<std::uint32_t>(m.settings.preferredLifetimeNs / kSecondNs);
    const auto valid = static_cast<std::uint32_t>(m.settings.validLifetimeNs / kSecondNs);
    // Written apart from the message, because its length precedes it and depends on whether it
    // holds an address.
    ByteWriter association;
    association.u32(kIaid);
    // Renewal and rebinding times: a preferred lifetime of 3000 s gives 1500 s and 2400 s. The
    // first agrees with the bound client, which renews at half the preferred lifetime. Both are
    // zero without an address.
    association.u32(m.address ? preferred / 2 : 0)
        .u32(m.address ? static_cast<std::uint32_t>(preferred * 4ULL / 5) : 0);
    if (m.address) {
        Option6(association, kIAAddress, ByteWriter().address(*m.address).u32(preferred).u32(valid).take());
    }
    Option6(out, kIdentityAssociation, association.take());
    return out.take();
}

const IPv6Address kAllDhcpAgents = IPv6Address::FromString("ff02::1:2");

} // namespace dhcp_frames

using namespace dhcp_frames;

namespace {

const PortObject& PortOf(SimState& state, const DHCPv4ClientObject& client)
{
    return FindLayer3Host<IPv4ProtocolObject>(state, client.protocol).port;
}

const PortObject& PortOf(SimState& state, const DHCPv6ClientObject& client)
{
    return FindLayer3Host<IPv6ProtocolObject>(state, client.protocol).port;
}

// What the server's broadcast reaches: the client's port and its neighbours.
FrameRoute ServerBroadcast(SimState& state, const PortObject& port, long long atNs)
{
    FrameRoute route = Flooded(state.objects(), port, atNs);
    // The flooded route is that of a frame the port sends. Here the server sends, so the port
    // stops being the sender and joins the receivers, ahead of its neighbours.
    route.sender.reset();
    route.receivers.insert(route.receivers.begin(), port.id());
    return route;
}

} // namespace

template <typename Client>
bool DhcpFramesWatched(SimState& state, const Client& client, long long atNs)
{
    // Both directions count: the flooded route stands for what the client sends, the direct one
    // for what the server answers. Being watched in either is enough.
    const PortObject& port = PortOf(state, client);
    return state.traffic().watchesFrames(Flooded(state.objects(), port, atNs)) ||
           state.traffic().watchesFrames(Direct(nullptr, &port, atNs));
}

// The template's body is in this source, so each client type needs its instantiation here for
// callers elsewhere to link.
template bool DhcpFramesWatched(SimState&, const DHCPv4ClientObject&, long long);
template bool DhcpFramesWatched(SimState&, const DHCPv6ClientObject&, long long);

namespace {

constexpr long long kNever = std::numeric_limits<long long>::max();

// Renewals of the client's binding due by `atNs` and not yet counted.
long long RenewalsDue(const DhcpClientState& client, long long atNs)
{
    if (!client.binding) {
        return 0;
    }
    const DhcpBinding& binding = *client.binding;
    // The same sum as in CatchUpRenewals, and it has to stay so: this number decides the frames,
    // that one the counters. With a start at 0 and a half period of 5 s, 17 s gives 3 renewals,
    // and exactly 5 s already gives 1. A half period of zero never renews, which also guards the
    // division.
    const long long halfNs = binding.renewAfterNs / 2;
    return halfNs > 0 && atNs >= binding.startNs + halfNs ? (atNs - binding.startNs) / halfNs : 0;
}

// Transmissions of an unanswered exchange due by `atNs` and not yet on the wire.
long long UnansweredDue(const DhcpClientState& client, long long atNs)
{
    // The search relies on the times being in ascending order. One due exactly at atNs is
    // included, as in the loop of CatchUpDhcpClient.
    const auto& sends = client.unansweredSendsNs;
    return std::upper_bound(sends.begin(), sends.end(), atNs) - sends.begin();
}

template <typename Client>
long long FramesDue(SimState& state, const Client& client, long long atNs)
{
    // A renewal is two frames, the request and its reply, but only while someone watches, since
    // CatchUpDhcpClient records none otherwise. Unanswered sends are recorded watched or not, so
    // they count in either case.
    const long long renewals = RenewalsDue(client.state, atNs);
    return (renewals > 0 && DhcpFramesWatched(state, client, atNs) ? 2 * renewals : 0) +
           UnansweredDue(client.state, atNs);
}

} // namespace

// Returns when the client sends next: its next renewal or retransmission
// (the largest long long when neither is to come).
template <typename Client>
long long CatchUpDhcpClient(SimState& state, Client& client, long long untilNs)
{
    DhcpClientState& current = client.state;
    // One by one only while watched: a clock moved by years renews millions of times.
    if (const long long renewals = RenewalsDue(current, untilNs);
        renewals > 0 && DhcpFramesWatched(state, client, untilNs)) {
        // This has to come before CatchUpRenewals, which moves the start of the binding to the
        // last renewal; the times below are reckoned from the old start.
        const DhcpBinding& binding = *current.binding;
        const long long halfNs = binding.renewAfterNs / 2;
        for (long long renewal = 1; renewal <= renewals; ++renewal) {
            // The start stays put during the loop: from 100 s with a half period of 30 s, the
            // renewals fall at 130 s, 160 s and so on.
            const long long atNs = binding.startNs + renewal * halfNs;
            RecordDhcpMessage(state, client, Client::kRenewal, atNs, binding.position);
            RecordDhcpMessage(state, client, Client::kRenewalReply, atNs, binding.position);
        }
    }
    // Runs whether or not frames were recorded, so the counters do not depend on a capture being
    // active.
    CatchUpRenewals(current, Client::kRenewal, Client::kRenewalReply, untilNs);
    // No counter is touched here: these transmissions were counted when the exchange failed.
    // Removing each one as it is recorded keeps it from going out twice.
    while (!current.unansweredSendsNs.empty() && current.unansweredSendsNs.front() <= untilNs) {
        RecordDhcpMessage(state, client, Client::kFirstMessage, current.unansweredSendsNs.front(), std::nullopt);
        current.unansweredSendsNs.pop_front();
    }
    long long nextNs = current.unansweredSendsNs.empty() ? kNever : current.unansweredSendsNs.front();
    if (current.binding && current.binding->renewAfterNs / 2 > 0) {
        // The start is now that of the last renewal, so this is the first one after untilNs. The
        // sum goes through Wide and Clamp because a late start plus half a period could exceed a
        // long long.
        nextNs = std::min(nextNs, Clamp(Wide(current.binding->startNs) + current.binding->renewAfterNs / 2));
    }
    return nextNs;
}

template <typename Client>
void CatchUpDhcpClient(SimState& state, Client& client)
{
    // The time of the next send is dropped; it matters to the scheduled sender, not to a command
    // reading the client.
    CatchUpDhcpClient(state, client, state.clock().nowNs());
}

template void CatchUpDhcpClient(SimState&, DHCPv4ClientObject&);
template void CatchUpDhcpClient(SimState&, DHCPv6ClientObject&);

long long CatchUpDhcpClients(SimState& state, long long untilNs)
{
    // Stays at the largest value when no client has anything to send.
    long long nextNs = kNever;
    // Each client is brought up to untilNs before the next one starts, so frames of different
    // clients are recorded client by client, not in order of time. Each keeps its own time in its
    // route.
    for (DHCPv4ClientObject* client : state.objects().all<DHCPv4ClientObject>()) {
        nextNs = std::min(nextNs, CatchUpDhcpClient(state, *client, untilNs));
    }
    for (DHCPv6ClientObject* client : state.objects().all<DHCPv6ClientObject>()) {
        nextNs = std::min(nextNs, CatchUpDhcpClient(state, *client, untilNs));
    }
    return nextNs;
}

long long DhcpFramesDue(SimState& state, long long atNs)
{
    // Changes no client, so it can be asked before the catch-up that records these frames.
    long long frames = 0;
    for (const DHCPv4ClientObject* client : state.objects().all<DHCPv4ClientObject>()) {
        frames += FramesDue(state, *client, atNs);
    }
    for (const DHCPv6ClientObject* client : state.objects().all<DHCPv6ClientObject>()) {
        frames += FramesDue(state, *client, atNs);
    }
    return frames;
}

void RecordDhcpMessage(SimState& state, const DHCPv4ClientObject& client, std::string_view message, long long atNs,
                       std::optional<std::size_t> position)
{
    const PortObject& port = PortOf(state, client);
    DhcpNetwork& network = state.family<DhcpNetwork>();
    const DHCPv4ServerSettings& settings = network.settings().v4;
    V4Message m;
    m.transactionId = static_cast<std::uint32_t>(client.transactionId);
    m.broadcastFlag = client.broadcastFlag;
    m.clientMac = port.macAddress();
    m.serverAddress = IPv4Address::FromString(settings.serverAddress);
    m.settings = settings;
    // Tells a renewal or release from a first exchange, whose messages share the names Request and
    // Ack. Callers must therefore record a release before ending the binding, and an exchange
    // before setting the new one.
    const bool bound = client.state.binding.has_value();
    // A Discover comes without a position and leaves the address zero.
    if (position) {
        m.yourAddress = network.v4Address(*position);
    }
    FrameRoute route;
    IPv4Address source;
    IPv4Address destination = IPv4Address::FromString("255.255.255.255");
    MACAddress to = kBroadcastMac;
    if (message == "Discover" || message == "Request" || message == "Release") {
        m.type = message == "Discover" ? kDiscover : message == "Request" ? kRequest : kRelease;
        if (bound) {
            // Renewing or releasing: from its address to the server's.
            m.clientAddress = m.yourAddress;
            // The address moves from one field to the other, which is how V4Payload recognises a
            // request that is not taking up an offer.
            m.yourAddress = IPv4Address();
            source = m.clientAddress;
            destination = m.serverAddress;
            to = ServerMac();
            route = Direct(&port, nullptr, atNs);
        } else {
            // Without an address of its own, the client sends from the zero address to everyone on
            // the segment.
            route = Flooded(state.objects(), port, atNs);
        }
    } else {
        m.type = message == "Offer" ? kOffer : kAck;
        m.fromServer = true;
        m.nextServer = IPv4Address::FromString(settings.nextServer);
        source = m.serverAddress;
        if (bound && message == "Ack") {
            // A renewal's: to the address the client holds.
            m.clientAddress = m.yourAddress;
        }
        // The broadcast flag matters only until the client has an address: an Offer or first Ack
        // is then broadcast, while a renewal's Ack goes straight to the client even with the flag
        // set.
        if (m.broadcastFlag && !(bound && message == "Ack")) {
            route = ServerBroadcast(state, port, atNs);
        } else {
            destination = m.yourAddress;
            to = m.clientMac;
            route = Direct(nullptr, &port, atNs);
        }
    }
    const LinkEnd end = LinkEndOf(port);
    const bool fromServer = m.fromServer;
    // Captures by value, because the function may run after client, port and settings have changed
    // or gone. The message name is only a view of the caller's text, so whatever depends on it is
    // settled before this point.
    state.traffic().recordFrame(route, [=] {
        const std::uint16_t from = fromServer ? kServerPortV4 : kClientPortV4;
        const std::uint16_t toPort = fromServer ? kClientPortV4 : kServerPortV4;
        const FrameBytes packet = IPv4Packet(IPv4Header{source, destination, kProtocolUdp},
                                             UdpDatagram(source, destination, from, toPort, V4Payload(m)));
        // The server's frame carries the tags of the client's port, so it appears on the same
        // link, but has the server's own MAC as its source.
        return fromServer ? EthernetFrame(to, ServerMac(), end.tags, kEtherTypeIPv4, packet)
                          : FrameFrom(end, to, kEtherTypeIPv4, packet);
    });
}

void RecordDhcpMessage(SimState& state, const DHCPv6ClientObject& client, std::string_view message, long long atNs,
                       std::optional<std::size_t> position)
{
    const PortObject& port = PortOf(state, client);
    DhcpNetwork& network = state.family<DhcpNetwork>();
    V6Message m;
    // Only 24 bits fit the message header; the client object keeps the full number.
    m.transactionId = static_cast<std::uint32_t>(client.transactionId) & 0xffffff;
    m.clientMac = port.macAddress();
    m.settings = network.settings().v6;
    if (position) {
        m.address = network.v6Address(*position);
    }
    const bool fromServer = message == "Advertise" || message == "Reply";
    // A name that matches none of these is taken for a Release.
    m.type = message == "Solicit"     ? kSolicit
             : message == "Advertise" ? kAdvertise
             : message == "Request"   ? kRequest6
             : message == "Renew"     ? kRenew
             : message == "Reply"     ? kReply
                                      : kRelease6;
    // Both ends talk from link-local addresses derived from their MACs, so the exchange needs no
    // bound address and a renewal looks the same on this level as a Solicit.
    const IPv6Address client6 = LinkLocalAddressFor(m.clientMac);
    const IPv6Address server6 = LinkLocalAddressFor(ServerMac());
    // The client's messages are multicast and flooded even while bound, unlike a DHCPv4 renewal,
    // which goes directly to the server. The answers reach the client's port alone.
    const FrameRoute route = fromServer ? Direct(nullptr, &port, atNs) : Flooded(state.objects(), port, atNs);
    const LinkEnd end = LinkEndOf(port);
    state.traffic().recordFrame(route, [=] {
        const IPv6Address source = fromServer ? server6 : client6;
        const IPv6Address destination = fromServer ? client6 : kAllDhcpAgents;
        const std::uint16_t from = fromServer ? kServerPortV6 : kClientPortV6;
        const std::uint16_t toPort = fromServer ? kClientPortV6 : kServerPortV6;
        const FrameBytes packet = IPv6Packet(IPv6Header{source, destination, kProtocolUdp, 1},
                                             UdpDatagram(source, destination, from, toPort, V6Payload(m)));
        // The client's frame takes its destination MAC from the multicast group, the server's from
        // the client's port.
        return fromServer ? EthernetFrame(end.mac, ServerMac(), end.tags, kEtherTypeIPv6, packet)
                          : FrameFrom(end, MulticastMacOf(destination), kEtherTypeIPv6, packet);
    });
}

} // namespace sim
