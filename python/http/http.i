// HTTP clients and servers of a port: the single-request client with its
// page-request schedule, the server, and the multi-session client and server,
// with the HTTP enumerations (the TCP ones are tcp/tcp.i's). The port creates
// them (ProtocolHttp...Add); scripts never construct any.

namespace API {

enum class HTTPRequestMethod { Undefined = 0, Options = 1, Get = 2, Head = 3, Post = 4, Put = 5, Delete = 6, Trace = 7 };
std::string ConvertHTTPRequestMethodToString(HTTPRequestMethod method);
HTTPRequestMethod ParseHTTPRequestMethodFromString(const std::string& text);

enum class HTTPRequestStatus {
    Configuration = 0, Scheduled = 1, Connecting = 2, Running = 3, Finished = 4, Stopped = 5, Error = 6
};
std::string ConvertHTTPRequestStatusToString(HTTPRequestStatus status);
HTTPRequestStatus ParseHTTPRequestStatusFromString(const std::string& text);

enum class HTTPRequestType { Size = 0, Duration = 1 };
std::string ConvertHTTPRequestTypeToString(HTTPRequestType type);
HTTPRequestType ParseHTTPRequestTypeFromString(std::string text);

enum class HTTPServerStatus { Running = 0, Stopped = 1, Error = 2, Unknown = 3 };
enum class HTTPMultiClientStatus { Configuration = 0, Scheduled = 1, Running = 2, Finished = 3, Stopped = 4 };
std::string ConvertHTTPMultiClientStatusToString(HTTPMultiClientStatus status);
enum class HTTPMultiServerStatus { Stopped = 0, Started = 1 };

class BurstmillPort;
class BurstmillServer;
class CapturedHTTPData;
class HTTPSessionInfo;
class HTTPResultSnapshot;
class HTTPResultHistory;
class HTTPMultiResultSnapshot;
class HTTPMultiResultHistory;

%lets_other_callers_in(HTTPClient::WaitUntilConnected)
%lets_other_callers_in(HTTPClient::WaitUntilFinished)

class HTTPClient : public SchedulableObject, public GroupSchedulableObject {
public:
    enum class RequestStartType { Direct = 0, Scheduled = 1 };

    void RequestStartTypeSet(RequestStartType type);
    RequestStartType RequestStartTypeGet() const;
    void RequestInitialTimeToWaitSet(long long waitNs);
    long long RequestInitialTimeToWaitGet() const;
    void RequestStart();
    void RequestStop();
    HTTPRequestStatus RequestStatusGet() const;
    bool HasError() const;
    bool FinishedGet() const;
    bool HasSession() const;
    HTTPSessionInfo* HttpSessionInfoGet();
    void HttpSessionInfoDestroy();
    HTTPResultSnapshot* ResultGet();
    HTTPResultHistory* ResultHistoryGet();
    CapturedHTTPData* CaptureGet();
    void CaptureClear();
    std::string ErrorMessageGet() const;
    bool WaitUntilConnected(long long timeoutNs);
    bool WaitUntilFinished(long long timeoutNs);
    void RequestUriSet(const std::string& uri);
    std::string RequestUriGet() const;
    std::string RequestPageGet() const;
    std::string ClientIdGet() const;
    std::string ServerIdGet() const;
    std::string ServerClientIdGet() const;

