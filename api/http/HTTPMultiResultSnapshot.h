#pragma once

// The counters of a multi-session HTTP client or server (its flow) since
// counting began, as the server last reported them, as their ResultGet returns
// them. Refresh, or Burstmill.ResultsRefresh with the other results of its
// server, fetches them anew.
//
// Fetched by "HTTP.MultiClient.GetCumulativeSnapshot" or
// "HTTP.MultiServer.GetCumulativeSnapshot", alone or batched with the other
// snapshots of the same kind on the server. Getters, speeds, debug counters and
// their errors: api/http/HTTPMultiResultCounters.h; refresh behaviour and
// errors: api/core/CounterResultSnapshot.h. RefreshTimestampGet is this
// computer's clock (ns since 1970) when the last record was taken: the server's
// record carries no time but its "Timestamp" counter (TimestampGet).
//
// Made by the owner's ResultGet (Create refreshes once and throws what that
// refresh throws); owned by the client or server, whose server object every
// request names. Sends nothing when destroyed. Threads: the API thread only.

#include <optional>
#include <string>

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPMultiResultCounters.h"

namespace API {

class HTTPMultiClient;
class HTTPMultiServer;

class HTTPMultiResultSnapshot
    : public CounterResultSnapshot<HTTPMultiResultSnapshot,
                                   Korbalux::Communication::HTTP::MultiClient::Results::GetCumulativeSnapshot,
                                   HTTPMultiResultCounters>,
      public proxy::Proxiable<HTTPMultiResultSnapshot> {
public:
    // A new snapshot of the owner, refreshed once; the caller owns it.
    static HTTPMultiResultSnapshot* Create(HTTPMultiClient& client);
    static HTTPMultiResultSnapshot* Create(HTTPMultiServer& server);
    ~HTTPMultiResultSnapshot() override;

    // The counter attributes.
    const AttributeTable& DescriptionAttributes() const override;
    // One request for the owner's kind, awaited.
    void RefreshImpl() override;

    // ns: the interval the counters cover ("SnapshotInterval").
    long long IntervalDurationGet() const { return HTTPMultiCountersFromMap::IntervalDurationGet(); }

    // Hook of CounterResultSnapshot: a record is stamped with this computer's clock.
    static void StampTaken(Korbalux::Communication::HTTP::MultiClient::Snapshot& record);

protected:
    friend CounterResultSnapshot;
    // Hook of CounterResultSnapshot: a server's record is refused as a reply
    // to the server's command.
    void RefuseRecordIf(const std::optional<std::string>& problem) const;

    HTTPMultiResultSnapshot(AbstractObject& owner, const Korbalux::RPC::Client& client,
                            const Korbalux::RPC::RemoteId& remoteId, bool serverOwner);

    // The owner's server object, which every request names.
    const Korbalux::RPC::RemoteId& OwnerIdGet() const { return fOwnerId; }

private:
    const Korbalux::RPC::RemoteId& fOwnerId;
    const bool fServerOwner;
};

} // namespace API
