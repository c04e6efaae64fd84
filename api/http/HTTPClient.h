#pragma once

// A single-request HTTP client of a port: the client-side mirror of one HTTP
// client on the traffic server, which opens one TCP connection from the port to
// an HTTP server and runs one request over it, for a number of bytes or for a
// duration, with the configured method, page, rate limit, TCP options and IP
// header fields.
//
// The request starts directly (RequestStart) or from the client's page-request
// schedule (start type Scheduled), and the client can be a schedule-group
// member. Its status is the server's and is asked on every call.
//
// Configuration comes in three kinds: values kept once the server accepted
// them (their getters send nothing), values fetched once and then kept, and
// values asked every time; each getter below says which. A setter sends,
// waits, and only then stores; a refused value changes nothing.
//
// Owned by its port (BurstmillPort::ProtocolHttpClientAdd / Remove). Finalize
// releases the children, destroys the page-request schedule ("Schedule.Destroy")
// and sends "HTTP.Client.Destroy", none awaited. A member of schedule groups
// leaves them when destroyed.
//
// Errors: awaited commands raise the server's error as the connection
// translates it, or the connection's own error. The client checks only that
// ports are at least 1 (PrivateExceptions::InvalidConfig, a ConfigError) and
// that enumeration values lie in their tables, before sending anything.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>
#include <typeinfo>

#include "api/core/GroupSchedulableObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPRequestStatus.h"
#include "api/http/HTTPRequestType.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class CapturedHTTPData;
class HTTPResultHistory;
class HTTPResultSnapshot;
class HTTPSessionInfo;

