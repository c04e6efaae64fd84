#pragma once

// The IPv6 layer 3 of a port: its counterpart on the server is the port's IPv6
// protocol, created by the constructor.
//
// The object keeps no address state: every setter sends one command and waits,
// every getter asks the server again. The server's IPv6 stack comes up with the
// first address operation (a manual address or an autoconfiguration); until
// then it refuses the address getters and the router list.
//
// Errors: a refusal by the server arrives as the API exception the connection's
// translation makes of it; a lost connection as the connection error. Nothing
// asks the server's command list first.
//
// Owned by its port (Layer3IPv6Set); children go in Finalize, before the port's
// own destroy command. Threads: the API thread only; the connection's
// input/output thread completes the reply of StatelessAutoconfigurationAsync.

#include <memory>
#include <string>
#include <vector>

#include "api/core/Proxy.h"
#include "api/port/Layer3Configuration.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class DHCPv6Protocol;
class ICMPv6Protocol;
class MLDProtocol;

class IPv6Configuration : public Layer3Configuration,
                          public Korbalux::RPC::ClientObject<IPv6Configuration>,
                          public proxy::Proxiable<IPv6Configuration> {
public:
    // Sends "IPv6.AddIPv6Protocol" with the port's id through the port's
    // connection and waits; a refusal propagates and nothing remains.
    explicit IPv6Configuration(BurstmillPort& port);
    ~IPv6Configuration() override;

    // Sends nothing.
    bool Initialize() override;
    const AttributeTable& DescriptionAttributes() const override;
    // Drops a pending autoconfiguration reply (it is never reported) and the
    // private state; sends nothing: the server's protocol goes with its port.
    bool Finalize() override;

    // ---- Addresses and gateway ----------------------------------------------

    // "address" or "address/prefix": the prefix (0 to 128) is split off and sent
    // apart, 64 when there is none (GetIPv6AddressWithoutNetmask). The server
    // judges the address.
    // Adds a manual address, written "address" or "address/prefix" (prefix 0 to 128; 64 when none is given). The
    // server judges the address.
    void IpManualAdd(const std::string& address);
    // The text travels as given, a prefix suffix included.
    // Removes a manual address; a prefix suffix, when given, must match the one the address was added with.
    void IpManualRemove(const std::string& address);
    void IpManualClear();

    // The server's texts unchanged: full form, "/" and the prefix length.
    std::vector<std::string> IpManualGet() const;
    std::vector<std::string> IpStatelessGet() const;
    std::vector<std::string> IpDhcpGet() const;
    // Full form, no prefix length.
    std::string IpLinkLocalGet() const;

    // Throws PrivateExceptions::BadIPAddress (a ConfigError) and sends nothing
    // unless the text is an IPv6 address without a prefix suffix; the text
    // travels as written.
    // Sets the manual gateway. Raises ConfigError, and sends nothing, unless the text is an IPv6 address without a
    // prefix suffix.
    void GatewaySet(const std::string& address);
    // The manually set gateway; the all-zero address in full form when the
    // server answers with an empty text.
    // The manual gateway, or the all-zero address in full form when none is set.
    std::string GatewayGet() const;
    // The gateways routers advertised.
    std::vector<std::string> GatewayAdvertisedGet() const;

    // An IPv6 text only (the base also accepts IPv4); sends nothing.
    static bool IsValidLayer3Address(const std::string& text);

    // Splits "address/prefix" into the address part (returned) and the prefix
    // length (written). A text without a suffix of 0 to 128, or whose address
    // part holds anything but hex digits, colons and dots, is returned whole
    // with 64. Validates nothing else; sends nothing.
    std::string GetIPv6AddressWithoutNetmask(const std::string& text, int& prefixLength) const;

    // ---- Neighbours, source selection, autoconfiguration ----------------------
    // The texts travel unchanged (a "/" suffix too, which the server refuses).

    // Discovery on the link, bypassing the neighbour cache: the MAC text found.
    // The MAC address of a neighbour by neighbour discovery on the link, bypassing the neighbour cache. Raises
    // AddressResolutionFailed when nobody answers.
    std::string NeighborDiscovery(const std::string& address);
    // The neighbour cache first, discovery when it has no entry.
    // The MAC address of a neighbour: from the neighbour cache, else by neighbour discovery. Raises
    // AddressResolutionFailed when nobody answers.
    std::string Resolve(const std::string& address);
    // The source address the server would use for `destination`.
    std::string SelectSourceAddressFor(const std::string& destination);

    // Forms a global address from an advertised prefix; without an
    // advertisement no address is added. When an asynchronous request is pending
    // it collects that one's outcome (raising its error) instead of sending.
    // Forms a global address from the prefix a router advertises and the port's MAC address; without an advertisement
    // no address is added. After StatelessAutoconfigurationAsync it sends nothing and reports that request's outcome
    // instead, raising its error if it failed.
    void StatelessAutoconfiguration();
    // Sends the request and returns at once; does nothing while one is pending.
    // Its outcome is reported by the next StatelessAutoconfiguration() only.
    // Starts an autoconfiguration and returns at once; does nothing while one is pending. Its outcome, an error
    // included, is reported by the next StatelessAutoconfiguration only.
    void StatelessAutoconfigurationAsync();

    // ---- Protocol children -----------------------------------------------------

    // The port's ICMPv6 layer (echo sessions), created on the first call;
    // sends nothing. Owned here.
    ICMPv6Protocol* ProtocolIcmpGet();

    // The port's DHCPv6 client, created on the first call: "DHCPv6.Create" with
    // this configuration's id, then the client's Initialize. A failure of
    // either leaves nothing, and the next call tries again. Owned here.
    DHCPv6Protocol* ProtocolDhcpGet();

    // The port's MLD protocol object (multicast listener sessions), created on
    // the first call ("MLD.Create"; a refusal propagates, nothing is kept and
    // the next call tries again); owned here and finalised before the DHCPv6
    // and ICMPv6 ones.
    MLDProtocol* ProtocolMldGet();

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
