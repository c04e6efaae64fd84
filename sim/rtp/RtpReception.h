#pragma once

// The receiving side of RFC 3550 over one source's reception state
// (RtpSource): which packets count (appendix A.1), the interarrival jitter
// (A.8, kept in nanoseconds) and the report block about a source (A.3).
//
// Threads: the server's loop thread only.

#include <cstdint>

#include "communication/RTCPRecords.h"
#include "sim/rtp/RtpObjects.h"

namespace sim::rtp {

// A source first heard with sequence number `seq`: on probation until enough
// packets in sequence follow.
RtpSource FirstHeard(std::uint32_t ssrc, std::uint16_t seq);

// Whether the packet with sequence number `seq` counts (A.1's update_seq):
// moves the source's sequence state on and counts a bad or misordered packet.
// The caller counts a packet that counts as received.
bool SequenceCounts(RtpSource& source, std::uint16_t seq);

// A counted packet with RTP timestamp `timestamp` arrived at `arrivalNs`
// (server clock) at a receiver whose media clock runs at `clockHz`: the
// source's transit, jitter and timestamp wraps move on.
void CountArrival(RtpSource& source, std::uint32_t timestamp, long long arrivalNs, double clockHz);

// The report block about `source` at a media clock of `clockHz`; moves the
// source's prior counts on.
Korbalux::Communication::RTCP::ReceiverDetails ReportBlock(RtpSource& source, double clockHz);

// The middle 32 bits of the NTP form of a server time in nanoseconds.
long long NtpMiddle(long long ns);

} // namespace sim::rtp
