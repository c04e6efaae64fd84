#pragma once

// The DHCPv6 client the traffic server runs for a port's IPv6 configuration, as
// IPv6Configuration.ProtocolDhcpGet returns it: a script sets the client's
// options, then gets an address (Perform, or PerformAsync without waiting) and
// gives it back (Release). Every setting is read from and written to the server
// at the call, and the server judges the values.
//
// The exchanges and their retransmission timers run on the server; nothing is
// cached or checked here. Perform, PerformAsync, Release, the release flag and
// the retransmission policy are the DHCP client core's (api/dhcp/DhcpClient.h).
//
// Created only by IPv6Configuration::ProtocolDhcpGet (which sends
// "DHCPv6.Create"); owned by the configuration; its server object goes with
// the port, so nothing here sends a destroy command.
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation: an exchange that fails as DHCPFailed; a server without a
// command as the connection's unknown-command error.
//
// Threads: the API thread only; the connection's input/output thread
// completes the reply of PerformAsync.

#include "api/core/Proxy.h"
#include "api/dhcp/DhcpClient.h"
#include "communication/commands/DHCPv6.h"
#include "rpc/RemoteId.h"

namespace API {

class IPv6Configuration;
class DHCPv6SessionInfo;

class DHCPv6Protocol
    : public Detail::DhcpClient<DHCPv6Protocol, Korbalux::Communication::DHCPv6::Family, DHCPv6SessionInfo>,
      public proxy::Proxiable<DHCPv6Protocol> {
public:
    // Binds to the client of the configuration's port and to `id`; sends nothing.
    DHCPv6Protocol(IPv6Configuration& configuration, const Korbalux::RPC::RemoteId& id);
    ~DHCPv6Protocol() override;

    // Description attributes (each asks the server when printed):
    // "RetransmissionPolicy" and, for each of Solicit, Request, Confirm, Renew
    // and Inform, "<stage>InitialTimeout", "<stage>MaxTimeout",
    // "<stage>MaxRetries" and "<stage>MaxDuration".
    const AttributeTable& DescriptionAttributes() const override;

    // The Solicit exchange's first retransmission timeout, in nanoseconds: sent as
    // set, asked of the server on every read.
    void SolicitInitialTimeoutSet(long long timeout);
    long long SolicitInitialTimeoutGet() const;
    // The Solicit exchange's maximum retransmission timeout, in nanoseconds: sent
    // as set, asked of the server on every read.
    void SolicitMaxTimeoutSet(long long timeout);
    long long SolicitMaxTimeoutGet() const;
    // How many times the Solicit message is retransmitted at most: sent as set,
    // asked of the server on every read.
    void SolicitMaxRetriesSet(int retries);
    int SolicitMaxRetriesGet() const;
    // The Solicit exchange's maximum duration of retransmission, in nanoseconds:
    // sent as set, asked of the server on every read.
    void SolicitMaxDurationSet(long long duration);
    long long SolicitMaxDurationGet() const;

    // The Request exchange's first retransmission timeout, in nanoseconds: sent as
    // set, asked of the server on every read.
    void RequestInitialTimeoutSet(long long timeout);
    long long RequestInitialTimeoutGet() const;
    // The Request exchange's maximum retransmission timeout, in nanoseconds: sent
    // as set, asked of the server on every read.
    void RequestMaxTimeoutSet(long long timeout);
    long long RequestMaxTimeoutGet() const;
    // How many times the Request message is retransmitted at most: sent as set,
    // asked of the server on every read.
    void RequestMaxRetriesSet(int retries);
    int RequestMaxRetriesGet() const;
    // The Request exchange's maximum duration of retransmission, in nanoseconds:
    // sent as set, asked of the server on every read.
    void RequestMaxDurationSet(long long duration);
    long long RequestMaxDurationGet() const;

    // The Confirm exchange's first retransmission timeout, in nanoseconds: sent as
    // set, asked of the server on every read.
    void ConfirmInitialTimeoutSet(long long timeout);
    long long ConfirmInitialTimeoutGet() const;
    // The Confirm exchange's maximum retransmission timeout, in nanoseconds: sent
    // as set, asked of the server on every read.
    void ConfirmMaxTimeoutSet(long long timeout);
    long long ConfirmMaxTimeoutGet() const;
    // How many times the Confirm message is retransmitted at most: sent as set,
    // asked of the server on every read.
    void ConfirmMaxRetriesSet(int retries);
    int ConfirmMaxRetriesGet() const;
    // The Confirm exchange's maximum duration of retransmission, in nanoseconds:
    // sent as set, asked of the server on every read.
    void ConfirmMaxDurationSet(long long duration);
    long long ConfirmMaxDurationGet() const;

    // The Renew exchange's first retransmission timeout, in nanoseconds: sent as
    // set, asked of the server on every read.
    void RenewInitialTimeoutSet(long long timeout);
    long long RenewInitialTimeoutGet() const;
    // The Renew exchange's maximum retransmission timeout, in nanoseconds: sent as
    // set, asked of the server on every read.
    void RenewMaxTimeoutSet(long long timeout);
    long long RenewMaxTimeoutGet() const;
    // How many times the Renew message is retransmitted at most: sent as set,
    // asked of the server on every read.
    void RenewMaxRetriesSet(int retries);
    int RenewMaxRetriesGet() const;
    // The Renew exchange's maximum duration of retransmission, in nanoseconds:
    // sent as set, asked of the server on every read.
    void RenewMaxDurationSet(long long duration);
    long long RenewMaxDurationGet() const;

    // The Information-request exchange's first retransmission timeout, in
    // nanoseconds: sent as set, asked of the server on every read.
    void InformInitialTimeoutSet(long long timeout);
    long long InformInitialTimeoutGet() const;
    // The Information-request exchange's maximum retransmission timeout, in
    // nanoseconds: sent as set, asked of the server on every read.
    void InformMaxTimeoutSet(long long timeout);
    long long InformMaxTimeoutGet() const;
    // How many times the Information-request message is retransmitted at most:
    // sent as set, asked of the server on every read.
    void InformMaxRetriesSet(int retries);
    int InformMaxRetriesGet() const;
    // The Information-request exchange's maximum duration of retransmission, in
    // nanoseconds: sent as set, asked of the server on every read.
    void InformMaxDurationSet(long long duration);
    long long InformMaxDurationGet() const;

    // Created on the first call (its constructor sends its own requests; a
    // failure leaves nothing and the next call tries again); owned here.
    DHCPv6SessionInfo* DHCPv6SessionInfoGet();
};

extern template class Detail::DhcpClient<DHCPv6Protocol, Korbalux::Communication::DHCPv6::Family, DHCPv6SessionInfo>;

} // namespace API
