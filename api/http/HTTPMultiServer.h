#pragma once

// A multi-session HTTP server of a port: the client-side mirror of one server
// on the traffic server that answers the many concurrent requests of
// multi-session HTTP clients (HTTPMultiClient), normally on another port.
//
// Every configuration value is kept here once the server accepted it or
// answered it, and never asked again. The status (Stopped or Started) is kept
// from the replies to this object's own Start and Stop, never asked.
//
// Owned by its port (BurstmillPort::ProtocolHttpMultiServerAdd / Remove);
// Finalize sends "HTTP.MultiServer.Destroy", not awaited.
//
// Errors: the object checks only that the listening port is at least 1
// (PrivateExceptions::InvalidConfig, nothing sent) and that an algorithm lies
// in its table; the server's refusals arrive as the connection translates
// them, the kept values and the status unchanged.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <ostream>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class HTTPMultiResultHistory;
class HTTPMultiResultSnapshot;
class BurstmillServer;

enum class HTTPMultiServerStatus : int {
    Stopped = 0,
    Started = 1,
};

// "Stopped", "Started"; "(Invalid: <value>)" for any other value. Never throws.
std::ostream& operator<<(std::ostream& out, HTTPMultiServerStatus status);

class HTTPMultiServer : public AbstractObject,
                        public Korbalux::RPC::ClientObject<HTTPMultiServer>,
                        public proxy::Proxiable<HTTPMultiServer> {
public:
    // Sends "HTTP.MultiServer.Create" with the port's id and waits; a failure
    // propagates and nothing exists on either side. Stopped at first.
    explicit HTTPMultiServer(BurstmillPort& port);
    ~HTTPMultiServer() override;

    bool Initialize() override;
    // "Status" (no request) and "Port" (fetched once).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "HTTP.MultiServer.Destroy", not awaited.
    bool Finalize() override;

    // Starts serving on the configured port; stops: running sessions are
    // aborted and new connections refused. The status follows a success.
    void Start();
    void Stop();
    // What this object's own Start and Stop achieved; no request.
    HTTPMultiServerStatus StatusGet() const;

    // The TCP port it listens on, 1 and up (below 1: InvalidConfig, nothing sent).
    void PortSet(int port);
    int PortGet() const;
    // Bytes.
    void MaximumSegmentSizeSet(int bytes);
    int MaximumSegmentSizeGet() const;
    // Bytes.
    void ReceiveWindowInitialSizeSet(int bytes);
    int ReceiveWindowInitialSizeGet() const;
    // The window-scale option and its shift (0 to 8, for connections that
    // begin afterwards).
    void ReceiveWindowScalingEnable(bool enabled);
    bool ReceiveWindowScalingIsEnabled() const;
    void ReceiveWindowScalingValueSet(int shift);
    int ReceiveWindowScalingValueGet() const;
    // Bytes.
    void SlowStartThresholdSet(int bytes);
    int SlowStartThresholdGet() const;
    // For connections that begin afterwards; sent as the algorithm's name.
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm);
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const;
    // The result sampling: interval (ns) and samples kept.
    void SamplingIntervalDurationSet(long long intervalNs);
    long long SamplingIntervalDurationGet() const;
    void SamplingBufferLengthSet(long long length);
    long long SamplingBufferLengthGet() const;

    // The cumulative counters of the flow: made and refreshed once on the
    // first call, then the same object (refresh it to read newer counters).
    HTTPMultiResultSnapshot* ResultGet();
    // The sampled counters of the flow: made and refreshed once on the first
    // call, then the same object; when that first refresh fails, nothing is
    // kept and the next call starts again.
    HTTPMultiResultHistory* ResultHistoryGet();

    // The port it was created on, and that port's traffic server; no request.
    BurstmillPort* BurstmillPortGet() const;
    BurstmillServer* BurstmillServerGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
