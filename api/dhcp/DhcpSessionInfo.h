#pragma once

// What the DHCP session informations (DHCPv4SessionInfo, DHCPv6SessionInfo)
// share: the read-only view of a client's exchanges with its counters cached
// (messages sent and received, and when each kind of message last went or
// came), refreshed by Refresh() and DescriptionGet(), never in batches.
//
// Self is the published class, Family its traits bundle (Family in
// communication/commands/DHCPv4.h, DHCPv6.h). Created only by its client,
// which owns it; its server object goes with the port (nothing here destroys
// it).
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation; a counter the last refresh did not carry raises
// PrivateExceptions::CounterUnavailable naming it.
//
// Threads: the API thread only.

#include <memory>
#include <string>

#include "api/core/AttributeTable.h"
#include "api/core/BurstmillObject.h"
#include "api/dhcp/DhcpCounterSnapshot.h"
#include "rpc/ClientObject.h"

namespace API::Detail {

template <typename Self, typename Family>
class DhcpSessionInfo : public AbstractObject, public Korbalux::RPC::ClientObject<Self> {
public:
    // Sends nothing.
    bool Initialize() override { return AbstractObject::Initialize(); }
    // Description attributes: "Refresh timestamp", "Rx", "Tx".
    const AttributeTable& DescriptionAttributes() const override
    {
        static const AttributeTable table = AbstractObject::DescriptionAttributes().template With<DhcpSessionInfo>({
            {"Refresh timestamp", &DhcpSessionInfo::RefreshTimestampGet},
            {"Rx", &DhcpSessionInfo::RxGet},
            {"Tx", &DhcpSessionInfo::TxGet},
        });
        return table;
    }
    // Drops the cached counters; sends nothing.
    bool Finalize() override
    {
        fSnapshot.reset();
        return AbstractObject::Finalize();
    }
    // Fetches new counters; a failure leaves the old ones.
    void RefreshImpl() override
    {
        fSnapshot->template refresh<typename Family::GetCurrentStats>(this->getClient(), this->getRemoteId());
    }

    // The server's time of the last refresh, in nanoseconds since the epoch;
    // sends nothing.
    long long RefreshTimestampGet() const { return fSnapshot->refreshTimestampNs(); }
    // The DHCP messages the client sent, as of the last refresh; sends
    // nothing.
    long long TxGet() const { return fSnapshot->get("Tx"); }
    // The DHCP messages the client received, as of the last refresh; sends
    // nothing.
    long long RxGet() const { return fSnapshot->get("Rx"); }

protected:
    // Sends "<family>.SessionInfo.CreateSessionInfo" for the client, then the
    // first "<family>.SessionInfo.GetCurrentStats"; either's error propagates.
    template <typename Client>
    explicit DhcpSessionInfo(Client& client)
        : AbstractObject(client, std::string(Family::kName) + "SessionInfo"),
          Korbalux::RPC::ClientObject<Self>(
              client.getClient(),
              client.getClient().template send<typename Family::CreateSessionInfo>(client.getRemoteId())),
          fSnapshot(std::make_unique<DhcpCounterSnapshot>())
    {
        RefreshImpl();
    }

    // The cached counter "<message>.Timestamp.Last", nanoseconds since the epoch.
    long long LastSeen(const std::string& message) const { return fSnapshot->get(message + ".Timestamp.Last"); }

private:
    std::unique_ptr<DhcpCounterSnapshot> fSnapshot;
};

} // namespace API::Detail
