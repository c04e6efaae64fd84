#pragma once

// A test port on a traffic interface: the client-side mirror of one port object
// on the server. It keeps almost nothing of its own: every value (MDL, speed,
// ...) is asked of the server at the call. What it owns is its layer stack, the
// objects created on it and its capability list, built once on first query.
//
// Owned by its traffic interface (BurstmillInterface::PortCreate / PortDestroy),
// which calls Initialize right after construction. Every child reaches the
// server through the port's getClient() and getRemoteId().
//
// Teardown (Finalize): the children go first, in this order: capabilities,
// the child lists (last family first, each list from its first child to its
// last), layer 3, PPPoE clients, VLAN tags, layer 2; then "Port.Destroy" is sent without
// waiting. A port deleted without Finalize sends no "Port.Destroy".
//
// Adding a child family (streams, triggers, ...): declare a ChildList<Child>
// field in BurstmillPort::Impl (api/port/BurstmillPortImpl.h) at the place its
// teardown order asks for (fields are released last-declared first), declare
// XAdd, XGet and XRemove here, and define each in one line in a .cpp that
// includes the child's header:
//     Child* BurstmillPort::XAdd() { return fImpl->x.Add(*this); }
//     std::vector<Child*> BurstmillPort::XGet() { return fImpl->x.Get(); }
//     void BurstmillPort::XRemove(Child& child) { fImpl->x.Remove(child); }
//
// Errors: awaited commands raise the server's error as the connection
// translates it; a lost connection raises the connection error.
// Threads: the API thread only; no locks.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillInterface;
class BurstmillPortResultHistory;
class BurstmillPortResultSnapshot;
class BurstmillServer;
class Capability;
class EthernetConfiguration;
class HTTPClient;
class HTTPMultiClient;
class HTTPMultiServer;
class HTTPServer;
class IPv4Configuration;
class IPv6Configuration;
class PPPoEClient;
class RTCPProtocol;
class RTPProtocol;
class LatencyBasic;
class LatencyDistribution;
class VLANTag;
class OutOfSequence;
class CaptureRawPacket;
class Stream;
class TCPTunnel;
class TelnetClient;
class TriggerBasic;
class TriggerSizeDistribution;

