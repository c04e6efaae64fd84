#pragma once

// The IPv4 layer 3 of a port, as BurstmillPort.Layer3IPv4Set makes it: the
// port's address, netmask and gateway (IpSet, NetmaskSet, GatewaySet) or its
// DHCPv4 client (ProtocolDhcpGet), address resolution (Resolve, ProtocolArp),
// and the protocols over IPv4: ICMP (ProtocolIcmpGet) and IGMP
// (ProtocolIgmpGet). Every address is asked of the server at the call.
//
// Mirrors one IPv4 protocol object on the port's server: the constructor
// creates it ("IPv4.AddIPv4Protocol"), every other request names it, and it
// ends with the port's server object (nothing here destroys it).
//
// Built only by the port's Layer3IPv4Set, which owns it through its layer-3
// child handle and finalises it before the port goes. No operation may be
// called after Finalize().
//
// Errors: texts the client checks itself (see each operation) throw
// PrivateExceptions::BadIPAddress carrying the text, before anything is sent;
// server errors arrive as the API exceptions the connection's translation
// gives them; a lost connection as the connection error.
//
// Threads: the API thread only; no lock. Replies of the non-blocking forms are
// completed on the connection's input/output thread and read on the API thread.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/port/Layer3Configuration.h"
#include "common/RegexHelper.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class BurstmillServer;
class DHCPv4Protocol;
class ICMPProtocol;
class IGMPProtocol;

// A dotted-decimal IPv4 address with a prefix length: "10.1.1.2/24". Octets
// 0-255 without leading zeros, prefix 0-32 (a leading zero allowed: "08").
// Groups 1-4 are the octets, group 5 the prefix length. Whole text only.
extern const RegexHelper sIPv4WithNetMaskRegex;

class IPv4Configuration : public Layer3Configuration,
                          public Korbalux::RPC::ClientObject<IPv4Configuration>,
                          public proxy::Proxiable<IPv4Configuration> {
public:
    // Sends "IPv4.AddIPv4Protocol" with the port's id on the port's client and
    // waits; its error leaves the constructor and nothing exists.
    explicit IPv4Configuration(BurstmillPort& port);
    ~IPv4Configuration() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes "IP", "Gateway", "Netmask" (each read from the server when a
    // description is produced).
    const AttributeTable& DescriptionAttributes() const override;
    // Drops pending resolutions unread, then the protocol children; sends no
    // command of its own.
    bool Finalize() override;

    // Sets the port's IPv4 address and waits: "a.b.c.d/len" sets the address,
    // then the netmask built from len (two requests: when the second fails the
    // server keeps the new address with its old netmask). A plain valid
    // address sets only the address, sent unchanged. Anything else:
    // BadIPAddress, nothing sent.
    void IpSet(const std::string& ipAddress);
    // The port's IPv4 address text, asked of the server every time.
    std::string IpGet() const;
    // The port's netmask ("255.255.255.0"): sent unchanged and unchecked (the
    // server decides), asked of the server every time.
    void NetmaskSet(const std::string& netmask);
    std::string NetmaskGet() const;
    // The port's default gateway: sent as an IPv4 address text (BadIPAddress,
    // nothing sent, for anything else), asked of the server every time.
    void GatewaySet(const std::string& gateway);
    std::string GatewayGet() const;

    // The MAC address text of `ipAddress` as the server reports it. Resolve
    // lets the server answer from its ARP cache; ProtocolArp makes it send a
    // fresh request. Either first collects the reply a matching *Async call
    // left pending (same text byte for byte, same kind), sending nothing; the
    // pending entry is consumed even when its reply is an error. Otherwise
    // sends "IPv4.ResolveIP" and waits. BadIPAddress for a text that is not an
    // IPv4 address; an unusable destination gives InvalidDestination, an
    // unanswered one the server's resolution error.
    std::string Resolve(const std::string& ipAddress);
    std::string ProtocolArp(const std::string& ipAddress);
    // Sends "IPv4.ResolveIP" without waiting and keeps the reply for the
    // blocking twin (Resolve, ProtocolArp for ProtocolArpAsync); while one is
    // pending for the same text, sends nothing. Throws only BadIPAddress;
    // every other failure surfaces in the twin.
    void ResolveAsync(const std::string& ipAddress);
    void ProtocolArpAsync(const std::string& ipAddress);

    // Has the server announce the port's addresses with one gratuitous ARP
    // request, and waits for its answer.
    void ProtocolGratuitousArpRequest();
    // Has the server announce the port's addresses with one gratuitous ARP
    // reply, and waits for its answer.
    void ProtocolGratuitousArpReply();

    // The port's DHCPv4 client, created on the first call: "DHCPv4.Create" with
    // this configuration's id, then the client's Initialize. A failure of
    // either leaves nothing, and the next call tries again. Owned here.
    DHCPv4Protocol* ProtocolDhcpGet();
    // The port's ICMP layer (echo sessions), created on the first call; sends
    // nothing. Owned here.
    ICMPProtocol* ProtocolIcmpGet();
    // The port's IGMP protocol object (multicast memberships), created on the
    // first call ("IGMP.Create"; a refusal propagates, nothing is kept and the
    // next call tries again); owned here and finalised before the DHCPv4 and
    // ICMP ones.
    IGMPProtocol* ProtocolIgmpGet();

    // IPv4 text only (Layer3Configuration's version also takes IPv6); sends nothing.
    static bool IsValidLayer3Address(const std::string& text);

    // The port this configuration belongs to; sends nothing.
    BurstmillPort& GetBurstmillPort();
    const BurstmillPort& GetBurstmillPort() const;
    // The traffic server of the port; sends nothing.
    BurstmillServer* ServerGet() const;

    class Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
