/*
 * Turns the server's report of who holds which traffic interface into User objects.
 * UserList::UsersGet empties users_, sends one request, matches each reported id to an interface
 * among the server's children, and builds one User per name. Ownership stays in users_, so callers
 * get plain pointers that the next call ends. A User just stores its name and interface and
 * answers from them.
 */
#include "api/server/User.h"

#include <exception>
#include <map>
#include <tuple>
#include <utility>

#include "api/server/BurstmillInterface.h"
#include "common/Logger.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"

namespace API {

User::User(BurstmillInterface* interface, const std::string& name)
    : AbstractObject(interface, "User"), name_(name), interface_(interface)
{
}

User::~User() = default;

bool User::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& User::DescriptionAttributes() const
{
    // Built once, on the first call, and shared by all users. The qualified call bypasses virtual
    // dispatch; a plain one would re-enter this function while the static is still being
    // initialised.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<User>({
        {"Name", [](const User& self) { return self.NameGet(); }},
    });
    return table;
}

bool User::Finalize() { return AbstractObject::Finalize(); }

const std::string& User::NameGet() const { return name_; }

BurstmillInterface* User::InterfaceGet() const { return interface_; }

UserList::UserList(AbstractObject& server, Korbalux::RPC::Client& client) : server_(server), client_(client) {}

UserList::~UserList() { Clear(); }

void UserList::Clear()
{
    // Erasing at the front drops the users oldest first, an order that vector::clear does not
    // promise. Each erase shifts the rest down, so four users cost 3 + 2 + 1 moves.
    while (!users_.empty()) {
        users_.erase(users_.begin());
    }
}

std::vector<User*> UserList::UsersGet()
{
    // The previous answer is dropped before asking, so a failed request leaves
    // no stale users behind.
    Clear();
    const auto holders = client_.send<Korbalux::Communication::Server::GetUsers>();
    const std::vector<BurstmillInterface*> interfaces = server_.GetChildrenByType<BurstmillInterface>();

    for (const auto& [interfaceId, names] : holders) {
        // One try per interface, so a failure costs at most that interface's remaining users. With
        // names a, b, c and a failure on b, a stays listed, b and c are missing, and the next
        // interface is still handled.
        try {
            BurstmillInterface* interface = nullptr;
            for (BurstmillInterface* candidate : interfaces) {
                if (candidate->getRemoteId() == interfaceId) {
                    interface = candidate;
                    break;
                }
            }
            if (!interface) {
                continue;
            }
            for (const std::string& name : names) {
                users_.push_back(MakeChildObject<User>(interface, name));
            }
        } catch (const std::exception& error) {
            // The level is checked first, so the texts are escaped and formatted just when the
            // line will be written.
            if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::ERROR)) {
                Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
                helper.ss() << "Failed to get users for " << Korbalux::Logging::EscapeForLog(interfaceId.toString())
                            << ". Reason: " << Korbalux::Logging::EscapeForLog(error.what());
            }
        }
    }

    std::vector<User*> users;
    users.reserve(users_.size());
    for (const ChildObject<User>& child : users_) {
        users.push_back(child.Get());
    }
    return users;
}

} // namespace API
