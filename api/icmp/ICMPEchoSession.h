#pragma once

// An ICMP echo (ping) session on a port's IPv4 configuration, as
// ICMPProtocol.SessionAdd makes it: the traffic server sends echo requests to
// one destination (RemoteAddressSet), one at a time (EchoRequestSend) or in a
// timed loop (EchoLoopStart), and counts requests and replies (SessionInfoGet).
//
// Every setting is kept here as last accepted by the server, so the getters
// send nothing; setters and actions wait for the server.
//
// Made only by ICMPProtocol::SessionAdd, which owns it; it sends
// "ICMPv4.CreateSession" when made. Finalize removes the session on the
// server ("ICMPv4.DestroySession", not awaited).
//
// Errors: the server checks every number; its refusal arrives as the API
// exception of the connection's translation and leaves the setting as it was.
// The client checks only that the
// destination is an IPv4 address.
//
// Everything but the TTL, the type of service, the counters' clearing and the
// protocol is the echo session's of every family (EchoSessionCore.h):
// RemoteAddressGet/Set (BadIPAddress with the text, nothing sent, unless an
// IPv4 address text), IdentifierGet, DataSizeGet/Set (bytes after the ICMP
// header, 56 at first; kept once the server took it), EchoLoopIntervalGet/Set, EchoLoopCountGet/Set,
// EchoRequestSend, EchoLoopStart/Stop, SessionInfoGet. Initialize sends the
// data size, loop count, loop interval and TTL, in that order; the
// description attributes are "PacketSize" and "DestinationIP".
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/icmp/EchoSessionCore.h"
#include "api/icmp/ICMPEchoFamily.h"

namespace API {

extern template class EchoSessionCore<ICMPEchoFamily>;

class ICMPEchoSession : public EchoSessionCore<ICMPEchoFamily>, public proxy::Proxiable<ICMPEchoSession> {
public:
    // Its name, the destination's attribute, the first TTL or hop limit, and
    // the two rules of its own (EchoSessionRules).
    static constexpr EchoSessionRules kRules{
        .name = "ICMPSession", .destination = "DestinationIP", .hopLimit = 255, .destroyAwaited = false};

    // Sends "ICMPv4.CreateSession" with the port's id and `identifier`
    // (unchecked); its refusal propagates and nothing is made.
    using EchoSessionCore::EchoSessionCore;

    // The time to live of the echo requests' IPv4 header (255 at first). The
    // setter sends it and waits, keeping it once accepted; the getter sends
    // nothing.
    int TtlGet() const { return HopLimit(); }
    void TtlSet(int ttl) { SendHopLimit(ttl); }
    // The type of service byte of the echo requests' IPv4 header (0 at
    // first). The setter sends it and waits, keeping it once accepted; the
    // getter sends nothing.
    int TypeOfServiceGet() const { return TrafficClass(); }
    void TypeOfServiceSet(int value) const { SendTrafficClass(value); }
    // Sets the session's counters on the server to zero, and waits.
    void EchoStatsClear() { ClearCounters(); }
    // The ICMP protocol object the session belongs to; sends nothing.
    ICMPProtocol* GetICMPProtocol() { return &ProtocolGet(); }
};

} // namespace API
