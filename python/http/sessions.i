// What the server knows of one HTTP session (HTTPSessionInfo, from an HTTP
// client's or server's HttpSessionInfoGet), its TCP view (TCPSessionInfo) with
// the TCP counters as a snapshot and a history, and the captured HTTP data of a
// client's request (CapturedHTTPData, from HTTPClient.CaptureGet). Scripts
// never construct any of them.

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

%define %http_counters
    DataRate AverageDataSpeedGet() const;
    long long RxByteCountHeaderGet() const;
    long long RxByteCountPayloadGet() const;
    DataRate RxByteCountRateGet() const;
    long long RxByteCountTotalGet() const;
    long long TxByteCountHeaderGet() const;
    DataRate TxByteCountRateGet() const;
    long long TxByteCountPayloadGet() const;
    long long TxByteCountTotalGet() const;
    long long TxTimestampFirstGet() const;
    long long TxTimestampLastGet() const;
    long long RxTimestampFirstGet() const;
    long long RxTimestampLastGet() const;
    long long LatencyMinimumGet(long long defaultNs) const;
    long long LatencyMaximumGet(long long defaultNs) const;
    long long LatencyAverageGet(long long defaultNs) const;
    long long JitterGet(long long defaultNs) const;
    long long IntervalDurationGet() const;
    long long TimestampGet() const;
%enddef

// The counters of a multi-session HTTP client or server. The fallbacks have
// no default: every call passes one.
%define %http_multi_counters
    long long TimestampGet() const;
    long long IntervalDurationGet() const;
    bool FinishedGet() const;
    long long RxByteCountGet() const;
    long long TxByteCountGet() const;
    DataRate RxSpeedGet() const;
    DataRate TxSpeedGet() const;
    long long RxTimestampFirstGet(long long fallbackNs) const;
    long long RxTimestampLastGet(long long fallbackNs) const;
    long long TxTimestampFirstGet(long long fallbackNs) const;
    long long TxTimestampLastGet(long long fallbackNs) const;
    long long TcpRxByteCountGet() const;
    long long TcpTxByteCountGet() const;
    DataRate TcpRxSpeedGet() const;
    DataRate TcpTxSpeedGet() const;
    long long TcpRxSegmentCountGet() const;
    long long TcpTxSegmentCountGet() const;
    long long TcpRxTimestampFirstGet(long long fallbackNs) const;
    long long TcpRxTimestampLastGet(long long fallbackNs) const;
    long long TcpTxTimestampFirstGet(long long fallbackNs) const;
    long long TcpTxTimestampLastGet(long long fallbackNs) const;
    long long RoundTripTimeAverageGet(long long fallbackNs) const;
    long long RoundTripTimeMinimumGet(long long fallbackNs) const;
    long long RoundTripTimeMaximumGet(long long fallbackNs) const;
    long long RetransmissionsGet() const;
    long long ConnectionsAttemptedGet() const;
    long long ConnectionsEstablishedGet() const;
    long long ConnectionsAbortedGet() const;
    long long ConnectionsRefusedGet() const;
    long long SessionsFinishedGet() const;
    long long SessionsAbortedGet() const;
    long long SessionsResetByPeerGet() const;
    std::vector<std::string> DebugCountersNamesGet() const;
    long long DebugCountersGetByName(const std::string& name) const;
%enddef

namespace API {

class HTTPMultiResultData : public AbstractObject {
public:
    %http_multi_counters
};

class HTTPMultiResultSnapshot : public AbstractRefreshableResult {
public:
    %http_multi_counters
    void Clear();
    long long RefreshTimestampGet() const;
};

class HTTPMultiResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(HTTPMultiResultData)
};

class HTTPResultData : public AbstractObject {
public:
    %http_counters
};

class HTTPResultSnapshot : public AbstractRefreshableResult {
public:
    %http_counters
    void Clear();
    long long RefreshTimestampGet() const;
};

class HTTPResultHistory : public AbstractRefreshableResult {
public:
    %tx_history(HTTPResultData)
};

enum class TCPConnectionState {
    CLOSED = 1, LISTEN = 2, SYN_RECEIVED = 3, SYN_SENT = 4, ESTABLISHED = 5, FIN_WAIT_1 = 6, FIN_WAIT_2 = 7,
    CLOSING = 8, CLOSE_WAIT = 9, LAST_ACK = 10, TIME_WAIT = 11
};
std::string ConvertTCPConnectionStateToString(TCPConnectionState state);
TCPConnectionState ParseTCPConnectionStateFromString(const std::string& text);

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

class HTTPSessionInfo : public AbstractObject {
public:
    enum class Role { Client = 0, Server = 1 };

    Role RoleGet() const;
    std::string ServerClientIdGet() const;
    HTTPRequestMethod RequestMethodGet() const;
    HTTPRequestType RequestTypeGet() const;
    long long RequestValueGet() const;
    long long RequestDurationGet() const;
    long long RequestSizeGet() const;
    HTTPRequestStatus RequestStatusGet() const;
    std::string ErrorMessageGet() const;
    HTTPResultSnapshot* ResultGet();
    HTTPResultHistory* ResultHistoryGet();
    TCPSessionInfo* TcpSessionInfoGet();
    void Destroy();
    static std::string ConvertRoleToString(Role role);
};
std::string ConvertRoleToString(HTTPSessionInfo::Role role);

class CapturedHTTPData : public AbstractObject {
public:
    std::size_t HttpSizeGet() const;
    const std::string& HttpBytesGet() const;
    void HttpBytesSave(const std::string& fileName) const;
};

} // namespace API
