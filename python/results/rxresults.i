// The receive counters of the analysers: a basic trigger's and an
// out-of-sequence analyser's cumulative snapshot (ResultGet) and sampled
// history (ResultHistoryGet) with its samples, and a size-distribution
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

}
