#pragma once

// RTCP endpoints a server runs on a port. "Create" names the port and answers
// the endpoint's id, which every other command names; the endpoint goes with
// its port (there is no destroy command).
//
// An endpoint sends compound reports (a sender or receiver report, then its
// source description) to its remote address and port once started, about
// the RTP session it watches, and keeps what it hears from other endpoints.
// Flags travel as INT32 1 or 0.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/RTCPRecords.h"
#include "communication/commands/Command.h"
#include "communication/commands/MediaSecurity.h"

namespace Korbalux::Communication::RTCP {

struct Create : Command<RemoteId, RemoteId> {};
struct StartOutbound : Command<void, RemoteId> {};
// The RTP session (by id) whose sending and reception the reports describe.
struct WatchRTPSession : Command<void, RemoteId, RemoteId> {};

struct SetLocalPort : Command<void, RemoteId, std::int32_t> {};
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
struct SetRemoteIP : Command<void, RemoteId, std::string> {};
struct SetLocalSSRC : Command<void, RemoteId, long long> {};
// Milliseconds of media per RTP packet of the watched session.
struct SetPacketizationPeriod : Command<void, RemoteId, std::int32_t> {};
// Session bandwidth, kilobits per second.
struct SetSessionBandwidth : Command<void, RemoteId, std::int32_t> {};
// RTP clock rate of the watched session, Hz.
struct SetTimestampUnit : Command<void, RemoteId, std::int32_t> {};
// Share of the session bandwidth for reports.
struct SetControlTrafficFrag : Command<void, RemoteId, double> {};

// The source-description items and whether each is sent.
struct SetSDESCName : Command<void, RemoteId, std::string> {};
struct SetSDESName : Command<void, RemoteId, std::string> {};
struct SetSDESEmail : Command<void, RemoteId, std::string> {};
struct SetSDESPhone : Command<void, RemoteId, std::string> {};
struct SetSDESLoc : Command<void, RemoteId, std::string> {};
struct SetSDESNote : Command<void, RemoteId, std::string> {};
struct SetSDESTool : Command<void, RemoteId, std::string> {};
struct SetSDESSendCName : Command<void, RemoteId, bool> {};
struct SetSDESSendName : Command<void, RemoteId, bool> {};
struct SetSDESSendEmail : Command<void, RemoteId, bool> {};
struct SetSDESSendPhone : Command<void, RemoteId, bool> {};
struct SetSDESSendLoc : Command<void, RemoteId, bool> {};
struct SetSDESSendNote : Command<void, RemoteId, bool> {};
struct SetSDESSendTool : Command<void, RemoteId, bool> {};

// Bytes below which a compound report is padded.
struct SetMinRtcpPacketSize : Command<void, RemoteId, std::int32_t> {};
// Reports go out with an authentication tag that does not match.
struct SetWrongRtcpMacBytes : Command<void, RemoteId, bool> {};
struct SetDisableRtcpReports : Command<void, RemoteId, bool> {};
struct SetDisableRtcpBye : Command<void, RemoteId, bool> {};
struct SetEnableRtcpXr : Command<void, RemoteId, bool> {};
// The SRTCP index of the reports sent next, as one INT32 node.
struct SetSequenceNumbers : Command<void, RemoteId, std::vector<std::int32_t>> {};
// The capture that records the reports sent; the one that records those received.
struct SetOutboundCaptureId : Command<void, RemoteId, long long> {};
struct GetInboundCaptureId : Command<long long, RemoteId> {};

// One record per remote source heard, in the order they were first heard.
struct GetInboundResults : Command<std::vector<InboundResult>, RemoteId> {};
struct GetOutboundResult : Command<OutboundResult, RemoteId> {};

struct Security : MediaSecurityCommands<Security, EncryptionProtocol, AuthenticationProtocol> {};

using Commands = ConcatCommandLists<
    CommandList<Create, StartOutbound, WatchRTPSession, SetLocalPort, SetRemotePort, SetRemoteIP, SetLocalSSRC,
                SetPacketizationPeriod, SetSessionBandwidth, SetTimestampUnit, SetControlTrafficFrag, SetSDESCName,
                SetSDESName, SetSDESEmail, SetSDESPhone, SetSDESLoc, SetSDESNote, SetSDESTool, SetSDESSendCName,
                SetSDESSendName, SetSDESSendEmail, SetSDESSendPhone, SetSDESSendLoc, SetSDESSendNote, SetSDESSendTool,
                SetMinRtcpPacketSize, SetWrongRtcpMacBytes, SetDisableRtcpReports, SetDisableRtcpBye, SetEnableRtcpXr,
                SetSequenceNumbers, SetOutboundCaptureId, GetInboundCaptureId, GetInboundResults, GetOutboundResult>,
    Security::Commands>;

} // namespace Korbalux::Communication::RTCP
