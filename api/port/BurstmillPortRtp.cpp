// The port's RTP and RTCP endpoints: one list each, the same three operations.

#include "api/port/BurstmillPort.h"

#include "api/port/BurstmillPortImpl.h"
#include "api/rtp/RTCPProtocol.h"
#include "api/rtp/RTPProtocol.h"

namespace API {

RTPProtocol* BurstmillPort::ProtocolRtpAdd() { return fImpl->rtpEndpoints.Add(*this); }
std::vector<RTPProtocol*> BurstmillPort::ProtocolRtpGet() { return fImpl->rtpEndpoints.Get(); }
void BurstmillPort::ProtocolRtpRemove(RTPProtocol& endpoint) { fImpl->rtpEndpoints.Remove(endpoint); }

RTCPProtocol* BurstmillPort::ProtocolRtcpAdd() { return fImpl->rtcpEndpoints.Add(*this); }
std::vector<RTCPProtocol*> BurstmillPort::ProtocolRtcpGet() { return fImpl->rtcpEndpoints.Get(); }
void BurstmillPort::ProtocolRtcpRemove(RTCPProtocol& endpoint) { fImpl->rtcpEndpoints.Remove(endpoint); }

} // namespace API
