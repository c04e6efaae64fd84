// The TCP view of a connection (TCPSessionInfo, from an HTTP session
// information's TcpSessionInfoGet) with its TCP counters as a snapshot and a
// history. Scripts never construct any of them.

%define %tcp_counters
    long long TimestampGet() const;
    long long RxSegmentCountTotalGet() const;
    long long RxSegmentCountOutOfOrderGet() const;
    long long TxSegmentCountTotalGet() const;
    long long RxByteCountHeaderGet() const;
    long long RxByteCountPayloadGet() const;
    long long RxByteCountTotalGet() const;
    long long TxByteCountHeaderGet() const;
    long long TxByteCountPayloadGet() const;
    long long TxByteCountTotalGet() const;
    long long ReceiverWindowCurrentGet() const;
    long long ReceiverWindowMinimumGet() const;
    long long ReceiverWindowMaximumGet() const;
    long long CongestionWindowCurrentGet() const;
    long long CongestionWindowMinimumGet() const;
    long long CongestionWindowMaximumGet() const;
    long long FlightSizeCurrentGet() const;
    long long FlightSizeMinimumGet() const;
    long long FlightSizeMaximumGet() const;
    long long SlowStartThresholdCurrentGet() const;
    long long SlowStartThresholdMinimumGet() const;
    long long SlowStartThresholdMaximumGet() const;
    long long RetransmissionCountFastGet() const;
    long long RetransmissionCountSlowGet() const;
    long long RetransmissionCountTotalGet() const;
    long long RoundTripTimeCurrentGet() const;
    long long RoundTripTimeAverageGet() const;
    long long RoundTripTimeMinimumGet() const;
    long long RoundTripTimeMaximumGet() const;
    long long RxTimestampLastGet() const;
    long long TxTimestampLastGet() const;
    long long TimestampSynReceivedGet() const;
    long long NumberOfSynReceivedGet() const;
    long long TimestampSynSentGet() const;
    long long NumberOfSynSentGet() const;
    long long TimestampEstablishedGet() const;
    long long TimestampFinReceivedGet() const;
    long long NumberOfFinReceivedGet() const;
    long long TimestampFinSentGet() const;
    long long NumberOfFinSentGet() const;
    TCPConnectionState ConnectionStateGet() const;
    long long IntervalDurationGet() const;
%enddef

namespace API {

class TCPResultData : public AbstractObject {
public:
    %tcp_counters
};

class TCPResultSnapshot : public AbstractRefreshableResult {
public:
    %tcp_counters
    void Clear();
    long long RefreshTimestampGet() const;
};

class TCPResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(TCPResultData)
};

class TCPSessionInfo : public AbstractObject {
public:
    TCPConnectionState ConnectionStateGet() const;
    int MaximumSegmentSizeGet() const;
    TCPCongestionAvoidanceAlgorithm CongestionAvoidanceAlgorithmGet() const;
    TCPResultSnapshot* ResultGet();
    TCPResultHistory* ResultHistoryGet();
};

} // namespace API
