// RTP sessions and RTCP endpoints of the simulated ports (sim/rtp/): their
// settings, starting, and results. What they send and hear is the RTP
// network's (sim/rtp/RtpNetwork.h); every command first brings it up to the
// server's clock, so that a setting changes only what comes after it.
//
// Refused with InvalidConfig: ports outside 0-65535, an inter-packet gap below
// 1 ns, sizes and buffer lengths below 0, a loss fraction outside 0 to 1
// (1 excluded), a clock rate below 0, more than 15 contributing sources or
// one outside 32 bits, payload types above 127, a count below 0; a remote
// address that is neither an IPv4 nor an IPv6 address text: BadIPAddress. Sending without a
// remote address and port: IncompleteConfig; with a gap shorter than the
// interface takes to send the largest packet: InvalidConfig. Watching an RTP session that is
// not one: the usual unknown-object error.

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "sim/rtp/RtpNetwork.h"
#include "sim/rtp/RtpObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace RtpCmd = wire::RTP;
namespace RtcpCmd = wire::RTCP;

// Returns the network so that a handler can go on with it in the same expression. Handlers call
// this before they read sessions or endpoints, because catching up may still change what those
// hold.
RtpNetwork& CaughtUp(CommandContext& context)
{
    RtpNetwork& network = context.state.family<RtpNetwork>();
    network.catchUp(context.state.clock().nowNs());
    return network;
}

// A setting's check, run once the network is up to now.
template <typename Check>
auto AfterCatchUp(Check check)
{
    // The catch-up comes before the check, so even a refused value leaves the network brought up
    // to now. The object is passed in but ignored: a check sees the new value alone and cannot
    // compare it with other settings. The check is captured by value because it has to outlive
    // this call.
    return [check](CommandContext& context, const auto&, const auto& value) {
        CaughtUp(context);
        check(value);
    };
}

// Refuses nothing but still catches up, which is why settings without a range use it instead of
// going without a check. If the network last ran to 2 s and a value is set at 5 s, the three
// seconds between are played out first with the old value.
auto Anything()
{
    return AfterCatchUp([](const auto&) {});
}

// Port 0 passes here although StartOutbound treats a remote port of 0 as not set. A client can
// therefore put the port back to 0, and the next start is refused.
auto UdpPort(const char* setting)
{
    return AfterCatchUp([setting](std::int32_t port) { RequireWithin(setting, port, 0, 65535); });
}

// The value is taken by copy so that decltype names the plain type, not a reference. Naming that
// type also converts the 0, which lets one check serve integer and floating-point settings. There
// is no upper limit.
auto NotNegative(const char* setting)
{
    return AfterCatchUp([setting](auto value) { RequireAtLeast<decltype(value)>(setting, value, 0); });
}

// An SSRC is an unsigned 32-bit number. Holding it in a long long lets values up to 4294967295
// through as they are, while -1 is still recognised as negative and refused.
auto Ssrc()
{
    return AfterCatchUp([](long long ssrc) { RequireWithin("local SSRC", ssrc, 0LL, 0xffffffffLL); });
}

// RtcpFrameBuild depends on this check, since it reads any remote address that is not IPv6 as
// IPv4. Whether the port has an address of the same family is not looked at here.
auto AddressText()
{
    return AfterCatchUp([](const std::string& address) {
        if (!Korbalux::IPv4Address::IsValidAddress(address) && !Korbalux::IPv6Address::IsValidAddress(address)) {
            throw Errors::BadIPAddress();
        }
    });
}

// One security setting of either direction; keys and pads are kept as their
// digests only.
template <typename Cmd, typename Object, typename Direction, typename Field, typename Convert>
void AddSecuritySetting(CommandTable& table, Direction direction, Field field, Convert convert)
{
    using Value = std::tuple_element_t<1, typename Cmd::argument_type>;
    // Two member pointers find the target: the first picks the inbound or outbound settings within
    // the object, the second the field within those. The value's type comes from the command's own
    // argument list, so a command whose argument does not suit the field or the conversion fails
    // to compile. No value is refused here; it is converted and stored.
    table.addOn<Cmd, Object>([direction, field, convert](CommandContext& context, Object& object, const Value& value) {
        CaughtUp(context);
        (object.*direction).*field = convert(value);
    });
}

