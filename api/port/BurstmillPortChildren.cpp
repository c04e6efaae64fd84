// The port's child families: one list each, the same three operations.

#include "api/port/BurstmillPort.h"

#include "api/port/BurstmillPortImpl.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/rx/OutOfSequence.h"
#include "api/capture/CaptureRawPacket.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "api/stream/Stream.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"
#include "api/http/HTTPServer.h"
#include "api/tcp/TCPTunnel.h"
#include "api/tcp/TelnetClient.h"

namespace API {

// No layer check is made here, whereas Layer25VlanAdd throws Layer2NotSet before it touches its
// list. The same holds for the other Add calls below.
Stream* BurstmillPort::TxStreamAdd() { return fImpl->streams.Add(*this); }
// The vector is the caller's own copy, but the streams it points to still belong to the port's
// list. Changing the vector does not change the port.
std::vector<Stream*> BurstmillPort::TxStreamGet() { return fImpl->streams.Get(); }
// Because TxStreamGet returns a copy, a caller can loop over that copy and remove streams without
// disturbing the iteration.
void BurstmillPort::TxStreamRemove(Stream& stream) { fImpl->streams.Remove(stream); }

// This list is declared first among the child families in Impl, so at teardown the HTTP servers go
// last of them, yet still before the layer 3.
HTTPServer* BurstmillPort::ProtocolHttpServerAdd() { return fImpl->httpServers.Add(*this); }
std::vector<HTTPServer*> BurstmillPort::ProtocolHttpServerGet() { return fImpl->httpServers.Get(); }
void BurstmillPort::ProtocolHttpServerRemove(HTTPServer& server) { fImpl->httpServers.Remove(server); }

// Plain and multi clients live in separate lists: a client added here does not appear in
// ProtocolHttpMultiClientGet.
HTTPClient* BurstmillPort::ProtocolHttpClientAdd() { return fImpl->httpClients.Add(*this); }
std::vector<HTTPClient*> BurstmillPort::ProtocolHttpClientGet() { return fImpl->httpClients.Get(); }
void BurstmillPort::ProtocolHttpClientRemove(HTTPClient& client) { fImpl->httpClients.Remove(client); }

// At teardown the multi servers go before the multi clients, the reverse of the plain pair, where
// clients go before servers. Impl's field order decides this, not the order of these methods.
HTTPMultiServer* BurstmillPort::ProtocolHttpMultiServerAdd() { return fImpl->httpMultiServers.Add(*this); }
std::vector<HTTPMultiServer*> BurstmillPort::ProtocolHttpMultiServerGet() { return fImpl->httpMultiServers.Get(); }
void BurstmillPort::ProtocolHttpMultiServerRemove(HTTPMultiServer& server) { fImpl->httpMultiServers.Remove(server); }

HTTPMultiClient* BurstmillPort::ProtocolHttpMultiClientAdd() { return fImpl->httpMultiClients.Add(*this); }
std::vector<HTTPMultiClient*> BurstmillPort::ProtocolHttpMultiClientGet() { return fImpl->httpMultiClients.Get(); }
void BurstmillPort::ProtocolHttpMultiClientRemove(HTTPMultiClient& client) { fImpl->httpMultiClients.Remove(client); }

// Released after the latency distributions and before the streams.
LatencyBasic* BurstmillPort::RxLatencyBasicAdd() { return fImpl->latencyBasics.Add(*this); }
std::vector<LatencyBasic*> BurstmillPort::RxLatencyBasicGet() { return fImpl->latencyBasics.Get(); }
void BurstmillPort::RxLatencyBasicRemove(LatencyBasic& analyser) { fImpl->latencyBasics.Remove(analyser); }

// The capability list is not consulted here. A caller who wants to know beforehand asks
// CapabilityIsSupported.
LatencyDistribution* BurstmillPort::RxLatencyDistributionAdd() { return fImpl->latencyDistributions.Add(*this); }
std::vector<LatencyDistribution*> BurstmillPort::RxLatencyDistributionGet()
{
    return fImpl->latencyDistributions.Get();
}
void BurstmillPort::RxLatencyDistributionRemove(LatencyDistribution& analyser)
{
    fImpl->latencyDistributions.Remove(analyser);
}

TriggerBasic* BurstmillPort::RxTriggerBasicAdd() { return fImpl->basicTriggers.Add(*this); }
std::vector<TriggerBasic*> BurstmillPort::RxTriggerBasicGet() { return fImpl->basicTriggers.Get(); }
void BurstmillPort::RxTriggerBasicRemove(TriggerBasic& trigger) { fImpl->basicTriggers.Remove(trigger); }

// Declared last of the child families in Impl, so these triggers are the first of them to go at
// teardown, followed by the basic triggers.
TriggerSizeDistribution* BurstmillPort::RxTriggerSizeDistributionAdd()
{
    return fImpl->sizeDistributionTriggers.Add(*this);
}
std::vector<TriggerSizeDistribution*> BurstmillPort::RxTriggerSizeDistributionGet()
{
    return fImpl->sizeDistributionTriggers.Get();
}
void BurstmillPort::RxTriggerSizeDistributionRemove(TriggerSizeDistribution& trigger)
{
    fImpl->sizeDistributionTriggers.Remove(trigger);
}

OutOfSequence* BurstmillPort::RxOutOfSequenceBasicAdd() { return fImpl->outOfSequenceAnalysers.Add(*this); }
std::vector<OutOfSequence*> BurstmillPort::RxOutOfSequenceBasicGet() { return fImpl->outOfSequenceAnalysers.Get(); }
void BurstmillPort::RxOutOfSequenceBasicRemove(OutOfSequence& analyser)
{
    fImpl->outOfSequenceAnalysers.Remove(analyser);
}

// At teardown the captures go after both trigger lists and before the out-of-sequence analysers.
CaptureRawPacket* BurstmillPort::RxCaptureBasicAdd() { return fImpl->captures.Add(*this); }
std::vector<CaptureRawPacket*> BurstmillPort::RxCaptureBasicGet() { return fImpl->captures.Get(); }
void BurstmillPort::RxCaptureBasicRemove(CaptureRawPacket& capture) { fImpl->captures.Remove(capture); }

// Tunnels outlive the streams and go before the Telnet clients.
TCPTunnel* BurstmillPort::TunnelTcpAdd() { return fImpl->tcpTunnels.Add(*this); }
std::vector<TCPTunnel*> BurstmillPort::TunnelTcpGet() { return fImpl->tcpTunnels.Get(); }
void BurstmillPort::TunnelTcpRemove(TCPTunnel& tunnel) { fImpl->tcpTunnels.Remove(tunnel); }

// After the Telnet clients, teardown continues with the RTCP and RTP endpoints and then the four
// HTTP lists.
TelnetClient* BurstmillPort::ProtocolTelnetClientAdd() { return fImpl->telnetClients.Add(*this); }
std::vector<TelnetClient*> BurstmillPort::ProtocolTelnetClientGet() { return fImpl->telnetClients.Get(); }
void BurstmillPort::ProtocolTelnetClientRemove(TelnetClient& client) { fImpl->telnetClients.Remove(client); }

} // namespace API
