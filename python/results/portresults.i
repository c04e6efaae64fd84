// A port's receive counters: the cumulative snapshot (BurstmillPort.ResultGet)
// and the sampled history (BurstmillPort.ResultHistoryGet) with its samples.
// Each holds three counter sets: unicast, broadcast and both together. All of
// them belong to their port; their handles are declared in resulthandles.i.
//
// The history's lists come back as Python lists of samples; a sample handle
// raises ReferenceError once the history dropped it (Clear, a new sampling
// interval) or the port is gone.

namespace API {

class BurstmillPortResultRxData : public AbstractObject {
public:
    enum class CounterType { RxBroadcast = 0, RxUnicast = 1, RxAll = 2 };

    long long PacketCountGet() const;
    long long ByteCountGet() const;
    long long ByteCountWithCRCGet() const;
    long long TimestampGet() const;
    long long TimestampFirstGet() const;
    long long TimestampLastGet() const;
    long long FramesizeMinimumGet() const;
    long long FramesizeMaximumGet() const;
    long long IntervalDurationGet() const;
};

std::string ConvertCounterType(BurstmillPortResultRxData::CounterType type);

class BurstmillPortResultSnapshot : public AbstractRefreshableResult {
public:
    void Clear();
    BurstmillPortResultRxData* RxUnicastGet() const;
    BurstmillPortResultRxData* RxBroadcastGet() const;
    BurstmillPortResultRxData* RxAllGet() const;
    long long TimestampGet() const;
    long long IntervalDurationGet() const;
    long long RefreshTimestampGet() const;
    void RefreshImpl();
};

class BurstmillPortResultData : public AbstractObject {
public:
    BurstmillPortResultRxData* RxUnicastGet() const;
    BurstmillPortResultRxData* RxBroadcastGet() const;
    BurstmillPortResultRxData* RxAllGet() const;
    long long TimestampGet() const;
    long long IntervalDurationGet() const;
};

class BurstmillPortResultHistory : public AbstractRefreshableResult {
public:
    void Clear();
    long long SamplingIntervalDurationGet() const;
    void SamplingIntervalDurationSet(long long durationNs);
    long long SamplingBufferLengthGet() const;
    void SamplingBufferLengthSet(long long length);
    std::vector<BurstmillPortResultData*> CumulativeGet() const;
    BurstmillPortResultData* CumulativeGetByIndex(unsigned int index) const;
    BurstmillPortResultData* CumulativeGetByTime(long long timestampNs) const;
    BurstmillPortResultData* CumulativeLatestGet() const;
    std::size_t CumulativeLengthGet() const;
    std::vector<BurstmillPortResultData*> IntervalGet() const;
    BurstmillPortResultData* IntervalGetByIndex(unsigned int index) const;
    BurstmillPortResultData* IntervalGetByTime(long long timestampNs) const;
    BurstmillPortResultData* IntervalLatestGet() const;
    std::size_t IntervalLengthGet() const;
    long long RefreshTimestampGet() const;
};

}
