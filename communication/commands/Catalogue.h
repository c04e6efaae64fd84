#pragma once

// Every command of a traffic server, by wire area (an area's sampled results by
// its SampledResults list). A command added to an area joins its area's list;
// the simulator refuses to register a command that is not here, and a test
// checks that it serves every one.

#include "communication/commands/Capture.h"
#include "communication/commands/Command.h"
#include "communication/commands/DHCPv4.h"
#include "communication/commands/DHCPv6.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/ICMP.h"
#include "communication/commands/ICMPv6.h"
#include "communication/commands/IGMP.h"
#include "communication/commands/Interface.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/IPv6.h"
#include "communication/commands/Latency.h"
#include "communication/commands/MLD.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/PacketDump.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/PPP.h"
#include "communication/commands/PPPoE.h"
#include "communication/commands/RTCP.h"
#include "communication/commands/RTP.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/ScheduleGroup.h"
#include "communication/commands/Server.h"
#include "communication/commands/SizeDistribution.h"
#include "communication/commands/SizeDistributionResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/TCPSessionInfo.h"
#include "communication/commands/TCPSocket.h"
#include "communication/commands/Telnet.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"
#include "communication/commands/VLAN.h"

namespace Korbalux::Communication {

using Catalogue = ConcatCommandLists<
    Server::Commands, Interface::Commands, Port::Commands, Port::Results::Commands, VLAN::Commands, IPv4::Commands,
    IPv6::Commands, Schedule::Commands, ScheduleGroup::Commands, Stream::Commands, Stream::Results::Commands,
    Frame::Commands, Frame::ResultCommands, FrameModifier::Commands, DHCPv4::Commands, DHCPv4::SessionInfo::Commands,
    DHCPv6::Commands, DHCPv6::SessionInfo::Commands, PPPoE::Client::Commands, PPP::Commands, Trigger::Commands,
    SizeDistribution::Commands, OutOfSequence::Commands, Latency::Basic::Commands, Latency::Tracker::Commands,
    Trigger::Results::Commands, SizeDistribution::ResultCommands, OutOfSequence::Results::Commands,
    ICMPv4::EchoCommands::Commands, PacketDump::Commands, ICMPv6::EchoCommands::Commands,
    Latency::Basic::Results::Commands, Latency::Tracker::Results::Commands, Capture::Commands, RTP::Commands,
    RTCP::Commands, HTTP::Client::Commands, HTTP::Server::Commands, HTTP::MultiClient::Commands,
    HTTP::MultiServer::Commands, IGMP::Membership::Commands, MLD::Membership::Commands, HTTP::SessionInfo::Commands,
    TCP::SessionInfo::Commands, TCP::Socket::Commands, Telnet::Client::Commands>;

} // namespace Korbalux::Communication
