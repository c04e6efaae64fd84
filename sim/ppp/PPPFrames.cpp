/*
 * Turns the steps of a PPPoE session into Ethernet frames for the traffic engine; the outcomes are
 * decided by the caller and arrive as arguments. Each public step builds its tags or options,
 * `discovery` or `ppp` wraps them in headers, and fromClient or fromConcentrator picks route and
 * MAC addresses. The steps share `watched_`, which switches all of them off, `sessionId_`, which
 * every session frame carries, and `nextIdentifier_`, which pairs requests with replies. In a new
 * session `confirm` must therefore run before any step that sends PPP.
 */
#include "sim/ppp/PPPFrames.h"

#include "common/IPv4Address.h"
#include "common/MACAddress.h"
#include "sim/Journal.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

namespace {

using Korbalux::MACAddress;
using namespace traffic;

// These codes and the tags below are fixed by the PPPoE standard (RFC 2516); packet tools decode
// frames by them, so they cannot be renumbered.
enum DiscoveryCode : unsigned { kPADO = 0x07, kPADI = 0x09, kPADR = 0x19, kPADS = 0x65, kPADT = 0xa7 };
enum DiscoveryTag : unsigned {
    kServiceNameTag = 0x0101,
    kACNameTag = 0x0102,
    kACSystemErrorTag = 0x0202,
};
// PPP's assigned protocol numbers. The PAP and CHAP ones also serve as values inside LCP's
// authentication option.
enum PPPProtocol : std::uint16_t { kIPCP = 0x8021, kIPv6CP = 0x8057, kLCP = 0xc021, kPAP = 0xc023, kCHAP = 0xc223 };
// Shared by LCP, IPCP and IPv6CP. PAP and CHAP number their messages differently, so
// `authenticate` writes its codes out.
enum ControlCode : unsigned {
    kConfigureRequest = 1,
    kConfigureAck = 2,
    kConfigureNak = 3,
    kConfigureReject = 4,
    kTerminateRequest = 5,
    kTerminateAck = 6,
};
// LCP's options; IPCP's address and IPv6CP's identifier.
enum : unsigned { kMaximumReceiveUnit = 1, kAuthenticationProtocol = 3, kMagicNumber = 5 };
// Option numbers count per protocol, so IPCP's 3 does not clash with LCP's 3.
enum : unsigned { kIPAddressOption = 3, kInterfaceIdentifierOption = 1 };
// The MRU over PPPoE: 1500 less its 8 bytes of headers.
constexpr unsigned kPPPoEMru = 1492;
constexpr unsigned kCHAPWithMD5 = 5;

// The length covers the value alone, so an empty service name still makes a tag of 4 bytes.
void Tag(ByteWriter& out, unsigned type, std::string_view value)
{
    out.u16(type).u16(static_cast<unsigned>(value.size())).text(value);
}

// Unlike a tag's, this length includes the type and length bytes: a 4-byte address gives 6. It is
// a single byte, so a value may have at most 253 bytes.
void Option(ByteWriter& out, unsigned type, const FrameBytes& value)
{
    out.u8(type).u8(static_cast<unsigned>(2 + value.size())).bytes(value);
}

// The 8 bytes of an interface identifier text ("02:00:5e:ff:fe:00:53:fd").
FrameBytes InterfaceIdBytes(const std::string& text)
{
    FrameBytes bytes;
    // Steps over two digits and a colon, reading at 0, 3, 6 and so on; the bound makes sure both
    // digits are there.
    for (std::size_t at = 0; at + 1 < text.size(); at += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    // Shorter text is padded with zeros and longer text cut, so the option always has its 8 bytes.
    bytes.resize(8, 0);
    return bytes;
}

// The text must suit the protocol: a dotted address for IPCP, colon-separated hex bytes for
// IPv6CP.
FrameBytes NetworkOption(NetworkControl protocol, const std::string& value)
{
    ByteWriter out;
    if (protocol == NetworkControl::IPCP) {
        Option(out, kIPAddressOption, ByteWriter().address(Korbalux::IPv4Address::FromString(value)).take());
    } else {
        Option(out, kInterfaceIdentifierOption, InterfaceIdBytes(value));
    }
    return out.take();
}

std::uint16_t ProtocolOf(NetworkControl protocol) { return protocol == NetworkControl::IPCP ? kIPCP : kIPv6CP; }

} // namespace

// On a running session the conversation takes over its id; otherwise the id is 0 until `confirm`
// sets it. To close a session, construct this while the client is still active.
PPPoEConversation::PPPoEConversation(SimState& state, const PPPoEClientObject& client)
    : state_(state),
      port_(state.objects().get<PortObject>(client.port)),
      serviceName_(client.serviceName),
      concentratorName_(state.settings<PPPoESettings>().concentratorName),
      sessionId_(client.active() ? client.sessionId : 0)
{
    // The client's frames go to the concentrator or its neighbours, the
    // concentrator's to the client: unwatched, none is built.
    const long long nowNs = state.clock().nowNs();
    // Asked once for the whole conversation; the steps rely on this answer and do not ask again.
    watched_ = state.traffic().watchesFrames(Flooded(state.objects(), port_, nowNs)) ||
               state.traffic().watchesFrames(Direct(nullptr, &port_, nowNs));
}

void PPPoEConversation::fromClient(bool flooded, std::uint16_t etherType, FrameBytes payload)
{
    const long long nowNs = state_.clock().nowNs();
    const FrameRoute route = flooded ? Flooded(state_.objects(), port_, nowNs) : Direct(&port_, nullptr, nowNs);
    const MACAddress to = flooded ? kBroadcastMac : MACAddress::FromString(std::string(kConcentratorMac));
    // The builder captures its data by value and takes over the payload, so it does not depend on
    // this call's variables.
    state_.traffic().recordFrame(route, [end = LinkEndOf(port_), to, etherType, payload = std::move(payload)] {
        return FrameFrom(end, to, etherType, payload);
    });
}

void PPPoEConversation::fromConcentrator(std::uint16_t etherType, FrameBytes payload)
{
    // The null end of the route is the concentrator, which has no port object; its MAC is a
    // constant.
    state_.traffic().recordFrame(Direct(nullptr, &port_, state_.clock().nowNs()), [end = LinkEndOf(port_), etherType,
                                                                                   payload = std::move(payload)] {
        return FrameTo(end, MACAddress::FromString(std::string(kConcentratorMac)), etherType, payload);
    });
}

void PPPoEConversation::discovery(bool byClient, unsigned code, int sessionId, FrameBytes tags)
{
    // The first byte holds version 1 and type 1. The length field counts only the tags, not the 6
    // header bytes before them.
    FrameBytes payload = ByteWriter()
                             .u8(0x11)
                             .u8(code)
                             .u16(static_cast<unsigned>(sessionId))
                             .u16(static_cast<unsigned>(tags.size()))
                             .bytes(tags)
                             .take();
    if (byClient) {
        // Only the PADI is broadcast, since it looks for a concentrator; the client's later frames
        // go straight to the concentrator's MAC.
        fromClient(code == kPADI, kEtherTypePPPoEDiscovery, std::move(payload));
    } else {
        fromConcentrator(kEtherTypePPPoEDiscovery, std::move(payload));
    }
}

void PPPoEConversation::ppp(bool byClient, std::uint16_t protocol, unsigned code, unsigned identifier, FrameBytes data)
{
    // Two lengths are nested. The PPP one counts code, identifier, itself and the data; the PPPoE
    // one adds 2 for the protocol number. An IPCP request with one 6-byte address option gives 10
    // and 12.
    const unsigned length = static_cast<unsigned>(4 + data.size());
    FrameBytes payload = ByteWriter()
                             .u8(0x11)
                             .u8(0)
                             .u16(static_cast<unsigned>(sessionId_))
                             .u16(2 + length)
                             .u16(protocol)
                             .u8(code)
                             .u8(identifier)
                             .u16(length)
                             .bytes(data)
                             .take();
    if (byClient) {
        fromClient(false, kEtherTypePPPoESession, std::move(payload));
    } else {
        fromConcentrator(kEtherTypePPPoESession, std::move(payload));
    }
}

void PPPoEConversation::discover()
{
    if (!watched_) {
        return;
    }
    ByteWriter tags;
    // The tag is sent even when the name is empty, which in PPPoE asks for any service.
    Tag(tags, kServiceNameTag, serviceName_);
    discovery(true, kPADI, 0, tags.take());
}

void PPPoEConversation::offer(const std::vector<std::string>& services)
{
    if (!watched_) {
        return;
    }
    ByteWriter tags;
    Tag(tags, kACNameTag, concentratorName_);
    // With no configured list the requested name is echoed, in line with StartSession, which then
    // accepts every name. Otherwise the whole list is offered whatever the client asked for.
    if (services.empty()) {
        Tag(tags, kServiceNameTag, serviceName_);
    }
    for (const std::string& service : services) {
        Tag(tags, kServiceNameTag, service);
    }
    discovery(false, kPADO, 0, tags.take());
}

void PPPoEConversation::request()
{
    if (!watched_) {
        return;
    }
    ByteWriter tags;
    Tag(tags, kServiceNameTag, serviceName_);
    // The session id is 0 here because the concentrator assigns one only in its reply.
    discovery(true, kPADR, 0, tags.take());
}

void PPPoEConversation::confirm(int sessionId)
{
    if (!watched_) {
        return;
    }
    ByteWriter tags;
    Tag(tags, kServiceNameTag, serviceName_);
    // Id 0 reports failure: the reply then carries an error tag and no session begins.
    if (sessionId == 0) {
        Tag(tags, kACSystemErrorTag, "no session available");
    }
    // From here on `ppp` and the final PADT carry this id.
    sessionId_ = sessionId;
    discovery(false, kPADS, sessionId, tags.take());
}

void PPPoEConversation::establishLink(PPPAuthentication authentication)
{
    if (!watched_) {
        return;
    }
    // Each end's magic number: made from its MAC.
    const auto magic = [](const MACAddress& mac) {
        // The MAC's bytes are packed into one integer, mixed and cut to 32 bits. Nothing random
        // goes in, so a port shows the same number in each session.
        std::uint64_t value = 0;
        for (std::uint8_t byte : mac.getBytes()) {
            value = value << 8 | byte;
        }
        return static_cast<std::uint32_t>(Mix(value));
    };
    ByteWriter client;
    Option(client, kMaximumReceiveUnit, ByteWriter().u16(kPPPoEMru).take());
    Option(client, kMagicNumber, ByteWriter().u32(magic(port_.macAddress())).take());
    const FrameBytes clientOptions = client.take();
    ByteWriter concentrator;
    Option(concentrator, kMaximumReceiveUnit, ByteWriter().u16(kPPPoEMru).take());
    // Only the concentrator asks for authentication, and with None the option is left out. CHAP's
    // value has an extra algorithm byte, so its option is 5 bytes long against PAP's 4.
    if (authentication == PPPAuthentication::PAP) {
        Option(concentrator, kAuthenticationProtocol, ByteWriter().u16(kPAP).take());
    } else if (authentication == PPPAuthentication::CHAP) {
        Option(concentrator, kAuthenticationProtocol, ByteWriter().u16(kCHAP).u8(kCHAPWithMD5).take());
    }
    Option(concentrator, kMagicNumber,
           ByteWriter().u32(magic(MACAddress::FromString(std::string(kConcentratorMac)))).take());
    const FrameBytes concentratorOptions = concentrator.take();
    const unsigned identifier = nextIdentifier_++;
    ppp(true, kLCP, kConfigureRequest, identifier, clientOptions);
    ppp(false, kLCP, kConfigureRequest, identifier, concentratorOptions);
    // An acknowledgement repeats the options of the request it answers, so each end sends back the
    // other's list under the same identifier.
    ppp(true, kLCP, kConfigureAck, identifier, concentratorOptions);
    ppp(false, kLCP, kConfigureAck, identifier, clientOptions);
}

void PPPoEConversation::authenticate(PPPAuthentication authentication, const PPPObject& settings, bool accepted)
{
    if (!watched_) {
        return;
    }
    const unsigned identifier = nextIdentifier_++;
    // A start refused for missing credentials comes through here too, and then shows an empty peer
    // id.
    const std::string peerId = settings.papPeerId.value_or("");
    if (authentication == PPPAuthentication::PAP) {
        ByteWriter request;
        request.u8(static_cast<unsigned>(peerId.size())).text(peerId);
        // The mask replaces the password, and the length byte is the mask's, so not even the
        // password's length shows.
        const std::string_view masked = kMaskedText;
        request.u8(static_cast<unsigned>(masked.size())).text(masked);
        ppp(true, kPAP, 1, identifier, request.take());
        const std::string_view message = accepted ? "" : "Login incorrect";
        // PAP answers with 2 for accepted and 3 for refused. The message has its own length byte,
        // so an empty one is a single 0.
        ppp(false, kPAP, accepted ? 2 : 3, identifier,
            ByteWriter().u8(static_cast<unsigned>(message.size())).text(message).take());
        return;
    }
    if (authentication == PPPAuthentication::CHAP) {
        ByteWriter challenge;
        // The size of the value that follows: 16 bytes, the length of an MD5 digest.
        challenge.u8(16);
        ByteWriter response;
        response.u8(16);
        for (unsigned i = 0; i < 16; ++i) {
            // The index sits below the serial, so each of the 16 bytes has its own seed; a port's
            // challenge is the same every time.
            const std::uint64_t value = Mix(static_cast<std::uint64_t>(port_.serial()) << 8 | i);
            challenge.u8(static_cast<unsigned>(value));
            // Made from the challenge alone: nothing of the secret goes on the wire.
            response.u8(static_cast<unsigned>(Mix(value)));
        }
        // The name has no length byte in CHAP: it runs to the end of the packet and must be
        // written last.
        ppp(false, kCHAP, 1, identifier, challenge.text(concentratorName_).take());
        ppp(true, kCHAP, 2, identifier, response.text(peerId).take());
        ppp(false, kCHAP, accepted ? 3 : 4, identifier,
            ByteWriter().text(accepted ? "Welcome" : "Authentication failed").take());
    }
}

void PPPoEConversation::negotiate(NetworkControl protocol, const std::string& proposed, const std::string& local,
                                  const std::string& remote)
{
    if (!watched_) {
        return;
    }
    const std::uint16_t number = ProtocolOf(protocol);
    unsigned identifier = nextIdentifier_++;
    ppp(true, number, kConfigureRequest, identifier, NetworkOption(protocol, proposed));
    // Kept apart because `identifier` moves on after a Nak, while the concentrator's own request
    // stays under the first number.
    const unsigned remoteIdentifier = identifier;
    ppp(false, number, kConfigureRequest, remoteIdentifier, NetworkOption(protocol, remote));
    ppp(true, number, kConfigureAck, remoteIdentifier, NetworkOption(protocol, remote));
    if (proposed != local) {
        ppp(false, number, kConfigureNak, identifier, NetworkOption(protocol, local));
        identifier = nextIdentifier_++;
        ppp(true, number, kConfigureRequest, identifier, NetworkOption(protocol, local));
    }
    ppp(false, number, kConfigureAck, identifier, NetworkOption(protocol, local));
}

void PPPoEConversation::refuse(NetworkControl protocol, const std::string& proposed)
{
    if (!watched_) {
        return;
    }
    const unsigned identifier = nextIdentifier_++;
    ppp(true, ProtocolOf(protocol), kConfigureRequest, identifier, NetworkOption(protocol, proposed));
    // The reject returns the client's own option and, unlike a Nak, suggests no other value.
    ppp(false, ProtocolOf(protocol), kConfigureReject, identifier, NetworkOption(protocol, proposed));
}

void PPPoEConversation::closeNetworkControl(NetworkControl protocol)
{
    if (!watched_) {
        return;
    }
    const unsigned identifier = nextIdentifier_++;
    // Ends this protocol alone, with no LCP or PADT frame. Without data the PPP length is 4 and
    // the PPPoE length 6.
    ppp(true, ProtocolOf(protocol), kTerminateRequest, identifier, {});
    ppp(false, ProtocolOf(protocol), kTerminateAck, identifier, {});
}

void PPPoEConversation::terminate(bool byClient)
{
    if (!watched_) {
        return;
    }
    const unsigned identifier = nextIdentifier_++;
    // The side that ends the session sends the request, and the other acknowledges it.
    ppp(byClient, kLCP, kTerminateRequest, identifier, {});
    ppp(!byClient, kLCP, kTerminateAck, identifier, {});
    // The PADT comes last, from the side that began, as the LCP frames before it still belong to
    // the session it closes.
    discovery(byClient, kPADT, sessionId_, {});
}

} // namespace sim
