/*
 * Keeps the sampled history of a flow for either kind of owner, a client or a server. Create sets
 * exactly one of the two owner pointers, and requests, refusals and settings test fServer to reach
 * the matching command or owner. Creating sends nothing; Initialize makes the first fetch, and the
 * replies to both commands go through the same AcceptResult.
 */
#include "api/http/HTTPMultiResultHistory.h"

#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"

namespace API {

namespace {

namespace ServerWire = Korbalux::Communication::HTTP::MultiServer;

// A server's history: its own class, so that a batched refresh groups it
// apart from the clients' and sends it the server's batched command.
class HTTPMultiServerResultHistory final
    : public HTTPMultiResultHistory,
      private RefreshableResultImpl<HTTPMultiServerResultHistory, ServerWire::Results::GetHistory> {
    using ServerBatched = RefreshableResultImpl<HTTPMultiServerResultHistory, ServerWire::Results::GetHistory>;

public:
    // The null client goes with a set server, which is what the base's fServer tests rely on.
    explicit HTTPMultiServerResultHistory(HTTPMultiServer& server)
        : HTTPMultiResultHistory(nullptr, &server, server, server.getClient(), server.getRemoteId())
    {
    }

    // A batch entry is just the owner's id, the same one RefreshImpl sends when it asks alone.
    void AppendToBatch(ServerBatched::BatchType& batch) const { batch.append(OwnerIdGet()); }
};

} // namespace

// fOwnerId stays bound to the id passed in and does not copy it, so that id must outlive the
// history.
HTTPMultiResultHistory::HTTPMultiResultHistory(HTTPMultiClient* client, HTTPMultiServer* server, AbstractObject& owner,
                                               const Korbalux::RPC::Client& connection,
                                               const Korbalux::RPC::RemoteId& remoteId)
    : SampleListHistory(owner, "HTTPMultiResultHistory", connection, remoteId),
      fClient(client),
      fServer(server),
      fOwnerId(remoteId)
{
}

HTTPMultiResultHistory::~HTTPMultiResultHistory() = default;

HTTPMultiResultHistory* HTTPMultiResultHistory::Create(HTTPMultiClient& client)
{
    return new HTTPMultiResultHistory(&client, nullptr, client, client.getClient(), client.getRemoteId());
}

HTTPMultiResultHistory* HTTPMultiResultHistory::Create(HTTPMultiServer& server)
{
    return new HTTPMultiServerResultHistory(server);
}

const AttributeTable& HTTPMultiResultHistory::DescriptionAttributes() const
{
    static const AttributeTable table =
        AbstractRefreshableResult::DescriptionAttributes().With<HTTPMultiResultHistory>({
            {"RefreshTimestamp", &HTTPMultiResultHistory::RefreshTimestampGet},
        });
    return table;
}

bool HTTPMultiResultHistory::Initialize()
{
    // Fetches before the base's own step, so that step already finds the first reply's samples; if
    // the fetch throws, it does not run.
    RefreshImpl();
    return SampleListHistory::Initialize();
}

void HTTPMultiResultHistory::RefreshImpl()
{
    if (fServer != nullptr) {
        AcceptResult(ConnectionGet().send<ServerWire::Results::GetHistory>(fOwnerId));
    } else {
        AcceptResult(ConnectionGet().send<Korbalux::Communication::HTTP::MultiClient::Results::GetHistory>(fOwnerId));
    }
}

void HTTPMultiResultHistory::RefuseRecordIf(const std::optional<std::string>& problem) const
{
    if (fServer != nullptr) {
        Checks::RefuseIf<ServerWire::Results::GetHistory>(ConnectionGet(), problem);
    } else {
        SampleListHistory::RefuseRecordIf(problem);
    }
}

long long HTTPMultiResultHistory::SamplingIntervalDurationGet() const
{
    // Using fClient without a null check relies on it being set whenever fServer is null.
    return fServer != nullptr ? fServer->SamplingIntervalDurationGet() : fClient->SamplingIntervalDurationGet();
}

void HTTPMultiResultHistory::SamplingIntervalDurationSet(long long durationNs)
{
    if (fServer != nullptr) {
        fServer->SamplingIntervalDurationSet(durationNs);
    } else {
        fClient->SamplingIntervalDurationSet(durationNs);
    }
    // Samples taken at the old interval would otherwise share the lists with those of the new one.
    // This comes after the owner's setter, so a setter that throws leaves the samples held in
    // place.
    Clear();
}

long long HTTPMultiResultHistory::SamplingBufferLengthGet() const
{
    return fServer != nullptr ? fServer->SamplingBufferLengthGet() : fClient->SamplingBufferLengthGet();
}

void HTTPMultiResultHistory::SamplingBufferLengthSet(long long length)
{
    // Unlike a new interval, a new length leaves the local samples alone.
    if (fServer != nullptr) {
        fServer->SamplingBufferLengthSet(length);
    } else {
        fClient->SamplingBufferLengthSet(length);
    }
}

} // namespace API
