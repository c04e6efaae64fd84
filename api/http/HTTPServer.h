#pragma once

// An HTTP server of a port, as BurstmillPort.ProtocolHttpServerAdd makes it:
// between Start and Stop the traffic server listens on a TCP port and answers
// the requests of HTTP clients with the TCP options the script set, keeping
// each client's session (HttpSessionInfoGet) under the client's identifier
// (HTTPClient.ClientIdGet).
//
// The client-side mirror of one HTTP server on the traffic server.
//
// Every change goes to the server as one command, awaited. Kept here once the
// server accepted or answered them: the segment size and the four history
// sampling defaults, and the session-storage switch (true at first, whatever
// the server holds); everything else, the status and the client list included,
// is asked every time.
//
// Owned by its port (BurstmillPort::ProtocolHttpServerAdd / Remove); Finalize
// sends "HTTP.Server.Destroy", not awaited.
//
// Errors: the server's refusals as the connection translates them. The object
// checks only that the listening port is at least 1
// (PrivateExceptions::InvalidConfig) and that an algorithm lies in its table,
// before sending anything.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPSessionOwner.h"
#include "api/http/HTTPSettingParts.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "communication/commands/HTTPServer.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class BurstmillServer;
class HTTPResultHistory;
class HTTPResultSnapshot;
class HTTPSessionInfo;

enum class HTTPServerStatus : int {
    Running = 0,
    Stopped = 1,
    Error = 2,
    Unknown = 3,
};

// "Running", "Stopped", "Error", "Unknown"; "(Invalid: <value>)" for any other
// value. Never throws.
std::ostream& operator<<(std::ostream& out, HTTPServerStatus status);

// Of the TCP options its new clients get (TCPOptionParts) the server keeps
// the maximum segment size and asks the rest every time; the congestion
// avoidance algorithm goes as its name.
struct HTTPServerTcpRule {
    static constexpr unsigned kKept = TcpKept::kMaximumSegmentSize;
    static constexpr bool kAlgorithmInLowerCase = false;
};

class HTTPServer : public AbstractObject,
                   public HTTPSessionOwner,
                   public TCPOptionParts<HTTPServer, Korbalux::Communication::HTTP::Server::Tcp, HTTPServerTcpRule>,
                   public SessionHistoryParts<HTTPServer, Korbalux::Communication::HTTP::Server::History>,
                   public Korbalux::RPC::ClientObject<HTTPServer>,
                   public proxy::Proxiable<HTTPServer> {
public:
    // Sends "HTTP.Server.Create" with the port's id and waits; a failure
    // propagates and nothing exists on either side.
    explicit HTTPServer(BurstmillPort& port);
    ~HTTPServer() override;

    bool Initialize() override;
    // "NumberOfClients", "Status", "LocalPort", the TCP options and the
    // history sampling defaults.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "HTTP.Server.Destroy", not awaited.
    bool Finalize() override;

    // The TCP port it listens on, 1 and up. The setter refuses a port below 1
    // (InvalidConfig, nothing sent), else sends it and waits; the getter asks
    // the server every time.
    void PortSet(int port);
    int PortGet() const;
    // Has the server start listening on the configured port with the
    // configured options, and waits for its answer.
    void Start();
    // Has the server stop listening, stopping running sessions and refusing
    // new connections, and waits for its answer.
    void Stop();
    // Whether the server listens (Running, Stopped, Error), asked every time;
    // a value the server does not document is Unknown.
    HTTPServerStatus StatusGet() const;
    // The server-client identifiers of every client that connected, in the
    // order they came; asked every time.
    std::vector<std::string> ClientIdentifiersGet() const;
    // Whether ClientIdentifiersGet lists `clientId` exactly (letter case counts).
    bool HasSession(const std::string& clientId) const;
    // The session information of the server's client `clientId`, made on the
    // first call for that id (its creation and request queries awaited); the
    // same object afterwards. A failure keeps nothing.
    HTTPSessionInfo* HttpSessionInfoGet(const std::string& clientId);
    // Drops the session information of `clientId`, whose server object is
    // destroyed (not awaited); an id without one is ignored.
    void HttpSessionInfoDestroy(const std::string& clientId);
    // The cumulative and the sampled HTTP counters of the session of
    // `clientId`: HttpSessionInfoGet(clientId) (made on the first call for that
    // id), then its ResultGet or ResultHistoryGet. The session information
    // keeps them; the same objects on later calls. An id the server refuses
    // raises its error (a ConfigError) and keeps nothing.
    HTTPResultSnapshot* ResultGet(const std::string& clientId);
    HTTPResultHistory* ResultHistoryGet(const std::string& clientId);

    // Whether the server keeps finished sessions (true at first). The setter
    // sends it and waits, keeping it once accepted; the getter sends nothing.
    void SessionStorageEnable(bool enabled);
    bool SessionStorageIsEnabled() const;

    // The port it was created on; no request.
    BurstmillPort* BurstmillPortGet() const;
    // The traffic server of the port it was created on; no request.
    BurstmillServer* BurstmillServerGet() const;

private:
    struct Impl;

    // As the owner of its clients' session information: the server itself,
    // and HttpSessionInfoDestroy of the session's server-client id.
    AbstractObject& NodeGet() override;
    void SessionInfoDrop(const HTTPSessionInfo& session) override;

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
