#pragma once

// What the traffic server knows of one HTTP session, as the HttpSessionInfoGet
// of an HTTP client, an HTTP server (for one of its clients) or a Roamling's
// HTTP client returns it: the request (type, value and method), its status, its
// counters (ResultGet, ResultHistoryGet) and its TCP view (TcpSessionInfoGet).
//
// It mirrors the server object that "HTTP.SessionInfo.CreateClientInfo" or
// "HTTP.SessionInfo.CreateServerInfoForClient" makes; the request is asked
// once, when it is made.
//
// Made and owned by the HttpSessionInfoGet of the object it describes a
// session of (HTTPSessionOwner: a port's single-request client or server, a
// Roamling's client). A construction that fails after the server made its
// object destroys that object again ("HTTP.SessionInfo.Destroy", not
// awaited). Finalize sends "HTTP.SessionInfo.Destroy" (not awaited) and then
// drops the TCP session information.
//
// Errors: each request raises the server's error as the connection translates
// it, or the connection's own. A request type the server reports outside its
// table is a malformed reply: the construction raises TechnicalError naming
// "HTTP.SessionInfo.GetRequestType" and destroys the server's object again.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPRequestStatus.h"
#include "api/http/HTTPRequestType.h"
#include "rpc/ClientObject.h"

namespace API {

class HTTPRequestOwner;
class HTTPResultHistory;
class HTTPResultSnapshot;
class HTTPSessionOwner;
class TCPSessionInfo;

class HTTPSessionInfo : public AbstractObject,
                        public Owner,
                        public Korbalux::RPC::ClientObject<HTTPSessionInfo>,
                        public proxy::Proxiable<HTTPSessionInfo> {
public:
    enum class Role : int {
        Client = 0,
        Server = 1,
    };

    // The session of a client's request (a port's client, or a Roamling's on
    // its Hubstead connection); sends the creation and the three request
    // queries, and waits for each.
    explicit HTTPSessionInfo(HTTPRequestOwner& owner);
    // The session of the server's client `serverClientId`; the same.
    HTTPSessionInfo(HTTPSessionOwner& owner, const std::string& serverClientId);
    ~HTTPSessionInfo() override;

    // Fetches the result snapshot.
    bool Initialize() override;
    // "Role", "Request.Status" (a port client's session), "Request.Method", and
    // "Request.Size" or "Request.Duration".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "HTTP.SessionInfo.Destroy" (not awaited), then drops the TCP
    // session information, the result history and the result snapshot.
    bool Finalize() override;

    // Client for a client's session, Server for a server's; sends nothing.
    Role RoleGet() const;
    // The server-client id a server's session was made for; "" for a
    // client's. Sends nothing.
    std::string ServerClientIdGet() const;
    // The request's method (GET, PUT, ...), as read when the session
    // information was made; sends nothing.
    HTTPRequestMethod RequestMethodGet() const;
    // Whether the request is limited by size or by duration, as read when the
    // session information was made. Sends nothing.
    HTTPRequestType RequestTypeGet() const;
    // The request's limit as read when the session information was made:
    // bytes for a request by size, nanoseconds for one by duration. Sends
    // nothing.
    long long RequestValueGet() const;
    // The request's duration in nanoseconds; 0 for a request by size. Sends
    // nothing.
    long long RequestDurationGet() const;
    // The request's size in bytes; 0 for a request by duration. Sends nothing.
    long long RequestSizeGet() const;
    // The request's status. A client's session: its client's status
    // (HTTPClient.RequestStatusGet, asked every time). A server's: asked every
    // time ("HTTP.SessionInfo.GetRequestStatus").
    HTTPRequestStatus RequestStatusGet() const;
    // The request's error text. A client's session: its client's
    // (HTTPClient.ErrorMessageGet). A server's: "TCP connection was reset by
    // peer" in the Error state, else "", from the status asked every time.
    std::string ErrorMessageGet() const;
    // The session's cumulative HTTP counters, made by Initialize; the same
    // object on every call (its Refresh asks the server again).
    HTTPResultSnapshot* ResultGet();
    // The session's sampled HTTP counters, made (and refreshed once) on the
    // first call; a failure keeps nothing and the next call tries again.
    HTTPResultHistory* ResultHistoryGet();
    // The session's TCP view, made on the first call (its snapshot fetched);
    // a failure keeps nothing and the next call tries again. A session on a
    // device has none: ConfigError, before anything is sent.
    TCPSessionInfo* TcpSessionInfoGet();
    // Asks the owner to drop this object, which is gone afterwards.
    void Destroy();

    // "Client", "Server"; InvalidEnumException for any other value.
    static std::string ConvertRoleToString(Role role);

private:
    struct Impl;
    // The request queries; on failure the server object is destroyed again.
    void ReadRequest(HTTPSessionOwner& owner, HTTPRequestOwner* request);

    // As the owner of its TCP view: the session information itself.
    AbstractObject& NodeGet() override;
    // Whether its request runs on a mobile device (HTTPRequestOwner).
    bool RunsOnDevice() const;

    std::unique_ptr<Impl> fImpl;
};

// "Client", "Server"; InvalidEnumException for any other value.
std::string ConvertRoleToString(HTTPSessionInfo::Role role);

} // namespace API