// The eight security commands of an area (communication/commands/MediaSecurity.h).
template <typename Commands, typename Object>
void RegisterSecurity(CommandTable& table)
{
    using Security = typename Object::Security;
    // An object type used here needs a nested Security type and the members inboundSecurity and
    // outboundSecurity. The field pointers fit both directions alike, so a command paired with the
    // wrong direction would still compile; check each pair by eye when changing this list.
    const auto same = [](auto value) { return value; };
    const auto digest = [](const std::vector<unsigned char>& bytes) { return SecretDigest(bytes); };
    AddSecuritySetting<typename Commands::SetInboundEncryption, Object>(table, &Object::inboundSecurity,
                                                                        &Security::encryption, same);
    AddSecuritySetting<typename Commands::SetOutboundEncryption, Object>(table, &Object::outboundSecurity,
                                                                         &Security::encryption, same);
    AddSecuritySetting<typename Commands::SetInboundAuthentication, Object>(table, &Object::inboundSecurity,
                                                                            &Security::authentication, same);
    AddSecuritySetting<typename Commands::SetOutboundAuthentication, Object>(table, &Object::outboundSecurity,
                                                                             &Security::authentication, same);
    AddSecuritySetting<typename Commands::SetInboundSecret, Object>(table, &Object::inboundSecurity,
                                                                    &Security::secretDigest, digest);
    AddSecuritySetting<typename Commands::SetInboundPad, Object>(table, &Object::inboundSecurity, &Security::padDigest,
                                                                 digest);
    AddSecuritySetting<typename Commands::SetOutboundSecret, Object>(table, &Object::outboundSecurity,
                                                                     &Security::secretDigest, digest);
    AddSecuritySetting<typename Commands::SetOutboundPad, Object>(table, &Object::outboundSecurity,
                                                                  &Security::padDigest, digest);
}

// Makes a session or an endpoint as a child of the port. The new object gets the port's owner, not
// the calling connection, as its owner. Catching up first keeps the object out of the time before
// it existed, and an id that names no port fails at the lookup, before anything is created.
template <typename Object>
Object& CreateOn(CommandContext& context, const RemoteId& portId)
{
    CaughtUp(context);
    PortObject& port = context.state.objects().get<PortObject>(portId);
    return context.state.objects().createChild<Object>(port, port.owner(), portId);
}

} // namespace

