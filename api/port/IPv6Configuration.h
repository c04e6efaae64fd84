#pragma once

// The IPv6 layer 3 of a port, as BurstmillPort.Layer3IPv6Set makes it: the
// port's addresses, set by hand (IpManualAdd), by stateless autoconfiguration
// or by its DHCPv6 client (ProtocolDhcpGet), its gateway, neighbour discovery,
// and the protocols over IPv6: ICMPv6 (ProtocolIcmpGet) and MLD
// (ProtocolMldGet). Every address is asked of the server at the call.
//
// Its counterpart on the server is the port's IPv6 protocol, created by the
// constructor.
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
    // The addresses and gateways, each read from the server when a
    // description is produced.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops a pending autoconfiguration reply (it is never reported) and the
    // private state; sends nothing: the server's protocol goes with its port.
    bool Finalize() override;

    // ---- Addresses and gateway ----------------------------------------------

    // Adds a manual address, written "address" or "address/prefix": the
    // prefix (0 to 128; 64 when none is given) is split off and sent apart.
    // Waits for the server, which judges the address.
    void IpManualAdd(const std::string& address);
    // Removes a manual address and waits; the text travels as given, and a
    // prefix suffix, when given, must match the one the address was added
    // with.
    void IpManualRemove(const std::string& address);
    // Removes every manual address of the port, and waits.
    void IpManualClear();

    // The manual addresses, as the server's texts unchanged: full form, "/"
    // and the prefix length; asked every time.
    std::vector<std::string> IpManualGet() const;
    // The addresses stateless autoconfiguration formed, as the server's texts
    // unchanged (full form, "/" and the prefix length); asked every time.
    std::vector<std::string> IpStatelessGet() const;
    // The addresses DHCPv6 leased, as the server's texts unchanged (full form,
    // "/" and the prefix length); asked every time.
    std::vector<std::string> IpDhcpGet() const;
    // The port's link-local address in full form, no prefix length; asked
    // every time.
    std::string IpLinkLocalGet() const;

    // Sets the manual gateway, the text as written, and waits.
    // PrivateExceptions::BadIPAddress (a ConfigError), nothing sent, unless
    // the text is an IPv6 address without a prefix suffix.
    void GatewaySet(const std::string& address);
    // The manual gateway, or the all-zero address in full form when the server
    // answers with an empty text; asked every time.
    std::string GatewayGet() const;
    // The gateways routers advertised, asked of the server every time.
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

    // The MAC address text of a neighbour, found by neighbour discovery on the
    // link, bypassing the neighbour cache; waits for the server. Raises
    // AddressResolutionFailed when nobody answers.
    std::string NeighborDiscovery(const std::string& address);
    // The MAC address text of a neighbour: from the neighbour cache, else by
    // neighbour discovery; waits for the server. Raises
    // AddressResolutionFailed when nobody answers.
    std::string Resolve(const std::string& address);
    // The source address the server would use for `destination`, asked every
    // time.
    std::string SelectSourceAddressFor(const std::string& destination);

    // Has the server form a global address from the prefix a router
    // advertises and the port's MAC address, and waits for the outcome;
    // without an advertisement no address is added. After
    // StatelessAutoconfigurationAsync it sends nothing and reports that
    // request's outcome instead, raising its error if it failed.
    void StatelessAutoconfiguration();
    // Starts an autoconfiguration and returns at once; does nothing while one
    // is pending. Its outcome, an error included, is reported by the next
    // StatelessAutoconfiguration only.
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
