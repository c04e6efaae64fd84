// Server-side objects and the per-server registry that finds them by id.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/Server.h"
#include "rpc/ServerObject.h"

namespace Korbalux::RPC {
namespace {

// Exercises the registry that each server keeps of its objects, using a bare concrete object type.
// Every object is constructed with its server and id, and the tests then add it to that server's
// registry in a separate step. Lookups go through the static interface functions or the registry
// itself: FindInterfaceById yields null for an unknown id, where GetInterfaceById throws.
class Port : public AbstractServerObject {
public:
    using AbstractServerObject::AbstractServerObject;
};

TEST(ServerObject, EachServerFindsOnlyItsOwnObjects)
{
    Server first;
    Server second;
    // Both objects carry id 7, so only the server passed to a lookup can tell them apart.
    Port mine(first, RemoteId(7LL));
    Port theirs(second, RemoteId(7LL));
    first.getObjects().add(mine);
    second.getObjects().add(theirs);

    EXPECT_EQ(ServerObjectInterface::FindInterfaceById(first, RemoteId(7LL)), &mine);
    EXPECT_EQ(ServerObjectInterface::FindInterfaceById(second, RemoteId(7LL)), &theirs);
    EXPECT_EQ(&ServerObjectInterface::GetInterfaceById(second, RemoteId(7LL)), &theirs);
    // Ids of different kinds never match.
    EXPECT_EQ(ServerObjectInterface::FindInterfaceById(first, RemoteId(std::string("7"))), nullptr);
}

TEST(ServerObject, MissingObjectIsReportedWithTheIdsText)
{
    Server server;
    const std::vector<std::pair<RemoteId, std::string>> rows = {
        {RemoteId(42LL), "Remote object not found: 42"},
        {RemoteId(std::string("abc")), "Remote object not found: abc"},
        {RemoteId(), "Remote object not found: RemoteId()"},
    };
    for (const auto& [id, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ServerObjectInterface::FindInterfaceById(server, id), nullptr);
        try {
            ServerObjectInterface::GetInterfaceById(server, id);
            // FAIL returns from the test body rather than throwing, so the catch below cannot
            // swallow it.
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    }
}

TEST(ServerObject, IdIsRegisteredOnceAndRemovedOnlyByItsObject)
{
    Server server;
    Port first(server, RemoteId(std::string("port-1")));
    Port impostor(server, RemoteId(std::string("port-1")));
    ServerObjectRegistry& registry = server.getObjects();
    registry.add(first);
    // The refused add must leave the first entry in place, which the find below confirms.
    EXPECT_THROW(registry.add(impostor), std::logic_error);
    // Removal goes by the object, not by its id: this one has the registered id and still removes
    // nothing.
    EXPECT_FALSE(registry.remove(impostor));
    EXPECT_EQ(registry.find(RemoteId(std::string("port-1"))), &first);

    EXPECT_TRUE(registry.remove(first));
    EXPECT_EQ(registry.find(RemoteId(std::string("port-1"))), nullptr);
    EXPECT_EQ(registry.size(), 0u);
}

TEST(ServerObject, ObjectKeepsItsServerAndIdThroughTheInterface)
{
    Server server;
    Port port(server, RemoteId(5LL));
    const ServerObjectInterface& object = port;
    EXPECT_EQ(object.getRemoteId(), RemoteId(5LL));
    EXPECT_EQ(&object.getServer(), &server);
    EXPECT_EQ(&port.getServer(), &server);
}

} // namespace
} // namespace Korbalux::RPC
