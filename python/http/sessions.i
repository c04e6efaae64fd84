// What the server knows of one HTTP session (HTTPSessionInfo, from an HTTP
// client's or server's HttpSessionInfoGet) with its HTTP counters as a
// snapshot and a history, its TCP view (TCPSessionInfo, tcp/sessions.i), and
// the captured HTTP data of a client's request (CapturedHTTPData, from
// HTTPClient.CaptureGet). Scripts never construct any of them.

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
