#pragma once

// A multi-session HTTP client of a port (a flow), as
// BurstmillPort.ProtocolHttpMultiClientAdd makes it: the traffic server opens
// many HTTP requests (sessions) towards one HTTP server, keeps the configured
// number running at once, limits each by duration, size and rate, and the whole
// flow by total duration, total size and total number of connections. Its
// remote end is normally an HTTPMultiServer on another port.
//
// The client-side mirror of one flow on the traffic server.
//
// Kept here once the server accepted them, read back without a request: the
// remote address and port, the limits, the concurrency, the IP header fields
// and the initial wait. Fetched once and then kept: the connection-attempt
// limit, the window-scale shift, the segment size (while the server answers 0
// it is asked again), the local port range, the result sampling and the method.
// Asked every time: the status, the finished flag and the other TCP options.
//
// Owned by its port (BurstmillPort::ProtocolHttpMultiClientAdd / Remove);
// Finalize sends "HTTP.MultiClient.Destroy", not awaited.
//
// Errors: the client checks no value of its own (an enumeration outside its
// table aside); the server judges every value and the flow's state, and its
// refusal arrives as the connection translates it, the kept value unchanged.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPMultiClientStatus.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPSettingParts.h"
#include "api/http/MultiSessionResultParts.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class HTTPMultiResultHistory;
class HTTPMultiResultSnapshot;

// Of its TCP options (TCPOptionParts) the multi-session client keeps the
// maximum segment size and the window scale, and asks the rest every time; a
// segment size of 0 is one the server does not know yet, asked again at the
// next read. The congestion avoidance algorithm goes as its name in lower case.
struct HTTPMultiClientTcpRule {
    static constexpr unsigned kKept = TcpKept::kMaximumSegmentSize | TcpKept::kWindowScale;
    static constexpr unsigned kAskedWhileZero = TcpKept::kMaximumSegmentSize;
    static constexpr bool kAlgorithmInLowerCase = true;
};

class HTTPMultiClient
    : public AbstractObject,
      public TCPOptionParts<HTTPMultiClient, Korbalux::Communication::HTTP::MultiClient::Tcp, HTTPMultiClientTcpRule>,
      public Korbalux::RPC::ClientObject<HTTPMultiClient>,
      public MultiSessionResultParts<HTTPMultiClient, Korbalux::Communication::HTTP::MultiClient::Sampling>,
      public proxy::Proxiable<HTTPMultiClient> {
public:
    // Sends "HTTP.MultiClient.Create" with the port's id and waits; a failure
    // propagates and nothing exists on either side.
    explicit HTTPMultiClient(BurstmillPort& port);
    ~HTTPMultiClient() override;

    bool Initialize() override;
    // "RemoteAddress", "RemotePort", "Duration", "Size", "SessionDuration",
    // "SessionSize", "NumberOfConnections", "CumulativeConnectionLimit"; no
    // request.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "HTTP.MultiClient.Destroy", not awaited.
    bool Finalize() override;

    // Has the server start the flow and waits for its answer; the flow's
    // requests begin after its initial time to wait. StatusGet and
    // FinishedGet tell how it goes.
    void Start();
    // Has the server stop the flow at once, its running requests included,
    // and waits for its answer.
    void Stop();
    // Where the flow stands, asked every time; an unknown server value throws
    // InvalidEnumException<Korbalux::Communication::HTTP::MultiClient::Status>.
    HTTPMultiClientStatus StatusGet() const;
    // True once the flow finished or was stopped; asked every time.
    bool FinishedGet() const;

    // The settings below are sent as set and kept once the server accepted
    // them; a getter sends nothing unless it says otherwise.

    // How long the whole flow lasts, in nanoseconds; 0: unlimited. The setter
    // sends it and waits, keeping it once accepted; the getter sends nothing.
    void DurationSet(long long durationNs);
    long long DurationGet() const;
    // How many bytes the whole flow transfers; 0: unlimited. The setter sends
    // it and waits, keeping it once accepted; the getter sends nothing.
    void SizeSet(long long bytes);
    long long SizeGet() const;
    // How long each request lasts, in nanoseconds (shortened near the end of
    // the flow); 0: unlimited. The setter sends it and waits, keeping it once
    // accepted; the getter sends nothing.
    void SessionDurationSet(long long durationNs);
    long long SessionDurationGet() const;
    // How many bytes each request transfers; 0: unlimited. The setter sends it
    // and waits, keeping it once accepted; the getter sends nothing.
    void SessionSizeSet(long long bytes);
    long long SessionSizeGet() const;
    // The most each request transfers per second, in bytes per second (not
    // bits); 0: no limit. The setter sends it and waits, keeping it once
    // accepted; the getter sends nothing.
    void SessionRateLimitSet(long long bytesPerSecond);
    long long SessionRateLimitGet() const;
    // How many requests the flow keeps running at once (1 at first). The setter
    // sends it and waits, keeping it once accepted; the getter sends nothing.
    void MaximumConcurrentRequestsSet(int requests);
    int MaximumConcurrentRequestsGet() const;
    // How many connections the flow may open in all; 0: no limit. The setter
    // sends it and waits, keeping it once accepted; the getter sends nothing.
    void CumulativeConnectionLimitSet(int connections);
    int CumulativeConnectionLimitGet() const;
    // How many requests may be connecting at once. The setter sends it and
    // waits, keeping it once accepted; the getter asks the server once while
    // it is unknown.
    void MaximumConcurrentConnectionAttemptsSet(int attempts);
    int MaximumConcurrentConnectionAttemptsGet() const;
    // The HTTP server's address, never a host name. The setter sends it and
    // waits, keeping it once accepted; the getter sends nothing.
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    // The HTTP server's TCP port. The setter sends it and waits, keeping it
    // once accepted; the getter sends nothing.
    void RemotePortSet(int port);
    int RemotePortGet() const;
    // The local TCP ports the requests use, [minimum, maximum]. The setter
    // sends both and waits, keeping them once accepted; the getter asks the
    // server while they are unknown.
    void LocalPortRangeSet(int minimum, int maximum);
    std::vector<int> LocalPortRangeGet() const;
    // The IPv4 type of service or IPv6 traffic class of the requests' packets.
    // The setter sends it and waits, keeping it once accepted; the getter sends
    // nothing.
    void TypeOfServiceSet(int value);
    int TypeOfServiceGet() const;
    // The IPv6 flow label of the requests' packets. The setter sends it and
    // waits, keeping it once accepted; the getter sends nothing.
    void FlowLabelSet(int label);
    int FlowLabelGet() const;
    // "GET" downloads from the server, "PUT" uploads. The setter sends the
    // method's name and waits, keeping it once accepted; its text form parses
    // first (any letter case), nothing sent on failure. The getter asks the
    // server once while the method is unknown.
    void HttpMethodSet(HTTPRequestMethod method);
    void HttpMethodSet(const std::string& method);
    HTTPRequestMethod HttpMethodGet() const;
    // How long the flow waits after Start before its first request, in
    // nanoseconds. The setter sends it and waits, keeping it once accepted; the
    // getter sends nothing.
    void InitialTimeToWaitSet(long long waitNs);
    long long InitialTimeToWaitGet() const;
    // The result sampling and the results: MultiSessionResultParts.

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
