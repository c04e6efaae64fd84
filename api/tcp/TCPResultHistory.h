#pragma once

// The TCP counters of one HTTP session's connection sampled over time, as
// TCPSessionInfo.ResultHistoryGet returns them: each refresh adds the server's
// new samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The sampled TCP counters of one HTTP session's connection: the server's
// cumulative and interval samples, merged into two local lists at every
// refresh ("TCP.SessionInfo.GetCombinedSnapshotHistory", alone or batched with
// the other TCP histories of the server), and the server's sampling interval
// and buffer length. Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// A sample is placed by its "TimeSnapshotCreated" counter: one that repeats
// the newest held sample's time updates it in place, any other is appended.
// A record in which any sample lacks that counter is refused whole, as a
// malformed reply (TechnicalError naming the command), before anything
// changes.
//
// Created by TCPSessionInfo::ResultHistoryGet (the constructor refreshes once
// and throws what that refresh throws); owned by the session information,
// whose server object every request names. Sends nothing when destroyed.
// Threads: the API thread only.

#include <optional>
#include <string>

#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/tcp/TCPResultData.h"
#include "communication/commands/TCPSessionInfo.h"

namespace API {

class TCPSessionInfo;

class TCPResultHistory
    : public SampleListHistory<TCPResultHistory, TCPResultData, Korbalux::Communication::TCP::SessionInfo::Results,
                               MergeLatestInPlace>,
      public proxy::Proxiable<TCPResultHistory> {
public:
    explicit TCPResultHistory(TCPSessionInfo& session);
    ~TCPResultHistory() override;

    // "Refresh timestamp" (decimal nanoseconds), "Sampling interval
    // duration" and "Sampling buffer length" (both may ask the server).
    const AttributeTable& DescriptionAttributes() const override;

    // The session information it belongs to.
    TCPSessionInfo& GetTCPSessionInfo() const;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;

    // Hooks of SampleListHistory: the stamp of a received and of a held
    // sample, its "TimeSnapshotCreated".
    static std::optional<long long> ReceivedTimestamp(const Sample& received);
    static std::optional<long long> HeldTimestamp(const TCPResultData& held);
    // The hook that refuses a record: what is wrong with a record holding a
    // sample without its time stamp, nothing for a sound one.
    static std::optional<std::string> RecordProblem(const Record& record);

private:
    TCPSessionInfo& fSession;
};

} // namespace API
