/*
 * Keeps a table from remote ids to live objects, through which a command handler turns a received
 * id into its object. The static lookups forward to the given server's registry, where get()
 * builds on find() and adds the throw. The mutex covers the map operation alone, not later use of
 * the returned object.
 */
#include "rpc/ServerObject.h"

#include <stdexcept>

#include "rpc/Server.h"

namespace Korbalux::RPC {

ServerObjectInterface* ServerObjectInterface::FindInterfaceById(const Server& server, const RemoteId& id)
{
    return server.getObjects().find(id);
}

ServerObjectInterface& ServerObjectInterface::GetInterfaceById(const Server& server, const RemoteId& id)
{
    return server.getObjects().get(id);
}

void ServerObjectRegistry::add(ServerObjectInterface& object)
{
    const RemoteId& id = object.getRemoteId();
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves a taken id's entry untouched and reports false.
    if (!objects_.emplace(id, &object).second) {
        throw std::logic_error("Remote object already registered: " + id.toString());
    }
}

bool ServerObjectRegistry::remove(const ServerObjectInterface& object)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = objects_.find(object.getRemoteId());
    // Comparing addresses keeps an object whose add() threw from removing the entry of another
    // with the same id.
    if (found == objects_.end() || found->second != &object) {
        return false;
    }
    objects_.erase(found);
    return true;
}

ServerObjectInterface* ServerObjectRegistry::find(const RemoteId& id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : found->second;
}

ServerObjectInterface& ServerObjectRegistry::get(const RemoteId& id) const
{
    if (ServerObjectInterface* object = find(id)) {
        return *object;
    }
    throw std::runtime_error("Remote object not found: " + id.toString());
}

std::size_t ServerObjectRegistry::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
}

} // namespace Korbalux::RPC
