#pragma once

// Binding of an API object to its server counterpart: the client (the
// connection to its server) and the object's RemoteId on that server.
//
// The client is owned by the server-connection object at the root of the
// object's branch (a traffic server or a Hubstead), which offers it through its
// own getClient(); every object of the branch is destroyed before its root, so
// the stored reference never dangles. Both values are set at construction and
// never change, so any thread may read them without a lock. Destruction sends
// nothing: telling the server that an object goes away is the owner's task.

#include <concepts>

#include "rpc/RemoteId.h"

namespace Korbalux::RPC {

class Client;

class ClientGetter {
public:
    virtual ~ClientGetter() = default;
    virtual Client& getClient() const = 0;
};

class RemoteIdGetter {
public:
    virtual ~RemoteIdGetter() = default;
    virtual const RemoteId& getRemoteId() const = 0;
};

// Anything that hands out the client of its branch: a server-connection object,
// or an object already bound to one.
// Parent may be const-qualified when its getClient() is a const member.
template <typename Parent>
concept ClientOwner = requires(Parent& parent)
{
    {
        parent.getClient()
        } -> std::same_as<Client&>;
};

// The interfaces are virtual bases so that an object reachable through several
// paths (a client object that is also schedulable) has one getClient and one
// getRemoteId.
class AbstractClientObject : public virtual ClientGetter, public virtual RemoteIdGetter {
public:
    // The id is copied (its value object is shared).
    AbstractClientObject(Client& client, const RemoteId& id) : client_(client), id_(id) {}

    template <ClientOwner Parent>
    AbstractClientObject(Parent& parent, const RemoteId& id) : AbstractClientObject(parent.getClient(), id)
    {
    }

    Client& getClient() const override { return client_; }
    const RemoteId& getRemoteId() const override { return id_; }

private:
    Client& client_;
    const RemoteId id_;
};

// The typed base of the API classes: T is the class that derives from it, which
// gives each API class a base of its own without changing the layout.
template <typename T>
class ClientObject : public AbstractClientObject {
public:
    using AbstractClientObject::AbstractClientObject;
};

} // namespace Korbalux::RPC
