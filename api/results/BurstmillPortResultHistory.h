#pragma once

// The receive counters of one port sampled over time, as
// BurstmillPort.ResultHistoryGet returns them: each refresh adds the server's
// new samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The receive-counter history of one port. The server samples the port's
// counters once per sampling interval and keeps the newest samples, the
// running interval last; "Port.GetHistoryCounters" fetches them. The history
// keeps two local lists (interval and cumulative samples, oldest first) that
// grow with every refresh until Clear:
//   - a sample whose timestamp a stored sample carries updates that sample in
//     place (pointers handed out earlier see the new counters);
//   - a sample newer than every stored one is appended;
//   - any other sample, and one without a timestamp, is dropped with a
//     warning in the log
// (MergeByTimestamp; the rest as api/core/SampleListHistory.h describes).
//
// Created by BurstmillPort::ResultHistoryGet (the constructor refreshes once
// and throws what that refresh throws); refreshed alone or in a batch with
// the histories of other ports of the same connection.
//
// Sampling settings are asked of the server at every call, never cached. On
// the server the interval duration belongs to the port's traffic interface:
// setting it changes it for every port there.
//
// Returned sample pointers stay valid until Clear, a successful
// SamplingIntervalDurationSet, or the history's destruction.
// Errors: a server error as the connection translates it; an index or time
// not held, or a latest sample of an empty list: PrivateExceptions::OutOfRange.
// Threads: the API thread only.

#include <optional>

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/BurstmillPortResultData.h"
#include "communication/commands/PortResults.h"

namespace API {

class BurstmillPortResultHistory : public SampleListHistory<BurstmillPortResultHistory, BurstmillPortResultData,
                                                            Korbalux::Communication::Port::Results, MergeByTimestamp>,
                                   public proxy::Proxiable<BurstmillPortResultHistory> {
public:
    explicit BurstmillPortResultHistory(Owner& port);
    ~BurstmillPortResultHistory() override;

private:
    friend SampleListHistory;

    // Another port of the same traffic interface may change them.
    static constexpr bool kCachesSampling = false;

    // Replaces the base's three attributes: "Refresh.Timestamp" and
    // "Sampling.BufferLength" as plain numbers, "Sampling.IntervalDuration" as a
    // duration (the last two ask the server when printed).
    const AttributeTable& DescriptionAttributes() const override;
    // The unicast counters' timestamp.
    static std::optional<long long> ReceivedTimestamp(const Korbalux::Communication::Port::Snapshot& received);
    static std::optional<long long> HeldTimestamp(const BurstmillPortResultData& held);
    static void UpdateHeld(BurstmillPortResultData& held, const Korbalux::Communication::Port::Snapshot& received);
    // Logs a warning.
    void SampleDropped(std::optional<long long> receivedNs, const SamplePlacement& placement);
};

} // namespace API