// Adds the RTP session commands to the table. Field settings are only checked and stored;
// starting, stopping and the outbound result go through the network, while the inbound results and
// last packets are read straight from the session once the network has caught up.
void RegisterRTPCommands(CommandTable& table)
{
    using Session = RtpSessionObject;
    // Plain add hands over the port's id unresolved, so CreateOn can catch up before it looks the
    // port up.
    table.add<RtpCmd::Create>(
        [](CommandContext& context, const RemoteId& port) { return CreateOn<Session>(context, port).id(); });
    // Whatever was due before this moment is handled while the session is still in its old state;
    // only then does the state change. Stopping works the same way.
    table.addOn<RtpCmd::StartInbound, Session>(
        [](CommandContext& context, Session& session) { CaughtUp(context).startInbound(session); });
    table.addOn<RtpCmd::StopInbound, Session>(
        [](CommandContext& context, Session& session) { CaughtUp(context).stopInbound(session); });
    table.addOn<RtpCmd::StartOutbound, Session>([](CommandContext& context, Session& session) {
        RtpNetwork& network = CaughtUp(context);
        // Tested before the network is told to start, so a refused start leaves the sending state
        // as the catch-up left it.
        if (session.remoteAddress.empty() || session.remotePort == 0) {
            throw Errors::IncompleteConfig();
        }
        network.startOutbound(session, context.state.clock().nowNs());
    });

    table.addFieldSet<RtpCmd::SetLocalPort, Session>(&Session::localPort, UdpPort("local port"));
    table.addFieldSet<RtpCmd::SetRemotePort, Session>(&Session::remotePort, UdpPort("remote port"));
    table.addFieldSet<RtpCmd::SetRemoteAddress, Session>(&Session::remoteAddress, AddressText());
    table.addFieldSet<RtpCmd::SetLocalSSRC, Session>(&Session::localSSRC, Ssrc());
    // The upper limit is 3600 seconds, one hour. The LL suffixes give the bounds the same type as
    // the gap.
    table.addFieldSet<RtpCmd::SetOutboundInterPacketGap, Session>(
        &Session::interPacketGapNs,
        AfterCatchUp([](long long gap) { RequireWithin("inter-packet gap", gap, 1LL, 3600'000'000'000LL); }));
    table.addFieldSet<RtpCmd::SetOutboundMinimumPacketSize, Session>(
        &Session::minimumPacketSize,
        AfterCatchUp([](std::int32_t size) { RequireWithin("minimum packet size", size, 0, 1500); }));
    table.addFieldSet<RtpCmd::SetOutboundLossFraction, Session>(
        &Session::lossFraction, AfterCatchUp([](double fraction) {
            // Written as a negated range so that NaN is refused too: each comparison with NaN is
            // false, whereas testing for "below 0 or at least 1" would let it pass.
            if (!(fraction >= 0.0 && fraction < 1.0)) {
                throw InvalidSetting("loss fraction", fraction, "is outside 0 to 1 (1 excluded)");
            }
        }));
    table.addFieldSet<RtpCmd::SetOutboundInitialTimeStamp, Session>(&Session::initialTimestamp, Anything());
    table.addFieldSet<RtpCmd::SetOutboundForceWrongMac, Session>(&Session::forceWrongMac, Anything());
    table.addFieldSet<RtpCmd::SetInboundTimeStampUnits, Session>(&Session::inboundClockHz, AfterCatchUp([](double hz) {
        RequireWithin("inbound time stamp units", hz, 0.0, 1e9);
    }));
    table.addFieldSet<RtpCmd::SetInboundPayloadBufferSize, Session>(
        &Session::payloadBufferSize,
        AfterCatchUp([](std::int32_t size) { RequireWithin("payload buffer size", size, 0, 65536); }));
    table.addFieldSet<RtpCmd::SetOutboundContributingSources, Session>(
        &Session::contributingSources, AfterCatchUp([](const std::vector<long long>& sources) {
            // An RTP header counts its contributing sources in four bits, hence 15. The explicit
            // type brings the converted size and the int bounds to one type.
            RequireWithin<long long>("count of contributing sources", static_cast<long long>(sources.size()), 0, 15);
            for (long long source : sources) {
                RequireWithin("contributing source", source, 0LL, 0xffffffffLL);
            }
        }));
    table.addFieldSet<RtpCmd::SetOutboundPayloadBlock, Session>(
        &Session::payloadBlocks, AfterCatchUp([](const std::vector<wire::RTP::PayloadBlock>& blocks) {
            // The payload type has seven bits in the RTP header and the marker one, so 127 passes
            // and 128 does not. An empty list passes, as does a block without data.
            for (const wire::RTP::PayloadBlock& block : blocks) {
                RequireWithin("payload type", block.payloadType, 0, 127);
                RequireWithin("marker", block.marker, 0, 1);
                RequireAtLeast("time stamp increment", block.timestampIncrement, 0);
                RequireWithin<long long>("payload size", static_cast<long long>(block.data.size()), 0, 1400);
            }
        }));

    RegisterSecurity<RtpCmd::Security, Session>(table);

    table.addOn<RtpCmd::GetLastPackets, Session>([](CommandContext& context, Session& session, std::int32_t count) {
        CaughtUp(context);
        // This has to come before the cast below: -1 would turn into a huge unsigned number, and
        // the minimum would then return all the packets kept.
        RequireAtLeast("packet count", count, 0);
        // Takes the tail of the list and keeps its order. With 5 packets kept, a count of 2
        // returns the fourth and fifth, a count of 9 returns all 5, and 0 returns none.
        const std::size_t kept = std::min<std::size_t>(session.lastPackets.size(), static_cast<std::size_t>(count));
        return std::vector<wire::RTP::PacketInfo>(session.lastPackets.end() - static_cast<long>(kept),
                                                  session.lastPackets.end());
    });
    table.addOn<RtpCmd::GetInboundResults, Session>([](CommandContext& context, Session& session) {
        CaughtUp(context);
        std::vector<wire::RTP::InboundResult> results;
        // One result per source, in the order the session holds them; the list is empty when there
        // are no sources. The loop must follow the catch-up, which may change the sources.
        for (const RtpSource& source : session.sources) {
            results.push_back(source.counters());
        }
        return results;
    });
    table.addOn<RtpCmd::GetOutboundResult, Session>([](CommandContext& context, Session& session) {
        return CaughtUp(context).outboundResult(session, context.state.clock().nowNs());
    });
}

// Adds the RTCP endpoint commands. Most of them only store a field; StartOutbound is the one that
// sets the network to sending reports.
void RegisterRTCPCommands(CommandTable& table)
{
    using Endpoint = RtcpEndpointObject;
    table.add<RtcpCmd::Create>(
        [](CommandContext& context, const RemoteId& port) { return CreateOn<Endpoint>(context, port).id(); });
    table.addOn<RtcpCmd::StartOutbound, Endpoint>([](CommandContext& context, Endpoint& endpoint) {
        RtpNetwork& network = CaughtUp(context);
        if (endpoint.remoteAddress.empty() || endpoint.remotePort == 0) {
            throw Errors::IncompleteConfig();
        }
        // A second start while a report is already scheduled changes nothing, so the running
        // schedule is not reset. The address and port are still checked first, so such a start can
        // fail if the port has been set to 0 since.
        if (!endpoint.nextReportNs) {
            network.startReports(endpoint, context.state.clock().nowNs());
        }
    });
    table.addOn<RtcpCmd::WatchRTPSession, Endpoint>(
        [](CommandContext& context, Endpoint& endpoint, const RemoteId& rtp) {
            CaughtUp(context);
            // Called only for its error when the id does not name an RTP session; the result is
            // dropped. The endpoint keeps the id and not a pointer, so whoever uses it has to look
            // the session up again. A new watch replaces the earlier one.
            context.state.objects().get<RtpSessionObject>(rtp);
            endpoint.watched = rtp;
        });

    table.addFieldSet<RtcpCmd::SetLocalPort, Endpoint>(&Endpoint::localPort, UdpPort("local port"));
    table.addFieldSet<RtcpCmd::SetRemotePort, Endpoint>(&Endpoint::remotePort, UdpPort("remote port"));
    table.addFieldSet<RtcpCmd::SetRemoteIP, Endpoint>(&Endpoint::remoteAddress, AddressText());
    table.addFieldSet<RtcpCmd::SetLocalSSRC, Endpoint>(&Endpoint::localSSRC, Ssrc());
    table.addFieldSet<RtcpCmd::SetPacketizationPeriod, Endpoint>(&Endpoint::packetizationPeriod,
                                                                 NotNegative("packetization period"));
    table.addFieldSet<RtcpCmd::SetSessionBandwidth, Endpoint>(&Endpoint::sessionBandwidth,
                                                              NotNegative("session bandwidth"));
    table.addFieldSet<RtcpCmd::SetTimestampUnit, Endpoint>(&Endpoint::timestampUnit, NotNegative("time stamp unit"));
    // Unlike the loss fraction of a session, this one may be exactly 1.
    table.addFieldSet<RtcpCmd::SetControlTrafficFrag, Endpoint>(
        &Endpoint::controlTrafficFrag,
        AfterCatchUp([](double fraction) { RequireWithin("control traffic fraction", fraction, 0.0, 1.0); }));
    // Texts of any length are stored. Those that go into a report are cut to 255 bytes when
    // RtcpCompound encodes them.
    table.addFieldSet<RtcpCmd::SetSDESCName, Endpoint>(&Endpoint::cname, Anything());
    table.addFieldSet<RtcpCmd::SetSDESName, Endpoint>(&Endpoint::name, Anything());
    table.addFieldSet<RtcpCmd::SetSDESEmail, Endpoint>(&Endpoint::email, Anything());
    table.addFieldSet<RtcpCmd::SetSDESPhone, Endpoint>(&Endpoint::phone, Anything());
    table.addFieldSet<RtcpCmd::SetSDESLoc, Endpoint>(&Endpoint::loc, Anything());
    table.addFieldSet<RtcpCmd::SetSDESNote, Endpoint>(&Endpoint::note, Anything());
    table.addFieldSet<RtcpCmd::SetSDESTool, Endpoint>(&Endpoint::tool, Anything());
    // The send flags are fields apart from the texts: setting a text does not turn its flag on,
    // and clearing a flag keeps the text.
    table.addFieldSet<RtcpCmd::SetSDESSendCName, Endpoint>(&Endpoint::sendCName, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendName, Endpoint>(&Endpoint::sendName, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendEmail, Endpoint>(&Endpoint::sendEmail, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendPhone, Endpoint>(&Endpoint::sendPhone, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendLoc, Endpoint>(&Endpoint::sendLoc, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendNote, Endpoint>(&Endpoint::sendNote, Anything());
    table.addFieldSet<RtcpCmd::SetSDESSendTool, Endpoint>(&Endpoint::sendTool, Anything());
    table.addFieldSet<RtcpCmd::SetMinRtcpPacketSize, Endpoint>(&Endpoint::minPacketSize,
                                                               NotNegative("minimum RTCP packet size"));
    table.addFieldSet<RtcpCmd::SetWrongRtcpMacBytes, Endpoint>(&Endpoint::wrongMac, Anything());
    table.addFieldSet<RtcpCmd::SetDisableRtcpReports, Endpoint>(&Endpoint::disableReports, Anything());
    table.addFieldSet<RtcpCmd::SetDisableRtcpBye, Endpoint>(&Endpoint::disableBye, Anything());
    table.addFieldSet<RtcpCmd::SetEnableRtcpXr, Endpoint>(&Endpoint::enableXr, Anything());
    table.addFieldSet<RtcpCmd::SetSequenceNumbers, Endpoint>(&Endpoint::sequenceNumbers, Anything());
    table.addFieldSet<RtcpCmd::SetOutboundCaptureId, Endpoint>(&Endpoint::outboundCaptureId, Anything());
    // No capture records this endpoint's reports unless named by the client.
    table.addOn<RtcpCmd::GetInboundCaptureId, Endpoint>([](CommandContext& context, Endpoint&) {
        CaughtUp(context);
        // The literal's suffix sets the handler's return type to long long; a plain 0 would make
        // it an int.
        return 0LL;
    });

    RegisterSecurity<RtcpCmd::Security, Endpoint>(table);

    table.addOn<RtcpCmd::GetInboundResults, Endpoint>([](CommandContext& context, Endpoint& endpoint) {
        CaughtUp(context);
        std::vector<wire::RTCP::InboundResult> results;
        // Copies the record of each entry heard, in the order held, and leaves out whatever else
        // the entry carries.
        for (const RtcpHeard& heard : endpoint.heard) {
            results.push_back(heard.record);
        }
        return results;
    });
    table.addOn<RtcpCmd::GetOutboundResult, Endpoint>([](CommandContext& context, Endpoint& endpoint) {
        // Reports due up to now are dealt with before the count is read, so the count does not lag
        // behind the clock.
        CaughtUp(context);
        return wire::RTCP::OutboundResult{endpoint.reportsSent};
    });
}

} // namespace sim
