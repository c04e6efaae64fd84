#pragma once

// Who holds ports on a traffic server, as BurstmillServer.UsersGet lists them:
// one User per traffic interface and client identity.
//
// As "Server.GetUsers" reports them. A plain local record; it has no server
// counterpart and sends nothing.
//
// A user is a description child of its traffic interface but is owned by its
// server connection's UserList, which replaces all of them at every UsersGet.
// Pointers handed out are valid until the next UsersGet or Clear().
//
// Threads: the API thread only.

#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"

namespace Korbalux::RPC {
class Client;
}

namespace API {

class BurstmillInterface;

class User : public AbstractObject, public proxy::Proxiable<User> {
public:
    // `interface` must outlive the user.
    User(BurstmillInterface* interface, const std::string& name);
    ~User() override;

    bool Initialize() override;
    // Description attributes: "Name".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The client identity (user@host) exactly as the server reported it;
    // sends nothing.
    const std::string& NameGet() const;
    // The traffic interface the user holds; sends nothing.
    BurstmillInterface* InterfaceGet() const;

private:
    std::string name_;
    BurstmillInterface* interface_;
};

// The users of one server connection. The connection keeps one, calls UsersGet
// for its own UsersGet and Clear() in its Finalize before it drops its physical
// interfaces (a user points at a traffic interface).
class UserList {
public:
    // `server` (whose traffic interfaces are searched) and `client` must outlive
    // this object, or at least its Clear().
    UserList(AbstractObject& server, Korbalux::RPC::Client& client);
    // Clear().
    ~UserList();
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Drops the previous users first, then sends one "Server.GetUsers". Users
    // come grouped by traffic interface in ascending id order, each interface's
    // clients in the server's order. An id that names no traffic interface of
    // this connection is skipped. A failed request throws and leaves no users.
    std::vector<User*> UsersGet();
    // Drops the users; sends nothing.
    void Clear();

private:
    AbstractObject& server_;
    Korbalux::RPC::Client& client_;
    std::vector<ChildObject<User>> users_;
};

} // namespace API
