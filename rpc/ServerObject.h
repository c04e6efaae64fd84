#pragma once

// Server-side objects that commands address by their RemoteId, and the registry
// through which a command handler turns a received id back into its object.
//
// Each Server has its own registry (Server::getObjects), so two servers in one
// process never find each other's objects.

#include <cstddef>
#include <map>
#include <mutex>

#include "rpc/RemoteId.h"

namespace Korbalux::RPC {

class Server;

class ServerObjectInterface {
public:
    virtual ~ServerObjectInterface() = default;

    virtual const RemoteId& getRemoteId() const = 0;
    virtual const Server& getServer() const = 0;
    virtual Server& getServer() = 0;

    // Lookups in `server`'s registry; see ServerObjectRegistry::find and get.
    static ServerObjectInterface* FindInterfaceById(const Server& server, const RemoteId& id);
    static ServerObjectInterface& GetInterfaceById(const Server& server, const RemoteId& id);
};

// Keeps its server and id. Does not register itself: the owner of the object adds
// it to its server's registry and removes it before destroying it.
class AbstractServerObject : public virtual ServerObjectInterface {
public:
    // `server` must outlive the object.
    AbstractServerObject(Server& server, const RemoteId& id) : server_(server), id_(id) {}

    const RemoteId& getRemoteId() const override { return id_; }
    const Server& getServer() const override { return server_; }
    Server& getServer() override { return server_; }

private:
    Server& server_;
    const RemoteId id_;
};

// The objects of one server, by id. Does not own them: an object must stay
// registered and alive while a handler that looked it up may still use it.
// Thread-safe: lookups may come from the loop thread and from threads that
// complete commands; the lock is held only for the map operation.
class ServerObjectRegistry {
public:
    // Throws std::logic_error "Remote object already registered: <id>" when the
    // id is taken; the registry is unchanged then.
    void add(ServerObjectInterface& object);
    // Removes the object's entry if it maps to this very object; false otherwise.
    bool remove(const ServerObjectInterface& object);

    // Ids of different kinds never match: the int64 id 5 does not find an object
    // registered under the string id "5". Null when the id is not registered.
    ServerObjectInterface* find(const RemoteId& id) const;
    // Throws std::runtime_error "Remote object not found: <id>" (RemoteId::toString).
    ServerObjectInterface& get(const RemoteId& id) const;

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<RemoteId, ServerObjectInterface*> objects_;
};

} // namespace Korbalux::RPC
