#pragma once

// Who uses a Hubstead server, as Hubstead.UsersGet lists them: one UserMobile
// per connection, by its UUID and name.
//
// As "HSDaemon.GetUsers" reports them. A plain local record, child of its
// Hubstead connection, which replaces all of them at every UsersGet.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class Hubstead;

class UserMobile : public AbstractObject, public proxy::Proxiable<UserMobile> {
public:
    // Sends nothing.
    UserMobile(Hubstead* parent, const std::string& uuid, const std::string& name);
    ~UserMobile() override;

    bool Initialize() override;
    // Description attribute "Name".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;

    // The name (a client identity) as the server reported it.
    const std::string& NameGet() const;
    // The UUID of the connection the name uses.
    const std::string& UUIDGet() const;

private:
    std::string name_;
    std::string uuid_;
};

} // namespace API
