// The simulator against the command catalogues, once per server (traffic and
// Hubstead): each serves exactly its own catalogue, and a family added to one
// side only fails here, by name; both serve every control command.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/CommandName.h"
#include "sim/CommandTable.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/HubsteadCommands.h"

namespace sim {
namespace {

using Korbalux::Communication::ForEachCommand;
using Korbalux::Communication::GetTypeName;

constexpr const char* kBatch = "/Batch";

// Every wire name the catalogue defines, the "/Batch" forms included.
template <typename Catalogue>
std::set<std::string> CatalogueNames()
{
    std::set<std::string> names;
    ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
        names.insert(GetTypeName<Cmd>());
        if constexpr (Cmd::batched) {
            names.insert(GetTypeName<Cmd>() + kBatch);
        }
    });
    return names;
}

// What a server serves beside its catalogue: its test controls and discovery.
bool OutsideTheCatalogueOnPurpose(const std::string& name)
{
    return name.rfind("Sim.", 0) == 0 || name == GetTypeName<Korbalux::RPC::Detail::GetCommands>();
}

std::string Listed(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += "\n  " + name;
    }
    return text;
}

struct TrafficServer {
    using Catalogue = Korbalux::Communication::Catalogue;
    static void Register(CommandTable& table) { RegisterTrafficServerCommands(table, true); }
};

struct HubsteadServer {
    using Catalogue = Korbalux::Communication::HubsteadCatalogue;
    static void Register(CommandTable& table) { RegisterHubsteadServerCommands(table, true); }
};

// A server's full table, test controls included.
template <typename Server>
class CommandCatalogueTest : public ::testing::Test {
protected:
    using Catalogue = typename Server::Catalogue;
    CommandCatalogueTest() { Server::Register(table); }

    CommandTable table;
};

using Servers = ::testing::Types<TrafficServer, HubsteadServer>;
TYPED_TEST_SUITE(CommandCatalogueTest, Servers);

TYPED_TEST(CommandCatalogueTest, TheSimulatorServesEveryCatalogueCommandAndNothingElse)
{
    const std::set<std::string> catalogue = CatalogueNames<typename TestFixture::Catalogue>();
    std::set<std::string> served;
    for (const std::string& name : this->table.announced(Profile::Modern, {})) {
        if (!OutsideTheCatalogueOnPurpose(name)) {
            served.insert(name);
        }
    }

    std::set<std::string> missing;
    for (const std::string& name : catalogue) {
        if (served.count(name) == 0) {
            missing.insert(name);
        }
    }
    std::set<std::string> unknown;
    for (const std::string& name : served) {
        if (catalogue.count(name) == 0) {
            unknown.insert(name);
        }
    }
    EXPECT_TRUE(missing.empty()) << "In the catalogue, not served by the simulator:" << Listed(missing);
    EXPECT_TRUE(unknown.empty()) << "Served by the simulator, not in the catalogue:" << Listed(unknown);
}

TYPED_TEST(CommandCatalogueTest, TheLegacyProfileServesAllButTheNewerCommandsAndTheBatchForms)
{
    const std::vector<std::string> announced = this->table.announced(Profile::Legacy, {});
    const std::set<std::string> legacy(announced.begin(), announced.end());
    ForEachCommand(typename TestFixture::Catalogue{}, [&]<typename Cmd>() {
        const std::string name = GetTypeName<Cmd>();
        EXPECT_EQ(legacy.count(name), Cmd::newer ? 0U : 1U) << name;
        EXPECT_EQ(legacy.count(name + kBatch), 0U) << name;
    });
}

// The control commands act on the state both ports share: a test may drive the
// clock, the faults or a family's controls through whichever port it holds.
TEST(ControlCommandsOfBothServers, EveryControlCommandIsServedOnEitherPort)
{
    const auto controls = [](void (*registerAll)(CommandTable&)) {
        CommandTable table;
        registerAll(table);
        std::set<std::string> names;
        for (const std::string& name : table.announced(Profile::Modern, {})) {
            if (name.rfind("Sim.", 0) == 0) {
                names.insert(name);
            }
        }
        return names;
    };
    const std::set<std::string> traffic = controls(&TrafficServer::Register);
    const std::set<std::string> hubstead = controls(&HubsteadServer::Register);
    EXPECT_TRUE(traffic.count("Sim.Tcp.Reset") == 1 && traffic.count("Sim.Clock.Advance") == 1) << Listed(traffic);
    EXPECT_EQ(hubstead, traffic) << "Hubstead:" << Listed(hubstead) << "\nTraffic:" << Listed(traffic);
}

} // namespace
} // namespace sim
