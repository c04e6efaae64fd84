// The receive counters of the analysers: a basic trigger's, an
// out-of-sequence analyser's and a basic latency analyser's cumulative
// snapshot (ResultGet) and sampled history (ResultHistoryGet) with its samples, a
// latency distribution's snapshot and history with their buckets, and a size-distribution
// trigger's snapshot with the packets counted per frame size. All of them
// belong to their analyser; their handles are declared in resulthandles.i.
//
// Getters answer from the last refresh and never ask the server (except the
// interval duration of a sample lacking one, which asks its history). A
// counter the last record lacked raises DomainError naming it. A sample handle
// raises ReferenceError once its history dropped it (Clear, a new sampling
// interval) or its analyser is gone. The snapshots' Clear is the analyser's
// ResultClear's business, so scripts do not see it.

%define %rx_counters
    long long TimestampGet() const;
    long long TimestampFirstGet() const;
    long long TimestampLastGet() const;
    long long PacketCountGet() const;
    long long ByteCountGet() const;
    int FramesizeMaximumGet() const;
    int FramesizeMinimumGet() const;
%enddef

%define %sequence_counters
    %rx_counters
    long long PacketCountOutOfSequenceGet() const;
    long long PacketCountValidGet() const;
    long long PacketCountInvalidGet() const;
    long long PacketCountMissingGet() const;
    long long BiggestSequenceNumberGapGet() const;
    long long IntervalDurationGet() const;
%enddef

%define %latency_counters
    %rx_counters
    long long PacketCountValidGet() const;
    long long PacketCountInvalidGet() const;
    long long LatencyMinimumGet() const;
    long long LatencyMaximumGet() const;
    long long LatencyAverageGet() const;
    long long JitterGet() const;
    long long IntervalDurationGet() const;
%enddef

%define %latency_distribution_counters
    %rx_counters
    long long PacketCountValidGet() const;
    long long PacketCountInvalidGet() const;
    long long LatencyMinimumGet() const;
    long long LatencyMaximumGet() const;
    long long LatencyAverageGet() const;
    long long JitterGet() const;
    long long RangeMinimumGet() const;
    long long RangeMaximumGet() const;
    long long BucketWidthGet() const;
    long long BucketCountGet() const;
    long long PacketCountBelowMinimumGet() const;
    long long PacketCountAboveMaximumGet() const;
    // Packets per bucket, lowest latency first.
    std::vector<long long> PacketCountBucketsGet() const;
%enddef

namespace API {

class TriggerBasicResultData : public AbstractObject {
public:
    %rx_counters
    long long IntervalDurationGet() const;
    ResultDataType TypeGet() const;
};

class TriggerBasicResultSnapshot : public AbstractRefreshableResult {
public:
    %rx_counters
    long long IntervalDurationGet() const;
    long long RefreshTimestampGet() const;
};

class TriggerBasicResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(TriggerBasicResultData)
};

class TriggerSizeDistributionResultSnapshot : public AbstractRefreshableResult {
public:
    %rx_counters
    // Packets of exactly `size` bytes; 0 for a size never counted.
    long long PacketCountGet(int size) const;
    long long PacketCountBelowMinimumGet() const;
    long long PacketCountAboveMaximumGet() const;
    long long RefreshTimestampGet() const;
};

class OutOfSequenceResultData : public AbstractObject {
public:
    %sequence_counters
};

class OutOfSequenceResultSnapshot : public AbstractRefreshableResult {
public:
    %sequence_counters
    long long RefreshTimestampGet() const;
};

class OutOfSequenceResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(OutOfSequenceResultData)
};

class LatencyBasicResultData : public AbstractObject {
public:
    %latency_counters
};

// A record without the interval duration leaves IntervalDurationGet raising
// DomainError; the snapshot asks nothing else for it.
class LatencyBasicResultSnapshot : public AbstractRefreshableResult {
public:
    %latency_counters
    long long RefreshTimestampGet() const;
};

class LatencyBasicResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(LatencyBasicResultData)
};

// A latency distribution analyser's snapshot reads the invalid, below- and
// above-range counts as 0 when the record lacks them; its samples raise
// DomainError as for any other counter. An interval sample has no minimum,
// maximum, average or jitter of its own.
class LatencyDistributionResultData : public AbstractObject {
public:
    %latency_distribution_counters
    long long IntervalDurationGet() const;
};

class LatencyDistributionResultSnapshot : public AbstractRefreshableResult {
public:
    %latency_distribution_counters
    long long RefreshTimestampGet() const;
};

class LatencyDistributionResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(LatencyDistributionResultData)
    std::vector<LatencyDistributionResultData*> CumulativeCompletedGet() const;
    std::vector<LatencyDistributionResultData*> IntervalCompletedGet() const;
};

}
