#pragma once

// What an HTTP session's information (HTTPSessionInfo) needs of the object it
// describes a session of, besides what every owned piece needs (Owner): that
// object drops the session information when it is asked to go
// (HTTPSessionInfo::Destroy), through SessionInfoDrop, which sends nothing
// itself. A request's owner (a port's single-request client, a Roamling's
// client) also reports the request's status and error text
// (RequestStatusGet, ErrorMessageGet, with the meaning of the client's own
// getters), which a client's session shows as its own; an HTTP server's
// sessions ask the server for theirs. A request's owner also says whether the
// request runs on a mobile device (RunsOnDevice): the device's Hubstead keeps
// no TCP view of the session, and the session does not show the request's
// status in its description.
//
// The owner outlives its session information. Threads: the API thread only.

#include <string>

#include "api/core/Owner.h"
#include "api/http/HTTPRequestStatus.h"

namespace API {

class HTTPSessionInfo;

class HTTPSessionOwner : public Owner {
public:
    virtual void SessionInfoDrop(const HTTPSessionInfo& session) = 0;

protected:
    ~HTTPSessionOwner() override = default;
};

class HTTPRequestOwner : public HTTPSessionOwner {
public:
    virtual HTTPRequestStatus RequestStatusGet() const = 0;
    virtual std::string ErrorMessageGet() const = 0;
    // False for a port's client; a device's client says true. Sends nothing.
    virtual bool RunsOnDevice() const { return false; }

protected:
    ~HTTPRequestOwner() override = default;
};

} // namespace API