    void RequestSizeSet(long long bytes);
    void RequestDurationSet(long long durationNs);
    long long RequestSizeGet() const;
    long long RequestDurationGet() const;
    void RequestRateLimitSet(long long bytesPerSecond);
    long long RequestRateLimitGet() const;
    void RequestPageSet(const std::string& page);
    void HttpMethodSet(HTTPRequestMethod method);
    void HttpMethodSet(const std::string& method);
    HTTPRequestMethod HttpMethodGet() const;
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    void RemotePortSet(int port);
    int RemotePortGet() const;
    void LocalPortSet(int port);
    int LocalPortGet() const;
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    void CaptureEnable(bool enabled = true);
    bool IsCaptureEnabled() const;
    void LatencyEnable(bool enabled = true);
    bool IsLatencyEnabled() const;
    void HistorySamplingIntervalDurationSet(long long intervalNs);
    long long HistorySamplingIntervalDurationGet() const;
    void HistorySamplingBufferLengthSet(long long length);
    long long HistorySamplingBufferLengthGet() const;
    void TcpHistorySamplingIntervalDurationSet(long long intervalNs);
    long long TcpHistorySamplingIntervalDurationGet() const;
    void TcpHistorySamplingBufferLengthSet(long long length);
    long long TcpHistorySamplingBufferLengthGet() const;
    void TypeOfServiceSet(int value);
    int TypeOfServiceGet() const;
    void FlowLabelSet(int label);
    int FlowLabelGet() const;
    BurstmillPort* BurstmillPortGet() const;
};

std::string ConvertRequestStartTypeToString(HTTPClient::RequestStartType type);
HTTPClient::RequestStartType ParseRequestStartType(std::string text);

class HTTPScheduleRequestPage : public Schedule {
};

class HTTPServer : public AbstractObject {
public:
    void PortSet(int port);
    int PortGet() const;
    void Start();
    void Stop();
    HTTPServerStatus StatusGet() const;
    std::vector<std::string> ClientIdentifiersGet() const;
    bool HasSession(const std::string& clientId) const;
    HTTPSessionInfo* HttpSessionInfoGet(const std::string& clientId);
    void HttpSessionInfoDestroy(const std::string& clientId);
    HTTPResultSnapshot* ResultGet(const std::string& clientId);
    HTTPResultHistory* ResultHistoryGet(const std::string& clientId);
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    void HistorySamplingIntervalDurationSet(long long intervalNs);
    long long HistorySamplingIntervalDurationGet() const;
    void HistorySamplingBufferLengthSet(long long length);
    long long HistorySamplingBufferLengthGet() const;
    void TcpHistorySamplingIntervalDurationSet(long long intervalNs);
    long long TcpHistorySamplingIntervalDurationGet() const;
    void TcpHistorySamplingBufferLengthSet(long long length);
    long long TcpHistorySamplingBufferLengthGet() const;
    void SessionStorageEnable(bool enabled);
    bool SessionStorageIsEnabled() const;
    BurstmillPort* BurstmillPortGet() const;
    BurstmillServer* BurstmillServerGet() const;
};

class HTTPMultiClient : public AbstractObject {
public:
    void Start();
    void Stop();
    HTTPMultiClientStatus StatusGet() const;
    bool FinishedGet() const;
    void DurationSet(long long durationNs);
    long long DurationGet() const;
    void SizeSet(long long bytes);
    long long SizeGet() const;
    void SessionDurationSet(long long durationNs);
    long long SessionDurationGet() const;
    void SessionSizeSet(long long bytes);
    long long SessionSizeGet() const;
    void SessionRateLimitSet(long long bytesPerSecond);
    long long SessionRateLimitGet() const;
    void MaximumConcurrentRequestsSet(int requests);
    int MaximumConcurrentRequestsGet() const;
    void CumulativeConnectionLimitSet(int connections);
    int CumulativeConnectionLimitGet() const;
    void MaximumConcurrentConnectionAttemptsSet(int attempts);
    int MaximumConcurrentConnectionAttemptsGet() const;
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    void RemotePortSet(int port);
    int RemotePortGet() const;
    void LocalPortRangeSet(int minimum, int maximum);
    std::vector<int> LocalPortRangeGet() const;
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    void TypeOfServiceSet(int value);
    int TypeOfServiceGet() const;
    void FlowLabelSet(int label);
    int FlowLabelGet() const;
    void HttpMethodSet(HTTPRequestMethod method);
    void HttpMethodSet(const std::string& method);
    HTTPRequestMethod HttpMethodGet() const;
    void InitialTimeToWaitSet(long long waitNs);
    long long InitialTimeToWaitGet() const;
    void SamplingIntervalDurationSet(long long intervalNs);
    long long SamplingIntervalDurationGet() const;
    void SamplingBufferLengthSet(long long length);
    long long SamplingBufferLengthGet() const;
    HTTPMultiResultSnapshot* ResultGet();
    HTTPMultiResultHistory* ResultHistoryGet();
};

class HTTPMultiServer : public AbstractObject {
public:
    void Start();
    void Stop();
    HTTPMultiServerStatus StatusGet() const;
    void PortSet(int port);
    int PortGet() const;
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    void SamplingIntervalDurationSet(long long intervalNs);
    long long SamplingIntervalDurationGet() const;
    void SamplingBufferLengthSet(long long length);
    long long SamplingBufferLengthGet() const;
    BurstmillPort* BurstmillPortGet() const;
    BurstmillServer* BurstmillServerGet() const;
    HTTPMultiResultSnapshot* ResultGet();
    HTTPMultiResultHistory* ResultHistoryGet();
};
}
