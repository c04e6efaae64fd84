// The transmit counters: of a stream and of a frame, each as the cumulative
// snapshot (ResultGet) and the sampled history (ResultHistoryGet) with its
// samples, and of a frame's size modifier as a snapshot with the packets sent
// per frame size. All of them belong to their stream, frame or modifier; their
// handles are declared in resulthandles.i.
//
// Getters answer from the last refresh and never ask the server (except the
// interval duration of a sample lacking one, which asks its history). A
// counter the last record lacked raises DomainError naming it. A sample handle
// raises ReferenceError once its history dropped it (Clear, a new sampling
// interval) or its owner is gone.

// The getters every set of transmit counters answers.
%define %tx_counters
    long long TimestampGet() const;
    long long TimestampFirstGet() const;
    long long TimestampLastGet() const;
    long long PacketCountGet() const;
    long long ByteCountGet() const;
    int FramesizeMaximumGet() const;
    int FramesizeMinimumGet() const;
    long long IntervalDurationGet() const;
%enddef

%define %tx_snapshot
    %tx_counters
    void Clear();
    long long RefreshTimestampGet() const;
    void RefreshImpl();
%enddef

%define %tx_history(DATA)
    void Clear();
    long long SamplingIntervalDurationGet() const;
    void SamplingIntervalDurationSet(long long durationNs);
    long long SamplingBufferLengthGet() const;
    void SamplingBufferLengthSet(long long length);
    std::vector<DATA*> CumulativeGet() const;
    DATA* CumulativeGetByIndex(unsigned int index) const;
    DATA* CumulativeGetByTime(long long timestampNs) const;
    DATA* CumulativeLatestGet() const;
    std::size_t CumulativeLengthGet() const;
    std::vector<DATA*> IntervalGet() const;
    DATA* IntervalGetByIndex(unsigned int index) const;
    DATA* IntervalGetByTime(long long timestampNs) const;
    DATA* IntervalLatestGet() const;
    std::size_t IntervalLengthGet() const;
    long long RefreshTimestampGet() const;
%enddef

namespace API {

class StreamResultData : public AbstractObject {
public:
    %tx_counters
};

class StreamResultSnapshot : public AbstractRefreshableResult {
public:
    %tx_snapshot
};

class StreamResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(StreamResultData)
};

class FrameResultData : public AbstractObject {
public:
    %tx_counters
};

class FrameResultSnapshot : public AbstractRefreshableResult {
public:
    %tx_snapshot
};

class FrameResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(FrameResultData)
};

class FrameSizeModifierResultSnapshot : public AbstractRefreshableResult {
public:
    %tx_snapshot
    // Packets sent with exactly `size` bytes; 0 for a size never sent.
    long long PacketCountGet(int size) const;
    // Always 0: the server sends nothing outside the modifier's range.
    long long PacketCountBelowMinimumGet() const;
    long long PacketCountAboveMaximumGet() const;
};

}
