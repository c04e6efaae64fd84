// Removing a server destroys every port and packet dump the client made there
// before the connection closes: a real server keeps a closed connection's
// objects (a dump left behind keeps recording), so a destroy lost in the close
// leaks it.

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "api/server/Burstmill.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/PacketDump.h"
#include "communication/commands/Port.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"
#include "tests/support/Journal.h"
#include "tests/support/OwnRoot.h"

namespace API {
namespace {

using BurstmillTesting::Ids;
using BurstmillTesting::Journal;
using BurstmillTesting::kPatience;
using BurstmillTesting::WireName;
using Testing::Root;
namespace Wire = Korbalux::Communication;

// Every destroy of `Cmd` the server received names a different object; how many.
template <typename Cmd>
std::size_t DistinctDestroyed(const Journal& journal)
{
    std::set<Korbalux::RPC::RemoteId> ids;
    for (const sim::JournalEntry& entry : journal.requests<Cmd>()) {
        for (const Korbalux::RPC::RemoteId& id : Ids(entry)) {
            ids.insert(id);
        }
    }
    EXPECT_EQ(ids.size(), journal.count<Cmd>()) << WireName<Cmd>() << " named an object twice";
    return ids.size();
}

TEST(ServerRemoveDestroysTest, EveryPortAndPacketDumpIsDestroyedBeforeTheConnectionCloses)
{
    constexpr int kEach = 4;
    sim::SimConfig config;
    config.keepClosedConnectionObjects = true;
    sim::SimServer sim(config);
    Root root;
    BurstmillServer* server = root->ServerAdd(sim.host(), sim.port());
    const std::vector<std::string> interfaces = server->InterfaceNamesGet();
    ASSERT_GE(interfaces.size(), 2u);
    for (const std::string& name : interfaces) {
        BurstmillInterface* interface = server->InterfaceGetByName(name);
        for (int i = 0; i < kEach; ++i) {
            server->PortCreate(*interface);
            interface->PacketDumpCreate();
        }
    }
    const std::size_t made = interfaces.size() * kEach;
    ASSERT_EQ(sim.connectionIds().size(), 1u);
    const std::uint64_t connection = sim.connectionIds().front();
    sim.clearJournal();

    root->ServerRemove(*server);

    ASSERT_TRUE(sim.waitUntilClosed(connection, kPatience)) << "the connection was left open";
    const Journal journal(sim.journal(connection));
    EXPECT_EQ(DistinctDestroyed<Wire::Port::Destroy>(journal), made);
    EXPECT_EQ(DistinctDestroyed<Wire::PacketDump::Destroy>(journal), made);
}

} // namespace
} // namespace API
