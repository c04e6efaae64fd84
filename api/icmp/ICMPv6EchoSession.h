#pragma once

// An ICMPv6 echo (ping) session on a port's IPv6 configuration, as
// ICMPv6Protocol.SessionAdd makes it: the traffic server sends echo requests to
// one destination (RemoteAddressSet), one at a time (EchoRequestSend) or in a
// timed loop (EchoLoopStart), and counts requests and replies (SessionInfoGet).
//
// Every setting is kept here as last accepted by the server, so the getters
// send nothing; setters and actions wait for the server.
//
// Made only by ICMPv6Protocol::SessionAdd, which owns it; it sends
// "ICMPv6.CreateSession" when made. Finalize drops the session information,
// then sends "ICMPv6.DestroySession" and waits: a refusal propagates (the
// owner's deleter logs it).
//
// Errors: the server checks every number; its refusal arrives as the API
// exception of the connection's translation and leaves the setting as it was.
// The client checks only that the destination is an IPv6 address.
//
// Everything but the hop limit, the traffic class, the counters' clearing and
// the protocol is the echo session's of every family (EchoSessionCore.h):
// RemoteAddressGet/Set (BadIPAddress with the text, nothing sent, unless an
// IPv6 address text; kept as written), IdentifierGet, DataSizeGet/Set (bytes
// after the ICMPv6 header, 56 at first), EchoLoopIntervalGet/Set,
// EchoLoopCountGet/Set, EchoRequestSend, EchoLoopStart/Stop, SessionInfoGet.
// Initialize sends the data size, loop count, loop interval and hop limit, in
// that order; the session is described by "PacketSize" and "Remote Address".
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/icmp/EchoSessionCore.h"
#include "api/icmp/ICMPv6EchoFamily.h"

namespace API {

extern template class EchoSessionCore<ICMPv6EchoFamily>;

class ICMPv6EchoSession : public EchoSessionCore<ICMPv6EchoFamily>, public proxy::Proxiable<ICMPv6EchoSession> {
public:
    // Its name, the destination's attribute, the first TTL or hop limit, and
    // the two rules of its own (EchoSessionRules).
    static constexpr EchoSessionRules kRules{
        .name = "ICMPv6EchoSession", .destination = "Remote Address", .hopLimit = 128, .destroyAwaited = true};

    // Sends "ICMPv6.CreateSession" with the port's id and `identifier`
    // (unchecked); its refusal propagates and nothing is made.
    using EchoSessionCore::EchoSessionCore;

    // The hop limit of the echo requests' IPv6 header (128 at first). The
    // setter sends it and waits, keeping it once accepted; the getter sends
    // nothing.
    int HopLimitGet() const { return HopLimit(); }
    void HopLimitSet(int hopLimit) { SendHopLimit(hopLimit); }
    // The traffic class of the echo requests' IPv6 header (0 at first); the
    // server refuses it while the port runs. The setter sends it and waits,
    // keeping it once accepted; the getter sends nothing.
    int TrafficClassGet() const { return TrafficClass(); }
    void TrafficClassSet(int trafficClass) { SendTrafficClass(trafficClass); }
    // Sets the session's counters on the server to zero, and waits.
    void EchoStatisticsClear() { ClearCounters(); }
    // The ICMPv6 protocol object the session belongs to; sends nothing.
    ICMPv6Protocol* GetICMPv6Protocol() { return &ProtocolGet(); }
    const ICMPv6Protocol* GetICMPv6Protocol() const { return &ProtocolGet(); }
};

} // namespace API
