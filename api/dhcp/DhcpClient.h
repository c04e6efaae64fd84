#pragma once

// What the DHCP clients (DHCPv4Protocol, DHCPv6Protocol) share: the client a
// server runs for one IP configuration of a port. The exchange runs on the
// server; this core starts it (Perform, PerformAsync), releases the lease,
// keeps the release flag and the retransmission policy there, and holds the
// client's session information. No setting is cached: every getter asks the
// server, every setter tells it.
//
// Self is the published class, Family its traits bundle (Family in
// communication/commands/DHCPv4.h, DHCPv6.h), SessionInfo its session
// information class. Each published class instantiates the core in its own
// source; its header declares the instantiation extern.
//
// The server object goes with the port, so nothing here sends a destroy.
// Threads: the API thread only; the connection's input/output thread
// completes the reply of PerformAsync.

#include <memory>

#include "api/core/AttributeTable.h"
#include "api/core/BurstmillObject.h"
#include "api/dhcp/RetransmissionConversions.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API::Detail {

template <typename Self, typename Family, typename SessionInfo>
class DhcpClient : public AbstractObject, public Korbalux::RPC::ClientObject<Self> {
public:
    // Sends nothing.
    bool Initialize() override;
    // Description attribute (asks the server when printed): "RetransmissionPolicy".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information and, unread and without waiting, a
    // pending PerformAsync reply; sends nothing.
    bool Finalize() override;

    // Has the server run a new exchange with a DHCP server (discover or
    // solicit, then request) and waits for its outcome: the address leased, or
    // the server's error (DHCPFailed). After PerformAsync it collects that
    // exchange's outcome instead of starting another; either way nothing is
    // pending afterwards.
    void Perform();
    // Starts an exchange without waiting; its outcome, failure included, is
    // reported by the next Perform. While one is pending this sends nothing,
    // so no failure is ever lost to a second call.
    void PerformAsync();
    // Has the server release the lease at once, whatever ReleaseIsEnabled
    // says, and waits for its answer.
    void Release();

    // Whether the server releases the lease when the port goes: sent as set,
    // asked of the server on every read.
    void ReleaseEnable(bool enable);
    bool ReleaseIsEnabled() const;

    // Unknown or a value outside the enumeration:
    // PrivateExceptions::InvalidArgumentException, nothing sent.
    void RetransmissionPolicySet(RetransmissionPolicy policy);
    // A policy this library does not know reads as Unknown.
    RetransmissionPolicy RetransmissionPolicyGet() const;

protected:
    // Binds to `client` and `id` under `configuration`, named after the family;
    // sends nothing.
    DhcpClient(AbstractObject& configuration, Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id);
    ~DhcpClient() override;

    // Created on the first call (its constructor sends its own requests; a
    // failure leaves nothing and the next call tries again); owned here.
    SessionInfo* SessionInfoGet();

private:
    struct State;
    std::unique_ptr<State> fState;
};

} // namespace API::Detail