class HTTPClient : public SchedulableObject,
                   public GroupSchedulableObject,
                   public Korbalux::RPC::ClientObject<HTTPClient>,
                   public proxy::Proxiable<HTTPClient> {
public:
    // How the request starts: when asked (RequestStart), or from the client's
    // page-request schedule.
    enum class RequestStartType : int {
        Direct = 0,
        Scheduled = 1,
    };

    // Sends "HTTP.Client.Create" with the port's id and waits; a failure
    // propagates and nothing exists on either side.
    explicit HTTPClient(BurstmillPort& port);
    ~HTTPClient() override;

    bool Initialize() override;
    // The request's and the configuration's attributes (26 of them).
    const AttributeTable& DescriptionAttributes() const override;
    // Children first, then the schedules, then "HTTP.Client.Destroy" (not awaited).
    bool Finalize() override;
    // A new page-request schedule (HTTPScheduleRequestPage) for that type,
    // created on the server; std::runtime_error "Invalid schedule type" for any
    // other type.
    Schedule* createSchedule(const std::type_info& type) override;

    // ---- Start and status ----------------------------------------------------

    // How the request starts: Direct (at RequestStart) or Scheduled (from the
    // client's page-request schedule, or a schedule group). Nothing when
    // unchanged. Direct destroys the client's schedules, then sends the start
    // type; Scheduled makes the page-request schedule when the client has
    // none, sends the start type, then gives the schedule the kept initial
    // time to wait. InvalidEnumException for another value, nothing sent.
    void RequestStartTypeSet(RequestStartType type);
    // How the request starts, Direct or Scheduled, as last set (Direct at
    // first); sends nothing.
    RequestStartType RequestStartTypeGet() const;
    // How long a scheduled request waits after its schedule started, in
    // nanoseconds, 0 and up (below: PrivateExceptions::InvalidConfig, a
    // ConfigError naming the value, nothing sent). Kept while Direct (nothing
    // sent); while Scheduled passed to every schedule of the client
    // ("Schedule.SetInitialTimeToWait").
    void RequestInitialTimeToWaitSet(long long waitNs);
    // The initial time to wait as last set, in nanoseconds (0 at first);
    // sends nothing.
    long long RequestInitialTimeToWaitGet() const;

    // Has the server start the request ("HTTP.Client.StartRequest") and waits
    // for its answer, not for the connection: WaitUntilConnected and
    // WaitUntilFinished wait for those. The server refuses a configuration it
    // cannot use (ConfigError naming the setting or the value).
    void RequestStart();
    // Has the server stop the request ("HTTP.Client.StopRequest"), closing its
    // connection, and waits for its answer; the status becomes Stopped.
    void RequestStop();
    // The request's status (Configuration, Connecting, Running, Finished,
    // Stopped, Error), asked every time. An unknown server value throws
    // InvalidEnumException<Korbalux::Communication::HTTP::RequestStatus>.
    HTTPRequestStatus RequestStatusGet() const;
    // Whether the request's status is Error, asked of the server every time.
    bool HasError() const;
    // Whether the request has ended, with or without error, asked of the
    // server every time.
    bool FinishedGet() const;
    // Whether the server has an HTTP session for this client (one exists once
    // the request started), asked every time.
    bool HasSession() const;
    // The request's error text: "" without error, the message of a domain
    // error (every ConfigError included), "No error message available." for a
    // technical one; any other failure propagates.
    std::string ErrorMessageGet() const;

    // Polls the status, sleeping between polls (100 ms growing by a tenth per
    // poll up to 1 s), until connected (Running or Finished: true) or the
    // time limit (ns) has passed (false; a limit of 0 or less polls once).
    // The wait ends within the limit plus the time of the one poll under way
    // when it passed (a server that does not answer holds that poll).
    // Configuration: PrivateExceptions::InvalidActionForState; Stopped:
    // ConfigError; Error: TechnicalError, carrying the status's text and the
    // request's own error ("Error, TCPConnectionRefused: ..."). Ctrl-C ends
    // the wait with KeyboardInterrupt.
    bool WaitUntilConnected(long long timeoutNs);
    // Polls the status as WaitUntilConnected does, from 50 ms per poll, until
    // Finished (true) or the time limit (ns) has passed (false). The wait ends
    // within the limit plus the time of the one poll under way when it passed,
    // in every state. Configuration or Stopped:
    // PrivateExceptions::InvalidActionForState; Error: the error that ended
    // the request, as the server reports it.
    bool WaitUntilFinished(long long timeoutNs);

    // Sends "HTTP.Client.SetRequestURI" with the URI; the server reads it (an
    // address, never a host name) and answers its parts. Every part is read
    // before any is kept: a part that cannot be read raises ConfigError
    // carrying the URI, and the address, port and page stay as they were.
    void RequestUriSet(const std::string& uri);
    // The URI as it is or will be requested; asked every time.
    std::string RequestUriGet() const;
    // The page the request asks for (the URI's path), as last set by
    // RequestPageSet or RequestUriSet; sends nothing.
    std::string RequestPageGet() const;
    // The client's identifier towards a server and the traffic server's, asked
    // every time; the two joined, asked once and kept.
    std::string ClientIdGet() const;
    std::string ServerIdGet() const;
    std::string ServerClientIdGet() const;

    // ---- Configuration ---------------------------------------------------------

    // Bytes: the request asks for that many (the duration is forgotten).
    void RequestSizeSet(long long bytes);
    // Nanoseconds: the request transfers data that long (the size is forgotten).
    void RequestDurationSet(long long durationNs);
    // The request's size (0 while limited by duration) and duration (0 while
    // limited by size); no request.
    long long RequestSizeGet() const;
    long long RequestDurationGet() const;
    // The most the request transfers per second, in bytes per second; 0: no
    // limit. The setter sends it and waits, keeping it once accepted; the
    // getter sends nothing.
    void RequestRateLimitSet(long long bytesPerSecond);
    long long RequestRateLimitGet() const;
    // Sends the page the request asks for (the URI's path, "/index.html") and
    // waits; kept once the server accepted it.
    void RequestPageSet(const std::string& page);
    // Sends the method's name ("GET", "PUT", ...); the text form parses first
    // (any letter case; ConfigError for no method), nothing sent on failure.
    void HttpMethodSet(HTTPRequestMethod method);
    void HttpMethodSet(const std::string& method);
    // The request's method (GET until set), as last accepted by the server;
    // asked of it only while unknown.
    HTTPRequestMethod HttpMethodGet() const;
    // The HTTP server's address, never a host name: sent as set, asked of the
    // server while none is known.
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    // The HTTP server's TCP port, 1 and up (below 1: InvalidConfig, nothing
    // sent): sent as set, asked of the server once while unknown.
    void RemotePortSet(int port);
    int RemotePortGet() const;
    // The client's own TCP port, 1 and up (below 1: InvalidConfig, nothing
    // sent): sent as set, asked of the server every time.
    void LocalPortSet(int port);
    int LocalPortGet() const;
    // The TCP maximum segment size the client announces, in bytes: sent as
    // set, asked of the server once while unknown.
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    // The TCP receive window the client starts with, in bytes: sent as set,
    // asked of the server every time.
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    // Whether the client offers the TCP window-scale option: sent as set,
    // asked of the server every time.
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    // The TCP window-scale shift, 0 to 8: sent as set, asked of the server
    // once while unknown.
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    // The TCP slow-start threshold, in bytes: sent as set, asked of the server
    // every time.
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    // The TCP congestion avoidance algorithm: sent as the algorithm's name,
    // asked of the server every time.
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    // Whether the server keeps the HTTP bytes the request sends and receives
    // for CaptureGet (off at first). The setter sends it and waits, keeping it
    // once accepted; the getter sends nothing.
    void CaptureEnable(bool enabled = true);
    bool IsCaptureEnabled() const;
    // Whether the server measures the request's latency (off at first). The
    // setter sends it and waits, keeping it once accepted; the getter sends
    // nothing.
    void LatencyEnable(bool enabled = true);
    bool IsLatencyEnabled() const;
    // How often the server samples the request's HTTP session history, in
    // nanoseconds: sent as set, asked of the server once while unknown.
    void HistorySamplingIntervalDurationSet(long long intervalNs);
    long long HistorySamplingIntervalDurationGet() const;
    // How many samples of the HTTP session history the server keeps: sent as
    // set, asked of the server once while unknown.
    void HistorySamplingBufferLengthSet(long long length);
    long long HistorySamplingBufferLengthGet() const;
    // How often the server samples the request's TCP session history, in
    // nanoseconds: sent as set, asked of the server once while unknown.
    void TcpHistorySamplingIntervalDurationSet(long long intervalNs);
    long long TcpHistorySamplingIntervalDurationGet() const;
    // How many samples of the TCP session history the server keeps: sent as
    // set, asked of the server once while unknown.
    void TcpHistorySamplingBufferLengthSet(long long length);
    long long TcpHistorySamplingBufferLengthGet() const;
    // The IPv4 type of service or IPv6 traffic class (0 to 255) of the
    // request's packets. The setter sends it and waits, keeping it once
    // accepted; the getter sends nothing.
    void TypeOfServiceSet(int value);
    int TypeOfServiceGet() const;
    // The IPv6 flow label of the request's packets. The setter sends it and
    // waits, keeping it once accepted; the getter sends nothing.
    void FlowLabelSet(int label);
    int FlowLabelGet() const;

    // ---- Session information and captured data --------------------------------

    // The request's session information, made on the first call (its
    // creation and request queries awaited); the same object afterwards. A
    // failure keeps nothing and the next call tries again.
    HTTPSessionInfo* HttpSessionInfoGet();
    // Drops the session information, whose server object is destroyed (not
    // awaited); nothing when there is none.
    void HttpSessionInfoDestroy();
    // The request's cumulative and sampled HTTP counters:
    // HttpSessionInfoGet() (made on the first call), then its ResultGet or
    // ResultHistoryGet. The session information keeps them; the same objects
    // until HttpSessionInfoDestroy.
    HTTPResultSnapshot* ResultGet();
    HTTPResultHistory* ResultHistoryGet();
    // A new copy of the request's captured HTTP data ("HTTP.Client.GetCapture",
    // awaited), replacing (and destroying) the copy held before; when the
    // fetch fails, its error propagates and the copy held before stays.
    CapturedHTTPData* CaptureGet();
    // Drops the copy held, if any; sends nothing.
    void CaptureClear();

    // The port it was created on; no request.
    BurstmillPort* BurstmillPortGet() const;

private:
    struct Impl;

    // The port's server, for the port checks.
    void CheckPort(int port) const;
    // The request's error as "<class>: <message>", "" when the server reports
    // none; other failures propagate.
    std::string ErrorCauseGet() const;

    std::unique_ptr<Impl> fImpl;
};

// "direct", "scheduled"; InvalidEnumException for any other value.
std::string ConvertRequestStartTypeToString(HTTPClient::RequestStartType type);
// Any letter case; PrivateExceptions::ParseEnumException carrying
// "RequestStartType: " and the text as given otherwise.
HTTPClient::RequestStartType ParseRequestStartType(std::string text);

} // namespace API
