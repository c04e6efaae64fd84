/*
 * Keeps one user's name and UUID as fixed local copies, leaving set-up and teardown to
 * AbstractObject.
 */
#include "api/hubstead/UserMobile.h"

#include "api/hubstead/Hubstead.h"

namespace API {

// The UUID comes before the name; both are strings, so swapped arguments would compile and
// silently exchange the two values.
UserMobile::UserMobile(Hubstead* parent, const std::string& uuid, const std::string& name)
    : AbstractObject(parent, "UserMobile"), name_(name), uuid_(uuid)
{
}

UserMobile::~UserMobile() = default;

bool UserMobile::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& UserMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<UserMobile>({
        {"Name", &UserMobile::NameGet},
    });
    return table;
}

bool UserMobile::Finalize() { return AbstractObject::Finalize(); }

const std::string& UserMobile::NameGet() const { return name_; }

const std::string& UserMobile::UUIDGet() const { return uuid_; }

} // namespace API
