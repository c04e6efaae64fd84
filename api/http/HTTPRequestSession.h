#pragma once

// The session information of a client's one request, written once for every
// client that makes one (a port's single-request client, a Roamling's): the
// client derives from it (Published, an AbstractObject bound to its server)
// and is the session information's owner (HTTPRequestOwner), still giving
// the request's status and error text itself.
//
// The session information is made on the first HttpSessionInfoGet (its
// creation and request queries, each awaited; what they raise propagates and
// nothing is kept) and kept until HttpSessionInfoDestroy, the session
// information's own Destroy, or the client's end.
//
// Threads: the interpreter's thread only; no lock.

#include "api/core/ChildObject.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/http/HTTPSessionOwner.h"

namespace API {

class HTTPResultHistory;
class HTTPResultSnapshot;

template <typename Published>
class HTTPRequestSession : public HTTPRequestOwner {
public:
    // The request's session information, made on the first call (its
    // creation and request queries awaited); the same object afterwards. A
    // failure keeps nothing and the next call tries again.
    HTTPSessionInfo* HttpSessionInfoGet()
    {
        if (!fSessionInfo) {
            fSessionInfo = MakeChildObject<HTTPSessionInfo>(static_cast<HTTPRequestOwner&>(*this));
        }
        return fSessionInfo.Get();
    }
    // Drops the session information, whose server object is destroyed (not
    // awaited); nothing when there is none. The next HttpSessionInfoGet makes
    // a new one.
    void HttpSessionInfoDestroy() { fSessionInfo = ChildObject<HTTPSessionInfo>(); }
    // The session's cumulative and sampled HTTP counters: HttpSessionInfoGet()
    // (made on the first call), then its ResultGet or ResultHistoryGet. The
    // session information keeps them; the same objects until
    // HttpSessionInfoDestroy.
    HTTPResultSnapshot* ResultGet() { return HttpSessionInfoGet()->ResultGet(); }
    HTTPResultHistory* ResultHistoryGet() { return HttpSessionInfoGet()->ResultHistoryGet(); }

protected:
    ~HTTPRequestSession() override = default;

private:
    // As the owner of its session information: the client itself.
    AbstractObject& NodeGet() override { return static_cast<Published&>(*this); }
    void SessionInfoDrop(const HTTPSessionInfo&) override { HttpSessionInfoDestroy(); }

    ChildObject<HTTPSessionInfo> fSessionInfo;
};

} // namespace API
