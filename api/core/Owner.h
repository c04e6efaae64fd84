#pragma once

// What a piece owned by objects of several classes stands on: a result
// snapshot or history (a port's stream and a Roamling's), a frame's transmit
// tag, an HTTP session's information. The piece sends its requests on the
// owner's connection (getClient) naming the owner's server object
// (getRemoteId), and hangs in the object tree under the owner (NodeGet). It
// names no owner class, so a new owner implements this interface and edits
// no shared file.
//
// The owner outlives what it owns: it is the tree parent that destroys it.
// Threads: the API thread only.

#include "rpc/ClientObject.h"

namespace API {

class AbstractObject;
class SampledHistory;

// getClient and getRemoteId come from virtual bases, so that an owner bound to
// its server through Korbalux::RPC::ClientObject implements them once.
class Owner : public virtual Korbalux::RPC::ClientGetter, public virtual Korbalux::RPC::RemoteIdGetter {
public:
    // The owner as a node of the object tree: the parent of what it owns.
    virtual AbstractObject& NodeGet() = 0;

    // The owner's result history, for a snapshot whose record lacks its
    // interval duration (it then asks the history's sampling interval). The
    // call makes the history (its first refresh, one request) when the owner
    // has none yet, and what that throws propagates. Null for an owner without
    // a history (the default): the snapshot's interval then stays unavailable.
    virtual const SampledHistory* SampledHistoryGet() { return nullptr; }

protected:
    ~Owner() override = default;
};

} // namespace API
