#pragma once

// RTP sessions a server runs on a port. "Create" names the port and answers
// the session's id, which every other command names; the session goes with
// its port (there is no destroy command).
//
// Ports are UDP ports; the remote address is a text. The inter-packet gap
// travels in nanoseconds, the loss fraction as a share of 1, the time-stamp
// units as the receiver's RTP clock rate in Hz.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/RTPRecords.h"
#include "communication/commands/Command.h"
#include "communication/commands/MediaSecurity.h"

namespace Korbalux::Communication::RTP {

struct Create : Command<RemoteId, RemoteId> {};
// Reception on the local port starts and stops.
struct StartInbound : Command<void, RemoteId> {};
struct StopInbound : Command<void, RemoteId> {};
// Sending to the remote address and port starts (again, from the current settings).
struct StartOutbound : Command<void, RemoteId> {};

struct SetLocalPort : Command<void, RemoteId, std::int32_t> {};
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
// The 32-bit SSRC, zero-extended.
struct SetLocalSSRC : Command<void, RemoteId, long long> {};
struct SetOutboundInterPacketGap : Command<void, RemoteId, long long> {};
// Bytes of RTP packet (header and payload) below which the payload is padded.
struct SetOutboundMinimumPacketSize : Command<void, RemoteId, std::int32_t> {};
struct SetOutboundLossFraction : Command<void, RemoteId, double> {};
// The first RTP timestamp; its low 32 bits are sent.
struct SetOutboundInitialTimeStamp : Command<void, RemoteId, long long> {};
// Packets go out with an authentication tag that does not match.
struct SetOutboundForceWrongMac : Command<void, RemoteId, bool> {};
struct SetInboundTimeStampUnits : Command<void, RemoteId, double> {};
// Received packets the session keeps for GetLastPackets.
struct SetInboundPayloadBufferSize : Command<void, RemoteId, std::int32_t> {};
// The CSRC list of every packet sent (at most 15).
struct SetOutboundContributingSources : Command<void, RemoteId, std::vector<long long>> {};
struct SetOutboundPayloadBlock : Command<void, RemoteId, std::vector<PayloadBlock>> {};

// The last `count` packets kept, oldest first.
struct GetLastPackets : Command<std::vector<PacketInfo>, RemoteId, std::int32_t> {};
// One counter map per source heard, in the order they were first heard.
struct GetInboundResults : Command<std::vector<InboundResult>, RemoteId> {};
struct GetOutboundResult : Command<OutboundResult, RemoteId> {};

struct Security : MediaSecurityCommands<Security, EncryptionProtocol, AuthenticationProtocol> {};

using Commands = ConcatCommandLists<
    CommandList<Create, StartInbound, StopInbound, StartOutbound, SetLocalPort, SetRemoteAddress, SetRemotePort,
                SetLocalSSRC, SetOutboundInterPacketGap, SetOutboundMinimumPacketSize, SetOutboundLossFraction,
                SetOutboundInitialTimeStamp, SetOutboundForceWrongMac, SetInboundTimeStampUnits,
                SetInboundPayloadBufferSize, SetOutboundContributingSources, SetOutboundPayloadBlock, GetLastPackets,
                GetInboundResults, GetOutboundResult>,
    Security::Commands>;

} // namespace Korbalux::Communication::RTP