class BurstmillPort : public AbstractObject,
                      public Owner,
                      public Korbalux::RPC::ClientObject<BurstmillPort>,
                      public proxy::Proxiable<BurstmillPort> {
public:
    // Sends "Port.Create" with the interface's id and this client's identity
    // ("user@host") and waits; the server's error (translated by the
    // connection) propagates and nothing is left on either side.
    explicit BurstmillPort(BurstmillInterface& interface);
    ~BurstmillPort() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Name", "MDL" and "Maximum MDL"; the two MDL attributes ask the
    // server each time a description is made.
    const AttributeTable& DescriptionAttributes() const override;
    // Destroys the children (order above), then sends "Port.Destroy" without
    // waiting. Never throws.
    bool Finalize() override;

    // Bytes. Passed to the server unchecked: a value above MDLMaximumGet() is
    // the server's to refuse.
    void MDLSet(unsigned int mdl);
    unsigned int MDLGet() const;
    // The largest MDL the interface allows.
    unsigned int MDLMaximumGet() const;

    // Starts / stops what is configured on the port; the port keeps no state.
    void Start();
    void Stop();
    // Clears the local result history and snapshot where they exist (held
    // pointers stay valid), then the port's counters on the server
    // ("Port.ResetCounters", awaited). Creates no result object.
    void ResultClear();
    // The port's receive counters, made on first use with one request (plus
    // the history's when the server sends no interval duration); the same
    // object afterwards, without a request. A failed first fetch keeps
    // nothing, and the next call tries again.
    BurstmillPortResultSnapshot* ResultGet();
    // The port's receive-counter history, made on first use the same way.
    BurstmillPortResultHistory* ResultHistoryGet();

    const std::string& InterfaceNameGet() const;
    // Bits per second; asks the server as BurstmillInterface::SpeedGet does.
    long long InterfaceSpeedGet() const;
    long long InterfaceSwitchIdGet() const;

    BurstmillInterface& GetBurstmillInterface() const;
    // The connection that owns the port's interface; sends nothing.
    BurstmillServer* ServerGet() const;

    // ---- Layer stack ---------------------------------------------------------
    // One layer 2 (Ethernet II), any number of VLAN tags and PPPoE clients on
    // it, at most one layer 3 (IPv4 or IPv6). Nothing is ever taken back but
    // VLAN tags and PPPoE clients. The
    // checks run before anything is built or sent; errors are ConfigError
    // refinements: Layer2NotSet, Layer2EthIINotSet, Layer2AlreadySet,
    // Layer3NotSet, Layer3AlreadySet. Returned objects belong to the port.

    // Layer2AlreadySet when the port has a layer 2. Sends nothing.
    EthernetConfiguration* Layer2EthIISet();
    // Layer2NotSet without a layer 2; Layer2EthIINotSet when it is not Ethernet II.
    EthernetConfiguration* Layer2EthIIGet();

    // Layer2NotSet without a layer 2; the tag's constructor talks to the server.
    VLANTag* Layer25VlanAdd();
    // Bottom-up, in order of addition; a copy.
    std::vector<VLANTag*> Layer25VlanGet();
    // Destroys the tag if this port holds it; anything else is ignored.
    void Layer25VlanRemove(VLANTag& tag);

    // Layer2NotSet without a layer 2; the client's constructor and Initialize
    // talk to the server. Each call adds one more client.
    PPPoEClient* Layer25PPPoEAdd();
    // In order of addition; a copy.
    std::vector<PPPoEClient*> Layer25PPPoEGet();
    // Destroys the client (sending nothing) if this port holds it; anything
    // else is ignored.
    void Layer25PPPoERemove(PPPoEClient& client);

    // Layer2NotSet without a layer 2, then Layer3AlreadySet with a layer 3.
    IPv4Configuration* Layer3IPv4Set();
    // Layer3NotSet without a layer 3; null when the layer 3 is IPv6.
    IPv4Configuration* Layer3IPv4Get();
    IPv6Configuration* Layer3IPv6Set();
    // Layer3NotSet without a layer 3; null when the layer 3 is IPv4.
    IPv6Configuration* Layer3IPv6Get();

    // ---- Child families ------------------------------------------------------
    // Add creates the child on the server and appends it; Get is a copy of the
    // list in creation order; Remove destroys a child of this port's list and
    // ignores any other object.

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

    // RTP and RTCP endpoints ("RTP.Create", "RTCP.Create"). Removing one sends
    // nothing: the port's own destroy command removes them on the server.
    RTPProtocol* ProtocolRtpAdd();
    std::vector<RTPProtocol*> ProtocolRtpGet();
    void ProtocolRtpRemove(RTPProtocol& endpoint);
    RTCPProtocol* ProtocolRtcpAdd();
    std::vector<RTCPProtocol*> ProtocolRtcpGet();
    void ProtocolRtcpRemove(RTCPProtocol& endpoint);

    // Port-mapping tunnels: created stopped; removing one stops it and sends
    // nothing (a tunnel has no server object).
    TCPTunnel* TunnelTcpAdd();
    std::vector<TCPTunnel*> TunnelTcpGet();
    void TunnelTcpRemove(TCPTunnel& tunnel);
    // Telnet clients ("Telnet.Client.Create"; Layer3NotSet without a layer 3,
    // before anything is sent). Removing one sends "Telnet.Client.Destroy".
    TelnetClient* ProtocolTelnetClientAdd();
    std::vector<TelnetClient*> ProtocolTelnetClientGet();
    void ProtocolTelnetClientRemove(TelnetClient& client);

    // ---- Capabilities --------------------------------------------------------
    // Built on the first query from "Port.CapabilitiesGet" (when the server
    // lists it) completed by defaults derived from the server's version and
    // series and the physical interface's type; kept for the port's life. A
    // query that fails builds nothing and the next one tries again.

    // Booleans, then integers, then texts; a copy.
    std::vector<Capability*> CapabilityListGet() const;
    // The first whose name equals `name` (case-sensitive); UnsupportedConfig
    // "Capability <name> is not available!" otherwise.
    Capability* CapabilityGetByName(const std::string& name) const;
    // The value read as a truth value (integer > 0, text not empty); false for
    // a name not in the list. Other errors propagate.
    bool CapabilityIsSupported(const std::string& name) const;

    struct Impl;

private:
    // As the owner of its results and analysers: the port itself, and its
    // history (made on the first call).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    // Present from construction until Finalize (or destruction).
    std::unique_ptr<Impl> fImpl;
    BurstmillInterface& interface_;
};

} // namespace API
