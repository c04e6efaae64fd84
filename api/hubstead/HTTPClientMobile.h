#pragma once

// The HTTP client of a Roamling, as Roamling.ProtocolHttpClientAdd makes it:
// the device opens a TCP connection to an HTTP server and requests data for a
// set duration while the Roamling's scenario runs; it has no start or stop of
// its own. Its results are those of its session information
// (HttpSessionInfoGet).
//
// The client-side mirror of the object the Hubstead makes under the Roamling:
// every setting goes to the Hubstead, most are kept locally once it accepted
// them, and the session information is made on the first request for it.
//
// Owned by its Roamling (Roamling::ProtocolHttpClientAdd / ProtocolHttpClientRemove).
// Set-up costs one request ("HTTP.Client.Create" with the Roamling's id);
// teardown sends "HTTP.Client.Destroy" without waiting, then the session
// information's own destroy.
//
// Errors: awaited commands raise the server's error as the Hubstead connection
// translates it; a setter that fails keeps the value it had. A port below 1
// raises ConfigError (the port and the value) before anything is sent.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>
#include <string_view>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPRequestStatus.h"
#include "api/http/HTTPRequestSession.h"
#include "api/http/HTTPSettingParts.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/ClientObject.h"

namespace API {

class HTTPResultHistory;
class HTTPResultSnapshot;
class HTTPSessionInfo;
class Roamling;

// Where a Roamling's client sends its request (RequestTargetParts): its
// ports go as a device's ports.
struct HTTPClientMobileTargetCommands {
    using SetRemoteAddress = Korbalux::Communication::HTTP::Client::SetRemoteAddress;
    using GetRemoteAddress = Korbalux::Communication::HTTP::Client::GetRemoteAddress;
    using SetRemotePort = Korbalux::Communication::HTTP::Client::Device::SetRemotePort;
    using GetRemotePort = Korbalux::Communication::HTTP::Client::GetRemotePort;
    using SetLocalPort = Korbalux::Communication::HTTP::Client::Device::SetLocalPort;
    using GetLocalPort = Korbalux::Communication::HTTP::Client::GetLocalPort;
    using SetMethod = Korbalux::Communication::HTTP::Client::SetMethod;
    using GetMethod = Korbalux::Communication::HTTP::Client::GetMethod;
};

class HTTPClientMobile : public AbstractObject,
                         public RequestTargetParts<HTTPClientMobile, HTTPClientMobileTargetCommands>,
                         public Korbalux::RPC::ClientObject<HTTPClientMobile>,
                         public HTTPRequestSession<HTTPClientMobile>,
                         public proxy::Proxiable<HTTPClientMobile> {
public:
    // Sends "HTTP.Client.Create" with the Roamling's id on its Hubstead
    // connection and waits; a failure propagates and nothing is created.
    explicit HTTPClientMobile(Roamling& roamling);
    ~HTTPClientMobile() override;

    // Registers the description; sends nothing.
    bool Initialize() override;
    // "Local.Port", "Remote.Address", "Remote.Port", "Request.Duration",
    // "Request.InitialTimeToWait", "Request.Method", "ClientId",
    // "ServerClientId", "ServerId"; printing asks what the getters ask.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "HTTP.Client.Destroy" without waiting.
    bool Finalize() override;

    // The server's address, its TCP port and the device's own, the request's
    // method: RequestTargetParts (a port below 1 raises ConfigError, a method
    // text that names none InvalidEnumException).

    // How long the transfer lasts, in nanoseconds. The setter sends it and
    // waits, keeping it once accepted; the getter sends nothing.
    void RequestDurationSet(long long durationNs);
    long long RequestDurationGet() const;
    // How long the request waits after the scenario started, in nanoseconds.
    // The setter sends it and waits, keeping it once accepted; the getter
    // sends nothing.
    void RequestInitialTimeToWaitSet(long long waitNs);
    long long RequestInitialTimeToWaitGet() const;
    // The most the transfer moves per second, in bytes per second (not bits);
    // 0: no limit. The setter sends it and waits, keeping it once accepted;
    // the getter sends nothing.
    void RequestRateLimitSet(long long bytesPerSecond);
    long long RequestRateLimitGet() const;
    // Whether the request measures latency: true (the default) switches it
    // on, false off. Sent as 1 or 0 ("HTTP.Client.SetLatencyEnabled"); not
    // kept locally.
    void LatencyEnable(bool enabled = true);
    // Whether the device connects again after it lost the connection. The
    // setter sends it and waits, keeping it once accepted; the getter sends
    // nothing.
    void RestartEnable(bool enabled);
    bool RestartIsEnabled() const;
    // The IPv4 type of service / IPv6 traffic class byte. The setter sends it
    // and waits, keeping it once accepted; the getter sends nothing.
    void TypeOfServiceSet(int tos);
    int TypeOfServiceGet() const;
    // The sampling interval of the session's result history, in nanoseconds.
    // The setter sends it and waits, keeping it once accepted; the getter
    // asks the server while it is unknown.
    void HistorySamplingIntervalDurationSet(long long intervalNs);
    long long HistorySamplingIntervalDurationGet() const;
    // "<address>:<port>" the connection leaves from; asked on every call.
    std::string ClientIdGet() const;
    // The server that runs the request; asked on every call.
    std::string ServerIdGet() const;
    // The two joined by "/"; an HTTP server finds this client's session by it.
    // Asked once, then the kept value.
    std::string ServerClientIdGet() const;
    // Asked on every call: Configuration, Scheduled, Connecting, Running,
    // Finished, Stopped or Error.
    HTTPRequestStatus RequestStatusGet() const override;
    // Always "": the device reports no error text.
    std::string ErrorMessageGet() const override;
    // The session information and its results: HTTPRequestSession.

private:
    struct Impl;

    // The request runs on the Roamling: its session has no TCP view and shows
    // no status in its description.
    bool RunsOnDevice() const override { return true; }

    template <typename, typename>
    friend class RequestTargetParts;
    // The port as a device's port; ConfigError naming `what` below 1.
    static Korbalux::Communication::DevicePort CheckedTcpPort(int port, std::string_view what);

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
