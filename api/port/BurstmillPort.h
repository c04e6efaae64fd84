#pragma once

// A test port on a traffic interface, as BurstmillServer.PortCreate or
// BurstmillInterface.PortCreate makes it: a script sets up its layers
// (Layer2EthIISet, Layer3IPv4Set, ...), adds what it sends (TxStreamAdd,
// ProtocolHttpClientAdd, ...) and what receives and measures
// (RxTriggerBasicAdd, RxLatencyBasicAdd, ...), and reads its receive counters
// (ResultGet). Every value it reports is asked of the server at the call.
//
// The client-side mirror of one port object on the server. It keeps almost
// nothing of its own; what it owns is its layer stack, the objects created on
// it and its capability list, built once on first query.
//
// Owned by its traffic interface (BurstmillInterface::PortCreate / PortDestroy),
// which calls Initialize right after construction. Every child reaches the
// server through the port's getClient() and getRemoteId().
//
// Teardown (Finalize): the children go first, in this order: capabilities,
// the child lists (last family first, each list from its first child to its
// last), layer 3, PPPoE clients, VLAN tags, layer 2; then "Port.Destroy" is sent and
// awaited. A port deleted without Finalize sends no "Port.Destroy".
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
    // Destroys the children (order above), then sends "Port.Destroy" and
    // waits for the answer (SendForRemoval, api/core/ChildObject.h): its
    // refusal or the lost connection propagates, which the owning handle logs
    // as a removal that failed.
    bool Finalize() override;

    // The port's MDL: its longest frame, in bytes from the Ethernet header on,
    // without the FCS. The setter sends it unchecked and waits (a value above
    // MDLMaximumGet() is the server's to refuse); the getter asks the server
    // every time.
    void MDLSet(unsigned int mdl);
    unsigned int MDLGet() const;
    // The largest MDL the interface allows.
    unsigned int MDLMaximumGet() const;

    // Has the server start what is configured on the port (its streams and
    // analysers), and waits for its answer; the port keeps no state.
    void Start();
    // Has the server stop what is configured on the port, and waits for its
    // answer; the port keeps no state.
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

    // The name of the interface the port was created on; sends nothing.
    const std::string& InterfaceNameGet() const;
    // The interface's speed, in bits per second; asks the server as
    // BurstmillInterface.SpeedGet does.
    long long InterfaceSpeedGet() const;
    // The id of the switch the interface belongs to, as
    // BurstmillInterface.SwitchIdGet reads it.
    long long InterfaceSwitchIdGet() const;

    // The interface the port was created on; sends nothing.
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
    // Sends nothing.
    EthernetConfiguration* Layer2EthIIGet();

    // Layer2NotSet without a layer 2; the tag's constructor talks to the server.
    VLANTag* Layer25VlanAdd();
    // Bottom-up, in order of addition; a copy. Sends nothing.
    std::vector<VLANTag*> Layer25VlanGet();
    // Destroys the tag if this port holds it; anything else is ignored.
    void Layer25VlanRemove(VLANTag& tag);

    // Layer2NotSet without a layer 2; the client's constructor and Initialize
    // talk to the server. Each call adds one more client.
    PPPoEClient* Layer25PPPoEAdd();
    // In order of addition; a copy. Sends nothing.
    std::vector<PPPoEClient*> Layer25PPPoEGet();
    // Destroys the client (sending nothing) if this port holds it; anything
    // else is ignored.
    void Layer25PPPoERemove(PPPoEClient& client);

    // Makes the port's layer 3 an IPv4 configuration (whose constructor talks
    // to the server) and returns it: Layer2NotSet without a layer 2, then
    // Layer3AlreadySet with a layer 3.
    IPv4Configuration* Layer3IPv4Set();
    // Layer3NotSet without a layer 3; null when the layer 3 is IPv6. Sends nothing.
    IPv4Configuration* Layer3IPv4Get();
    // Makes the port's layer 3 an IPv6 configuration (whose constructor talks
    // to the server) and returns it: Layer2NotSet without a layer 2, then
    // Layer3AlreadySet with a layer 3.
    IPv6Configuration* Layer3IPv6Set();
    // Layer3NotSet without a layer 3; null when the layer 3 is IPv4. Sends nothing.
    IPv6Configuration* Layer3IPv6Get();

    // ---- Child families ------------------------------------------------------
    // Add creates the child on the server and appends it; Get is a copy of the
    // list in creation order; Remove destroys a child of this port's list and
    // ignores any other object.

    // A new Stream: a stream of frames the port sends; created on the server (its
    // creation command, awaited) and kept last in the port's list. A failure adds
    // nothing.
    Stream* TxStreamAdd();
    // The port's Stream objects in creation order (a new list); sends nothing.
    std::vector<Stream*> TxStreamGet();
    // Destroys the Stream, on the server too (its destroy command, not awaited),
    // when this port holds it; any other object is ignored.
    void TxStreamRemove(Stream& stream);
    // A new HTTPServer: an HTTP server listening on the port; created on the
    // server (its creation command, awaited) and kept last in the port's list. A
    // failure adds nothing.
    HTTPServer* ProtocolHttpServerAdd();
    // The port's HTTPServer objects in creation order (a new list); sends nothing.
    std::vector<HTTPServer*> ProtocolHttpServerGet();
    // Destroys the HTTPServer, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void ProtocolHttpServerRemove(HTTPServer& server);
    // A new HTTPClient: a single-request HTTP client on the port; created on the
    // server (its creation command, awaited) and kept last in the port's list. A
    // failure adds nothing.
    HTTPClient* ProtocolHttpClientAdd();
    // The port's HTTPClient objects in creation order (a new list); sends nothing.
    std::vector<HTTPClient*> ProtocolHttpClientGet();
    // Destroys the HTTPClient, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void ProtocolHttpClientRemove(HTTPClient& client);
    // A new HTTPMultiServer: a multi-session HTTP server on the port; created on
    // the server (its creation command, awaited) and kept last in the port's list.
    // A failure adds nothing.
    HTTPMultiServer* ProtocolHttpMultiServerAdd();
    // The port's HTTPMultiServer objects in creation order (a new list); sends
    // nothing.
    std::vector<HTTPMultiServer*> ProtocolHttpMultiServerGet();
    // Destroys the HTTPMultiServer, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void ProtocolHttpMultiServerRemove(HTTPMultiServer& server);
    // A new HTTPMultiClient: a multi-session HTTP client (a flow of requests) on
    // the port; created on the server (its creation command, awaited) and kept
    // last in the port's list. A failure adds nothing.
    HTTPMultiClient* ProtocolHttpMultiClientAdd();
    // The port's HTTPMultiClient objects in creation order (a new list); sends
    // nothing.
    std::vector<HTTPMultiClient*> ProtocolHttpMultiClientGet();
    // Destroys the HTTPMultiClient, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void ProtocolHttpMultiClientRemove(HTTPMultiClient& client);
    // A new TriggerBasic: a basic trigger, counting the frames the port receives
    // that pass its filter; created on the server (its creation command, awaited)
    // and kept last in the port's list. A failure adds nothing.
    TriggerBasic* RxTriggerBasicAdd();
    // The port's TriggerBasic objects in creation order (a new list); sends
    // nothing.
    std::vector<TriggerBasic*> RxTriggerBasicGet();
    // Destroys the TriggerBasic, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void RxTriggerBasicRemove(TriggerBasic& trigger);
    // A new TriggerSizeDistribution: a size-distribution trigger, counting the
    // received frames that pass its filter by size; created on the server (its
    // creation command, awaited) and kept last in the port's list. A failure adds
    // nothing.
    TriggerSizeDistribution* RxTriggerSizeDistributionAdd();
    // The port's TriggerSizeDistribution objects in creation order (a new list);
    // sends nothing.
    std::vector<TriggerSizeDistribution*> RxTriggerSizeDistributionGet();
    // Destroys the TriggerSizeDistribution, on the server too (its destroy
    // command, not awaited), when this port holds it; any other object is ignored.
    void RxTriggerSizeDistributionRemove(TriggerSizeDistribution& trigger);
    // A new OutOfSequence: an out-of-sequence analyser, checking the sequence-
    // number tags of the frames the port receives; created on the server (its
    // creation command, awaited) and kept last in the port's list. A failure adds
    // nothing.
    OutOfSequence* RxOutOfSequenceBasicAdd();
    // The port's OutOfSequence objects in creation order (a new list); sends
    // nothing.
    std::vector<OutOfSequence*> RxOutOfSequenceBasicGet();
    // Destroys the OutOfSequence, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void RxOutOfSequenceBasicRemove(OutOfSequence& analyser);
    // A new CaptureRawPacket: a raw packet capture of the frames the port
    // receives; created on the server (its creation command, awaited) and kept
    // last in the port's list. A failure adds nothing.
    CaptureRawPacket* RxCaptureBasicAdd();
    // The port's CaptureRawPacket objects in creation order (a new list); sends
    // nothing.
    std::vector<CaptureRawPacket*> RxCaptureBasicGet();
    // Destroys the CaptureRawPacket, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void RxCaptureBasicRemove(CaptureRawPacket& capture);
    // A new LatencyBasic: a basic latency analyser, measuring the latency of the
    // time-stamp-tagged frames the port receives; created on the server (its
    // creation command, awaited) and kept last in the port's list. A failure adds
    // nothing.
    LatencyBasic* RxLatencyBasicAdd();
    // The port's LatencyBasic objects in creation order (a new list); sends
    // nothing.
    std::vector<LatencyBasic*> RxLatencyBasicGet();
    // Destroys the LatencyBasic, on the server too (its destroy command, not
    // awaited), when this port holds it; any other object is ignored.
    void RxLatencyBasicRemove(LatencyBasic& analyser);
    // A new LatencyDistribution: a latency-distribution analyser, counting the
    // tagged frames the port receives by latency; created on the server (its
    // creation command, awaited) and kept last in the port's list. A failure adds
    // nothing.
    LatencyDistribution* RxLatencyDistributionAdd();
    // The port's LatencyDistribution objects in creation order (a new list); sends
    // nothing.
    std::vector<LatencyDistribution*> RxLatencyDistributionGet();
    // Destroys the LatencyDistribution, on the server too (its destroy command,
    // not awaited), when this port holds it; any other object is ignored.
    void RxLatencyDistributionRemove(LatencyDistribution& analyser);

    // A new RTP endpoint ("RTP.Create", awaited), kept last in the port's list.
    RTPProtocol* ProtocolRtpAdd();
    // The port's RTP endpoints in creation order (a new list); sends nothing.
    std::vector<RTPProtocol*> ProtocolRtpGet();
    // Drops the RTP endpoint when this port holds it; sends nothing: the
    // port's own destroy command removes it on the server.
    void ProtocolRtpRemove(RTPProtocol& endpoint);
    // A new RTCP endpoint ("RTCP.Create", awaited), kept last in the port's
    // list.
    RTCPProtocol* ProtocolRtcpAdd();
    // The port's RTCP endpoints in creation order (a new list); sends nothing.
    std::vector<RTCPProtocol*> ProtocolRtcpGet();
    // Drops the RTCP endpoint when this port holds it; sends nothing: the
    // port's own destroy command removes it on the server.
    void ProtocolRtcpRemove(RTCPProtocol& endpoint);

    // A new port-mapping tunnel, created stopped (a tunnel has no server
    // object), kept last in the port's list; sends nothing.
    TCPTunnel* TunnelTcpAdd();
    // The port's tunnels in creation order (a new list); sends nothing.
    std::vector<TCPTunnel*> TunnelTcpGet();
    // Stops the tunnel and drops it when this port holds it; sends nothing.
    void TunnelTcpRemove(TCPTunnel& tunnel);
    // A new telnet client ("Telnet.Client.Create", awaited; Layer3NotSet
    // without a layer 3, before anything is sent), kept last in the port's
    // list.
    TelnetClient* ProtocolTelnetClientAdd();
    // The port's telnet clients in creation order (a new list); sends nothing.
    std::vector<TelnetClient*> ProtocolTelnetClientGet();
    // Destroys the telnet client ("Telnet.Client.Destroy") when this port
    // holds it; any other object is ignored.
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
