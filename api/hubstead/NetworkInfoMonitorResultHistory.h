#pragma once

// The history of one network-information monitor, as
// NetworkInfoMonitor.ResultHistoryGet returns it: the intervals the Hubstead
// sampled, oldest first (IntervalGet), as of the last refresh (Refresh, or
// Burstmill.ResultsRefresh).
//
// It holds nothing until it is refreshed (Refresh, the root's ResultsRefresh,
// or DescriptionGet): a refresh appends the intervals the server reports,
// except that one with the time stamp of the newest interval held updates that
// one in place. Intervals no longer reported stay until Clear or a new sampling
// interval.
//
// Owned by its monitor. Threads: the API thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "api/core/SamplePlace.h"
#include "communication/commands/MobileDevice.h"

namespace API {

class NetworkInfoMonitor;
class NetworkInfoMonitorResultData;

class NetworkInfoMonitorResultHistory
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<NetworkInfoMonitorResultHistory,
                                    Korbalux::Communication::MobileDevice::NetworkInfoMonitorHistoryGet>,
      public Detail::SampleHolder,
      public proxy::Proxiable<NetworkInfoMonitorResultHistory> {
    friend class RefreshableResultImpl<NetworkInfoMonitorResultHistory,
                                       Korbalux::Communication::MobileDevice::NetworkInfoMonitorHistoryGet>;

public:
    // Sends nothing.
    explicit NetworkInfoMonitorResultHistory(NetworkInfoMonitor& monitor);
    ~NetworkInfoMonitorResultHistory() override;

    bool Initialize() override;
    // "Sampling.IntervalDuration", "Refresh.Timestamp".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;
    // One "MobileDevice.NetworkInfoMonitorHistoryGet", merged as described above.
    void RefreshImpl() override;

    // When the server read the last history it sent, nanoseconds; 0 before the
    // first refresh. Sends nothing.
    long long RefreshTimestampGet() const;
    // Sets the monitor's sampling interval on the server (nanoseconds, sent as
    // given; the server refuses what is not above 0 with ConfigError), then
    // drops every interval held.
    void SamplingIntervalDurationSet(long long durationNs);
    // The sampling interval, nanoseconds: asked once, then kept.
    long long SamplingIntervalDurationGet() const;
    // Drops every interval held; sends nothing.
    void Clear();
    // The number of intervals held, as of the last refresh; sends nothing.
    std::size_t IntervalLengthGet() const;
    // Every interval held, oldest first, as of the last refresh; sends
    // nothing.
    std::vector<NetworkInfoMonitorResultData*> IntervalGet() const;
    // The interval held at that position, 0 being the oldest; ConfigError
    // (OutOfRange) beyond the last. Sends nothing.
    NetworkInfoMonitorResultData* IntervalGetByIndex(unsigned int index) const;
    // The first interval stamped exactly `timestampNs`; ConfigError (OutOfRange)
    // when none is. Sends nothing.
    NetworkInfoMonitorResultData* IntervalGetByTime(long long timestampNs) const;
    // The newest complete interval: the one before the last (the last may still
    // change), the only one when there is one; ConfigError (OutOfRange) when
    // there is none. Sends nothing.
    NetworkInfoMonitorResultData* IntervalLatestGet() const;

private:
    std::optional<Detail::SamplePlace> PlaceOf(const AbstractObject& sample) const final;
    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::MobileDevice::NetworkInfoMonitorResultHistory& record);

    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
