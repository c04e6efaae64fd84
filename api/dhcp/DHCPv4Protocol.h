#pragma once

// The DHCPv4 client the traffic server runs for a port's IPv4 configuration, as
// IPv4Configuration.ProtocolDhcpGet returns it: a script sets the client's
// options, then gets an address (Perform, or PerformAsync without waiting) and
// gives it back (Release). Every setting is read from and written to the server
// at the call.
//
// The exchange runs on the server; nothing is cached here. Perform,
// PerformAsync, Release, the release flag and the retransmission policy are the
// DHCP client core's (api/dhcp/DhcpClient.h).
//
// Created only by IPv4Configuration::ProtocolDhcpGet (which sends
// "DHCPv4.Create"); owned by the configuration; its server object goes with
// the port, so nothing here sends a destroy command.
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation: an exchange that fails as DHCPFailed.
//
// Threads: the API thread only; the connection's input/output thread
// completes the reply of PerformAsync.

#include "api/core/Proxy.h"
#include "api/dhcp/DhcpClient.h"
#include "communication/commands/DHCPv4.h"
#include "rpc/RemoteId.h"

namespace API {

class IPv4Configuration;
class DHCPv4SessionInfo;

class DHCPv4Protocol
    : public Detail::DhcpClient<DHCPv4Protocol, Korbalux::Communication::DHCPv4::Family, DHCPv4SessionInfo>,
      public proxy::Proxiable<DHCPv4Protocol> {
public:
    // Binds to the client of the configuration's port and to `id`; sends nothing.
    DHCPv4Protocol(IPv4Configuration& configuration, const Korbalux::RPC::RemoteId& id);
    ~DHCPv4Protocol() override;

    // Description attributes (each asks the server when printed):
    // "RetransmissionPolicy", "InitialDiscoverTimeout", "MaximumDiscoverRetries",
    // "InitialRequestTimeout", "MaximumRequestRetries", "BroadcastFlag.Enabled",
    // "Release.Enabled".
    const AttributeTable& DescriptionAttributes() const override;

    // A server without the command: UnsupportedFeature, nothing sent.
    void BroadcastFlagEnable(bool enable);
    // A server without the command is not asked: true (such servers broadcast).
    bool BroadcastFlagIsEnabled() const;

    // How long the client waits for an answer to its first DHCPDISCOVER
    // before it sends it again, in nanoseconds: sent as set, asked of the
    // server on every read.
    void DiscoverInitialTimeoutSet(long long timeout);
    long long DiscoverInitialTimeoutGet() const;
    // How many times the client sends a DHCPDISCOVER again at most: sent as
    // set, asked of the server on every read.
    void DiscoverMaxRetriesSet(int retries);
    int DiscoverMaxRetriesGet() const;
    // How long the client waits for an answer to its first DHCPREQUEST before
    // it sends it again, in nanoseconds: sent as set, asked of the server on
    // every read.
    void RequestInitialTimeoutSet(long long timeout);
    long long RequestInitialTimeoutGet() const;
    // How many times the client sends a DHCPREQUEST again at most: sent as
    // set, asked of the server on every read.
    void RequestMaxRetriesSet(int retries);
    int RequestMaxRetriesGet() const;

    // Created on the first call (its constructor sends its own requests; a
    // failure leaves nothing and the next call tries again); owned here.
    DHCPv4SessionInfo* DHCPv4SessionInfoGet();
};

extern template class Detail::DhcpClient<DHCPv4Protocol, Korbalux::Communication::DHCPv4::Family, DHCPv4SessionInfo>;

} // namespace API
