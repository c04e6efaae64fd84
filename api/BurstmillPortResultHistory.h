#pragma once

// The receive-counter history of one port. The server samples the port's
// counters once per sampling interval and keeps the newest samples, the
// running interval last; "Port.GetHistoryCounters" fetches them. The history
// keeps two local lists (interval and cumulative samples, oldest first) that
// grow with every refresh until Clear:
//   - a sample whose timestamp a stored sample carries updates that sample in
//     place (pointers handed out earlier see the new counters);
//   - a sample newer than every stored one is appended;
//   - any other sample, and one without a timestamp, is dropped with a
//     warning in the log.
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

#include <cstddef>
#include <memory>
#include <vector>

#include "api/BurstmillPortResultData.h"
#include "api/PortResultCommands.h"
#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"

namespace API {

class BurstmillPort;

class BurstmillPortResultHistory
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<BurstmillPortResultHistory, Korbalux::Communication::Port::GetHistoryCounters>,
      public proxy::Proxiable<BurstmillPortResultHistory> {
public:
    explicit BurstmillPortResultHistory(BurstmillPort& port);
    ~BurstmillPortResultHistory() override;

    // Registers "Refresh.Timestamp", "Sampling.IntervalDuration" and
    // "Sampling.BufferLength" (the last two ask the server when printed).
    bool Initialize() override;
    // Releases the samples (interval ones first). Sends nothing.
    bool Finalize() override;
    // One "Port.GetHistoryCounters", awaited; the record is read whole before
    // any sample changes.
    void RefreshImpl() override;

    // Nanoseconds.
    virtual long long SamplingIntervalDurationGet() const;
    // Empties both lists once the server accepted the value.
    virtual void SamplingIntervalDurationSet(long long durationNs);
    // Samples the server keeps, the running one included.
    virtual long long SamplingBufferLengthGet() const;
    // Leaves the local lists alone.
    virtual void SamplingBufferLengthSet(long long length);

    virtual std::vector<BurstmillPortResultData*> CumulativeGet() const;
    // 0 is the oldest.
    virtual BurstmillPortResultData* CumulativeGetByIndex(unsigned int index) const;
    // Exact match of the sample's timestamp (ns).
    virtual BurstmillPortResultData* CumulativeGetByTime(long long timestampNs) const;
    // The newest cumulative sample.
    virtual BurstmillPortResultData* CumulativeLatestGet() const;
    virtual std::size_t CumulativeLengthGet() const;

    virtual std::vector<BurstmillPortResultData*> IntervalGet() const;
    virtual BurstmillPortResultData* IntervalGetByIndex(unsigned int index) const;
    virtual BurstmillPortResultData* IntervalGetByTime(long long timestampNs) const;
    // The newest closed interval: the one before the newest (the running
    // interval); the only one when there is one.
    virtual BurstmillPortResultData* IntervalLatestGet() const;
    virtual std::size_t IntervalLengthGet() const;

    // The server's time of the last record taken; kept by Clear.
    virtual long long RefreshTimestampGet() const;

    // Destroys the interval samples, then the cumulative ones, oldest first.
    // Sends nothing.
    void Clear();

private:
    friend class RefreshableResultImpl<BurstmillPortResultHistory, Korbalux::Communication::Port::GetHistoryCounters>;
    using Samples = std::vector<ChildObject<BurstmillPortResultData>>;

    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::Port::History& record);
    void Merge(Samples& list, const Korbalux::Communication::Port::Snapshot& record, ResultDataType type);
    static void Release(Samples& list);

    BurstmillPort& fPort;
    long long fRefreshTimestamp = 0;
    Samples fCumulative;
    Samples fInterval;
};

} // namespace API
