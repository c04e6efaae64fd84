/*
 * Builds ICMP echo request and reply frames for IPv4 and IPv6 and hands them to the traffic engine
 * with the time each one goes. RecordEchoes leaves early when nobody watches either direction;
 * otherwise it registers two build functions per request, which hold copies of the values they
 * need. Those functions pick the EchoPacket overload by address type, put the echo body inside the
 * ICMP message and IP packet, and wrap the result in a link frame.
 */
#include "sim/icmp/EchoFrames.h"

#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

// Named rather than anonymous: the frames' build functions, which outlive
// the call, hold its values.
namespace echo {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using namespace traffic;

// A responder's own hop limit, as hosts usually start theirs.
constexpr std::uint8_t kReplyHopLimit = 64;

// What one request or reply carries beside its addresses.
struct Echo {
    bool reply = false;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::int32_t dataSize = 0;
    std::uint8_t hopLimit = 0;
    std::uint8_t trafficClass = 0;
};

// Identifier and sequence number come first, then data bytes counting up from 0: a dataSize of 4
// gives 0, 1, 2, 3. A size of zero or less adds no data.
FrameBytes EchoBody(const Echo& echo)
{
    ByteWriter body;
    body.u16(echo.identifier).u16(echo.sequence);
    for (std::int32_t i = 0; i < echo.dataSize; ++i) {
        body.u8(static_cast<unsigned>(i));
    }
    return body.take();
}

FrameBytes EchoPacket(const IPv4Address& source, const IPv4Address& destination, const Echo& echo)
{
    IPv4Header header{source, destination, kProtocolIcmp, echo.hopLimit, echo.trafficClass, echo.sequence};
    // ICMP type 8 is an echo request and type 0 its reply.
    return IPv4Packet(header, ChecksummedMessage(echo.reply ? 0 : 8, 0, EchoBody(echo)));
}

FrameBytes EchoPacket(const IPv6Address& source, const IPv6Address& destination, const Echo& echo)
{
    IPv6Header header{source, destination, kProtocolIcmpv6, echo.hopLimit, echo.trafficClass};
    // ICMPv6 uses 128 for the request and 129 for the reply. Its checksum also covers the IP
    // addresses, so they are passed along with the message.
    return IPv6Packet(header, Icmpv6Message(source, destination, echo.reply ? 129 : 128, 0, EchoBody(echo)));
}

// Only the argument's type matters; it lets the template choose the EtherType for its family.
std::uint16_t EtherTypeOf(const IPv4Address&) { return kEtherTypeIPv4; }
std::uint16_t EtherTypeOf(const IPv6Address&) { return kEtherTypeIPv6; }

} // namespace echo

using namespace echo;

bool EchoesWatched(SimState& state, const PortObject& sender, const ResolutionAnswer& answer, long long atNs)
{
    const TrafficEngine& traffic = state.traffic();
    // Watching one direction is enough. answer.port is null when the simulated router answers.
    return traffic.watchesFrames(Direct(&sender, answer.port, atNs)) ||
           traffic.watchesFrames(Direct(answer.port, &sender, atNs));
}

template <typename Family>
void RecordEchoes(SimState& state, const BasicEchoSession<Family>& session, const PortObject& sender,
                  const typename Family::Address& source, const ResolutionAnswer& answer, long long count,
                  long long firstNs, long long intervalNs, long long firstSequence)
{
    TrafficEngine& traffic = state.traffic();
    const PortObject* responder = answer.port;
    // Watchers are looked up once, at the first request's time, and the outcome holds for the
    // whole batch. The destination must be tested before it is dereferenced below.
    if (count <= 0 || !session.destination || !EchoesWatched(state, sender, answer, firstNs)) {
        return;
    }
    const LinkEnd end = LinkEndOf(sender);
    const typename Family::Address destination = *session.destination;
    const std::uint16_t type = EtherTypeOf(destination);
    const auto mac = answer.mac;
    Echo request;
    request.identifier = static_cast<std::uint16_t>(session.identifier);
    request.dataSize = session.dataSize;
    request.hopLimit = static_cast<std::uint8_t>(session.hopLimit);
    request.trafficClass = static_cast<std::uint8_t>(session.trafficClass);
    for (long long k = 0; k < count; ++k) {
        const long long atNs = firstNs + k * intervalNs;
        // The field has 16 bits, so numbering wraps: after 65535 comes 0.
        request.sequence = static_cast<std::uint16_t>(firstSequence + k);
        // Copying the request gives the reply the same identifier, sequence number, data and
        // traffic class.
        Echo reply = request;
        reply.reply = true;
        reply.hopLimit = kReplyHopLimit;
        traffic.recordFrame(Direct(&sender, responder, atNs),
                            [=] { return FrameFrom(end, mac, type, EchoPacket(source, destination, request)); });
        // Same time as the request but recorded after it, with the addresses swapped; mac is still
        // the responder's.
        traffic.recordFrame(Direct(responder, &sender, atNs),
                            [=] { return FrameTo(end, mac, type, EchoPacket(destination, source, reply)); });
    }
}

// The template's body is visible only in this source file, so other callers link against these two
// instantiations. A further family would need its own.
template void RecordEchoes<IPv4Echo>(SimState&, const BasicEchoSession<IPv4Echo>&, const PortObject&,
                                     const IPv4Address&, const ResolutionAnswer&, long long, long long, long long,
                                     long long);
template void RecordEchoes<IPv6Echo>(SimState&, const BasicEchoSession<IPv6Echo>&, const PortObject&,
                                     const IPv6Address&, const ResolutionAnswer&, long long, long long, long long,
                                     long long);

} // namespace sim
