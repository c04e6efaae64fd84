/*
 * Holds the latest cumulative counters of a flow, for a client or a server as owner. The
 * constructor already refreshes, so Create sends a request and returns only once that has
 * succeeded. A flag given at construction picks the client's or the server's command, both for a
 * refresh and for refusing a record.
 */
#include "api/http/HTTPMultiResultSnapshot.h"

#include <chrono>

#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"

namespace API {

namespace {

namespace ServerWire = Korbalux::Communication::HTTP::MultiServer;

// A server's snapshot: its own class, so that a batched refresh groups it
// apart from the clients' and sends it the server's batched command.
class HTTPMultiServerResultSnapshot final
    : public HTTPMultiResultSnapshot,
      private RefreshableResultImpl<HTTPMultiServerResultSnapshot, ServerWire::Results::GetCumulativeSnapshot> {
    using ServerBatched =
        RefreshableResultImpl<HTTPMultiServerResultSnapshot, ServerWire::Results::GetCumulativeSnapshot>;

public:
    // The flag has to go in as an argument because the base sends its first request before this
    // class's own part is constructed.
    explicit HTTPMultiServerResultSnapshot(HTTPMultiServer& server)
        : HTTPMultiResultSnapshot(server, server.getClient(), server.getRemoteId(), true)
    {
    }

    void AppendToBatch(ServerBatched::BatchType& batch) const { batch.append(OwnerIdGet()); }
};

} // namespace

HTTPMultiResultSnapshot::HTTPMultiResultSnapshot(AbstractObject& owner, const Korbalux::RPC::Client& client,
                                                 const Korbalux::RPC::RemoteId& remoteId, bool serverOwner)
    : CounterResultSnapshot(owner, "HTTPMultiResultSnapshot", client, remoteId, false),
      fOwnerId(remoteId),
      fServerOwner(serverOwner)
{
    // A call made in a constructor never reaches a derived class's override, so the choice of
    // command rests on fServerOwner, which is set by now.
    RefreshImpl();
}

HTTPMultiResultSnapshot::~HTTPMultiResultSnapshot() = default;

HTTPMultiResultSnapshot* HTTPMultiResultSnapshot::Create(HTTPMultiClient& client)
{
    return new HTTPMultiResultSnapshot(client, client.getClient(), client.getRemoteId(), false);
}

HTTPMultiResultSnapshot* HTTPMultiResultSnapshot::Create(HTTPMultiServer& server)
{
    return new HTTPMultiServerResultSnapshot(server);
}

const AttributeTable& HTTPMultiResultSnapshot::DescriptionAttributes() const
{
    // Built on the first call, then shared; the empty list adds no rows to the counters'.
    static const AttributeTable table = HTTPMultiCountersFromMap::CounterAttributes<HTTPMultiResultSnapshot>(
        AbstractRefreshableResult::DescriptionAttributes(), {});
    return table;
}

void HTTPMultiResultSnapshot::RefreshImpl()
{
    if (fServerOwner) {
        AcceptResult(ConnectionGet().send<ServerWire::Results::GetCumulativeSnapshot>(fOwnerId));
    } else {
        AcceptResult(
            ConnectionGet().send<Korbalux::Communication::HTTP::MultiClient::Results::GetCumulativeSnapshot>(fOwnerId));
    }
}

void HTTPMultiResultSnapshot::RefuseRecordIf(const std::optional<std::string>& problem) const
{
    // Tests the same flag as RefreshImpl, so that a problem is reported against the command that
    // was sent; the two branches must stay in step.
    if (fServerOwner) {
        Checks::RefuseIf<ServerWire::Results::GetCumulativeSnapshot>(ConnectionGet(), problem);
    } else {
        CounterResultSnapshot::RefuseRecordIf(problem);
    }
}

void HTTPMultiResultSnapshot::StampTaken(Korbalux::Communication::HTTP::MultiClient::Snapshot& record)
{
    // This is the local system clock in nanoseconds since its epoch, so two seconds after it gives
    // 2000000000. The counters' own time stamps are on the server's clock and may differ from it.
    record.refreshTimestamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
}

} // namespace API
