#pragma once

// The counters of a multi-session HTTP client or server sampled over time, as
// their ResultHistoryGet returns them: each refresh adds the intervals the
// server closed since, and its cumulative samples, to the lists a script reads
// (IntervalGet, CumulativeGet), oldest first; the interval samples add up to
// the newest cumulative one.
//
// The sampled counters of one multi-session HTTP client or server (its flow):
// the server's cumulative and interval samples, merged into two local lists at
// every refresh ("HTTP.MultiClient.GetHistory" or "HTTP.MultiServer.GetHistory",
// alone or batched with the other histories of the same kind on the server).
// The server hands each closed interval over once and never the running one;
// every sample received is appended as it came (one received twice is held
// twice), cumulative samples before interval ones, so the newest interval
// sample is the newest closed interval and the interval samples add up to the
// newest cumulative one. A lookup that finds nothing raises OutOfRange
// without information. Behaviour: api/core/SampleListHistory.h.
//
// The sampling interval and buffer length are the owner's
// (HTTPMultiClient/HTTPMultiServer::SamplingIntervalDurationGet and the
// others): reading them here reads the owner's, setting them sets the owner's
// and, for the interval, drops every local sample.
//
// Made by the owner's ResultHistoryGet (Create sends nothing; Initialize
// refreshes once); owned by the client or server, whose server object every
// request names. Sends nothing when destroyed. Threads: the API thread only.

#include <optional>
#include <string>

#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/http/HTTPMultiResultData.h"
#include "communication/commands/HTTPMulti.h"

namespace API {

class HTTPMultiClient;
class HTTPMultiServer;

class HTTPMultiResultHistory
    : public SampleListHistory<HTTPMultiResultHistory, HTTPMultiResultData,
                               Korbalux::Communication::HTTP::MultiClient::Results, AppendEach>,
      public proxy::Proxiable<HTTPMultiResultHistory> {
public:
    static constexpr bool kCumulativeFirst = true;
    static constexpr bool kNewestIntervalRuns = false;
    static constexpr bool kOutOfRangeNamesValue = false;

    // A new history of the owner; sends nothing. The caller owns it.
    static HTTPMultiResultHistory* Create(HTTPMultiClient& client);
    static HTTPMultiResultHistory* Create(HTTPMultiServer& server);
    ~HTTPMultiResultHistory() override;

    // Refreshes once, then as AbstractObject.
    bool Initialize() override;
    // "RefreshTimestamp": the server time of the last record, decimal
    // nanoseconds.
    const AttributeTable& DescriptionAttributes() const override;
    // One request for the owner's kind, awaited.
    void RefreshImpl() override;

    // How often the server samples the flow, in nanoseconds: the setting of
    // the client or server the history belongs to. The setter sends it and
    // waits, then drops the samples held; the getter asks the server once
    // while it is unknown.
    long long SamplingIntervalDurationGet() const override;
    void SamplingIntervalDurationSet(long long durationNs) override;
    // How many interval samples the server keeps: the setting of the client
    // or server the history belongs to. The setter sends it and waits; the
    // getter asks the server once while it is unknown.
    long long SamplingBufferLengthGet() const override;
    void SamplingBufferLengthSet(long long length) override;

protected:
    friend SampleListHistory;
    // Hook of SampleListHistory: a server's record is refused as a reply to
    // the server's command.
    void RefuseRecordIf(const std::optional<std::string>& problem) const;

    HTTPMultiResultHistory(HTTPMultiClient* client, HTTPMultiServer* server, AbstractObject& owner,
                           const Korbalux::RPC::Client& connection, const Korbalux::RPC::RemoteId& remoteId);

    // The owner's server object, which every request names.
    const Korbalux::RPC::RemoteId& OwnerIdGet() const { return fOwnerId; }

private:
    HTTPMultiClient* fClient;
    HTTPMultiServer* fServer;
    const Korbalux::RPC::RemoteId& fOwnerId;
};

} // namespace API
