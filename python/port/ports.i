// The test port: MDL, start and stop, counters, its interface, its layer stack
// and its capabilities. Ports come from BurstmillServer.PortCreate or
// BurstmillInterface.PortCreate; the objects a port returns belong to it.

%{
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "api/port/VLANTag.h"
#include "api/ppp/PPPoEClient.h"
#include "api/stream/Stream.h"
#include "api/core/Capabilities.h"
%}

namespace API {
class Capability;
class VLANTag;
class PPPoEClient;
class Stream;
class TriggerBasic;
class TriggerSizeDistribution;
class OutOfSequence;
class CaptureRawPacket;
class BurstmillPortResultSnapshot;
class BurstmillPortResultHistory;
class IPv4Configuration;
class IPv6Configuration;
class LatencyBasic;
class LatencyDistribution;
class HTTPServer;
class HTTPClient;
class HTTPMultiServer;
class HTTPMultiClient;
class TCPTunnel;
class TelnetClient;

class BurstmillPort : public AbstractObject {
public:
    void MDLSet(unsigned int mdl);
    unsigned int MDLGet() const;
    unsigned int MDLMaximumGet() const;
    void Start();
    void Stop();
    void ResultClear();
    BurstmillPortResultSnapshot* ResultGet();
    BurstmillPortResultHistory* ResultHistoryGet();
    const std::string& InterfaceNameGet() const;
    long long InterfaceSpeedGet() const;
    long long InterfaceSwitchIdGet() const;
    BurstmillInterface& GetBurstmillInterface() const;
    BurstmillServer* ServerGet() const;

    EthernetConfiguration* Layer2EthIISet();
    EthernetConfiguration* Layer2EthIIGet();
    VLANTag* Layer25VlanAdd();
    std::vector<VLANTag*> Layer25VlanGet();
    void Layer25VlanRemove(VLANTag& tag);
    PPPoEClient* Layer25PPPoEAdd();
    std::vector<PPPoEClient*> Layer25PPPoEGet();
    void Layer25PPPoERemove(PPPoEClient& client);
    IPv4Configuration* Layer3IPv4Set();
    IPv4Configuration* Layer3IPv4Get();
    IPv6Configuration* Layer3IPv6Set();
    IPv6Configuration* Layer3IPv6Get();

    Stream* TxStreamAdd();
    std::vector<Stream*> TxStreamGet();
    void TxStreamRemove(Stream& stream);
    HTTPServer* ProtocolHttpServerAdd();
    std::vector<HTTPServer*> ProtocolHttpServerGet();
    void ProtocolHttpServerRemove(HTTPServer& server);
    HTTPClient* ProtocolHttpClientAdd();
    std::vector<HTTPClient*> ProtocolHttpClientGet();
    void ProtocolHttpClientRemove(HTTPClient& client);
    HTTPMultiServer* ProtocolHttpMultiServerAdd();
    std::vector<HTTPMultiServer*> ProtocolHttpMultiServerGet();
    void ProtocolHttpMultiServerRemove(HTTPMultiServer& server);
    HTTPMultiClient* ProtocolHttpMultiClientAdd();
    std::vector<HTTPMultiClient*> ProtocolHttpMultiClientGet();
    void ProtocolHttpMultiClientRemove(HTTPMultiClient& client);
    TCPTunnel* TunnelTcpAdd();
    std::vector<TCPTunnel*> TunnelTcpGet();
    void TunnelTcpRemove(TCPTunnel& tunnel);
    TelnetClient* ProtocolTelnetClientAdd();
    std::vector<TelnetClient*> ProtocolTelnetClientGet();
    void ProtocolTelnetClientRemove(TelnetClient& client);
    TriggerBasic* RxTriggerBasicAdd();
    std::vector<TriggerBasic*> RxTriggerBasicGet();
    void RxTriggerBasicRemove(TriggerBasic& trigger);
    TriggerSizeDistribution* RxTriggerSizeDistributionAdd();
    std::vector<TriggerSizeDistribution*> RxTriggerSizeDistributionGet();
    void RxTriggerSizeDistributionRemove(TriggerSizeDistribution& trigger);
    OutOfSequence* RxOutOfSequenceBasicAdd();
    std::vector<OutOfSequence*> RxOutOfSequenceBasicGet();
    void RxOutOfSequenceBasicRemove(OutOfSequence& analyser);
    CaptureRawPacket* RxCaptureBasicAdd();
    std::vector<CaptureRawPacket*> RxCaptureBasicGet();
    void RxCaptureBasicRemove(CaptureRawPacket& capture);

    LatencyBasic* RxLatencyBasicAdd();
    std::vector<LatencyBasic*> RxLatencyBasicGet();
    void RxLatencyBasicRemove(LatencyBasic& analyser);
    LatencyDistribution* RxLatencyDistributionAdd();
    std::vector<LatencyDistribution*> RxLatencyDistributionGet();
    void RxLatencyDistributionRemove(LatencyDistribution& analyser);

    std::vector<Capability*> CapabilityListGet() const;
    Capability* CapabilityGetByName(const std::string& name) const;
    bool CapabilityIsSupported(const std::string& name) const;
};
}
