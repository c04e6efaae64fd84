#pragma once

// A multi-session HTTP server of a port, as
// BurstmillPort.ProtocolHttpMultiServerAdd makes it: between Start and Stop,
// the traffic server answers the many concurrent requests of multi-session HTTP
// clients (HTTPMultiClient), normally on another port.
//
// The client-side mirror of one server on the traffic server.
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
#include "api/http/HTTPSettingParts.h"
#include "api/http/MultiSessionResultParts.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "communication/commands/HTTPMulti.h"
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

// The multi-session server keeps every TCP option (TCPOptionParts), for
// connections that begin afterwards; the congestion avoidance algorithm goes
// as its name.
struct HTTPMultiServerTcpRule {
    static constexpr unsigned kKept = TcpKept::kMaximumSegmentSize | TcpKept::kInitialWindowSize |
                                      TcpKept::kWindowScaling | TcpKept::kWindowScale | TcpKept::kSlowStartThreshold |
                                      TcpKept::kCongestionAvoidance;
    static constexpr bool kAlgorithmInLowerCase = false;
};

class HTTPMultiServer
    : public AbstractObject,
      public TCPOptionParts<HTTPMultiServer, Korbalux::Communication::HTTP::MultiServer::Tcp, HTTPMultiServerTcpRule>,
      public Korbalux::RPC::ClientObject<HTTPMultiServer>,
      public MultiSessionResultParts<HTTPMultiServer, Korbalux::Communication::HTTP::MultiServer::Sampling>,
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

    // Has the server start serving on the configured port and waits for its
    // answer; the status becomes Started once it succeeded.
    void Start();
    // Has the server stop serving, aborting running sessions and refusing new
    // connections, and waits for its answer; the status becomes Stopped once
    // it succeeded.
    void Stop();
    // What this object's own Start and Stop achieved (Stopped at first); no
    // request.
    HTTPMultiServerStatus StatusGet() const;

    // The settings below are sent as set and kept once the server accepted
    // them; the TCP options (TCPOptionParts) apply to connections that begin
    // afterwards.

    // The TCP port it listens on, 1 and up. The setter refuses a port below 1
    // (InvalidConfig, nothing sent), else sends it and waits, keeping it once
    // accepted; the getter asks the server once while it is unknown.
    void PortSet(int port);
    int PortGet() const;
    // The result sampling and the results: MultiSessionResultParts.

    // The port it was created on; no request.
    BurstmillPort* BurstmillPortGet() const;
    // The traffic server of the port it was created on; no request.
    BurstmillServer* BurstmillServerGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
