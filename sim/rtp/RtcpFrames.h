#pragma once

// The compound RTCP reports of the simulated endpoints as frames, as captures
// and packet dumps see them (sim/traffic/FrameTap.h): a sender report when the
// watched session has sent, else a receiver report, with one report block per
// source, then a source description of the items chosen (RFC 3550, 6.4 and
// 6.5), in a UDP datagram from the endpoint's local port to its remote
// address and port.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>

#include "sim/rtp/RtpObjects.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/traffic/FrameTap.h"

namespace sim {

class ObjectTable;
class PortObject;

// The RTCP packets of `report`.
traffic::FrameBytes RtcpCompound(const RtcpReport& report);

// What builds the frame of `report`, which `endpoint` on `sender` sends to
// `receiver`'s MAC: copies of everything it needs.
FrameBuild RtcpFrameBuild(const ObjectTable& objects, const RtcpEndpointObject& endpoint, const PortObject& sender,
                          const PortObject& receiver, const RtcpReport& report);

} // namespace sim
