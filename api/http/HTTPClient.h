#pragma once

// A single-request HTTP client of a port, as
// BurstmillPort.ProtocolHttpClientAdd makes it: the traffic server opens one
// TCP connection from the port to an HTTP server and runs one request over it,
// for a number of bytes or for a duration, with the method, page, rate limit,
// TCP options and IP header fields the script set. The request starts at
// RequestStart, or from the client's schedule; its counters come with its
// session information (HttpSessionInfoGet).
//
// The client-side mirror of one HTTP client on the traffic server.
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
// releases the children, destroys the page-request schedule
// ("Schedule.Destroy") and sends "HTTP.Client.Destroy", none awaited. A member
// of schedule groups leaves them when destroyed.
//
// Errors: awaited commands raise the server's error as the connection
// translates it, or the connection's own error. The client checks only that
// ports are at least 1 (PrivateExceptions::InvalidConfig, a ConfigError) and
// that enumeration values lie in their tables, before sending anything.
// Threads: one caller at a time (the embedding's lock); the two waits let
// other callers in between and during their polls (rpc/CallerHandOff.h), and
// end with CalledObjectDestroyed when one of them destroyed the client.

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "api/core/GroupSchedulableObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPRequestStatus.h"
#include "api/http/HTTPRequestType.h"
#include "api/http/HTTPRequestSession.h"
#include "api/http/HTTPSettingParts.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "communication/commands/HTTPClient.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class CapturedHTTPData;
class HTTPResultHistory;
class HTTPResultSnapshot;
class HTTPSessionInfo;

// Where a port's client sends its request (RequestTargetParts).
struct HTTPClientTargetCommands {
    using SetRemoteAddress = Korbalux::Communication::HTTP::Client::SetRemoteAddress;
    using GetRemoteAddress = Korbalux::Communication::HTTP::Client::GetRemoteAddress;
    using SetRemotePort = Korbalux::Communication::HTTP::Client::SetRemotePort;
    using GetRemotePort = Korbalux::Communication::HTTP::Client::GetRemotePort;
    using SetLocalPort = Korbalux::Communication::HTTP::Client::SetLocalPort;
    using GetLocalPort = Korbalux::Communication::HTTP::Client::GetLocalPort;
    using SetMethod = Korbalux::Communication::HTTP::Client::SetMethod;
    using GetMethod = Korbalux::Communication::HTTP::Client::GetMethod;
};

// Of its TCP options (TCPOptionParts) the client keeps the maximum segment
// size and the window scale, and asks the rest every time; the congestion
// avoidance algorithm goes as its name in lower case.
struct HTTPClientTcpRule {
    static constexpr unsigned kKept = TcpKept::kMaximumSegmentSize | TcpKept::kWindowScale;
    static constexpr bool kAlgorithmInLowerCase = true;
};

class HTTPClient : public SchedulableObject,
                   public GroupSchedulableObject,
                   public RequestTargetParts<HTTPClient, HTTPClientTargetCommands>,
                   public TCPOptionParts<HTTPClient, Korbalux::Communication::HTTP::Client::Tcp, HTTPClientTcpRule>,
                   public SessionHistoryParts<HTTPClient, Korbalux::Communication::HTTP::Client::History>,
                   public Korbalux::RPC::ClientObject<HTTPClient>,
                   public HTTPRequestSession<HTTPClient>,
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
    // Children first, then the schedules, then "HTTP.Client.Destroy" (not
    // awaited).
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
    HTTPRequestStatus RequestStatusGet() const override;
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
    std::string ErrorMessageGet() const override;

    // Polls the status, sleeping between polls (100 ms growing by a tenth per
    // poll up to 1 s), until connected (Running or Finished: true) or the
    // time limit (ns) has passed (false; a limit of 0 or less polls once).
    // A poll's reply is waited for while the limit lasts, and at least 1 s
    // (the last poll's), so the wait ends within the limit plus 1 s whatever
    // the server does; a reply that comes later is dropped. Other threads'
    // calls run while the wait sleeps or waits for a reply; one that destroys
    // the client ends the wait (ReferenceError in Python).
    // Configuration: PrivateExceptions::InvalidActionForState; Stopped:
    // ConfigError; Error: the session information is made (HttpSessionInfoGet),
    // then TechnicalError, carrying the status's text and the request's own
    // error ("Error, TCPConnectionRefused: ..."). Ctrl-C ends the wait with
    // KeyboardInterrupt.
    bool WaitUntilConnected(long long timeoutNs);
    // Polls the status as WaitUntilConnected does, from 50 ms per poll, until
    // Finished (true) or the time limit (ns) has passed (false), within the
    // limit plus 1 s as WaitUntilConnected, letting other threads' calls run
    // as it does. Configuration or Stopped:
    // PrivateExceptions::InvalidActionForState; Error: the session information
    // is made when there is none, then the error that ended the request is
    // raised, as the server reports it.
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

    // ---- Configuration
    // ---------------------------------------------------------

    // Bytes: the request asks for that many (the duration is forgotten). Sends
    // the size and waits; kept once the server accepted it.
    void RequestSizeSet(long long bytes);
    // Nanoseconds: the request transfers data that long (the size is
    // forgotten). Sends the duration and waits; kept once the server accepted
    // it.
    void RequestDurationSet(long long durationNs);
    // The request's size (0 while limited by duration) and duration (0 while
    // limited by size); no request.
    long long RequestSizeGet() const;
    long long RequestDurationGet() const;
    // The most the request transfers per second, in bytes per second (not
    // bits); 0: no limit. The setter sends it and waits, keeping it once
    // accepted; the getter sends nothing.
    void RequestRateLimitSet(long long bytesPerSecond);
    long long RequestRateLimitGet() const;
    // Sends the page the request asks for (the URI's path, "/index.html") and
    // waits; kept once the server accepted it.
    void RequestPageSet(const std::string& page);
    // The method, the server's address and the ports: RequestTargetParts (a
    // port below 1 raises InvalidConfig, a method text that names none
    // ConfigError).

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

    // The session information and its results: HTTPRequestSession.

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

    template <typename, typename>
    friend class RequestTargetParts;
    // `port`, once the port's server accepts it as a port (InvalidConfig
    // otherwise; `what` is for the device's wording).
    int CheckedTcpPort(int port, std::string_view what) const;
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
