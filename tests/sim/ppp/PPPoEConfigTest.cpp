// The access concentrator's lines of the simulator's configuration file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/ConfigFile.h"
#include "sim/ppp/PPPoESettings.h"
#include "tests/sim/ConfigRefusal.h"

namespace sim {
namespace {

// Feeds configuration text to the parser and checks the resulting PPPoE settings, the defaults of
// an untouched configuration and the exact wording of refusals.
TEST(PPPoEConfigTest, EveryConcentratorSettingReachesTheConfiguration)
{
    SimConfig config;
    // Quotes keep a value with spaces together, and repeated service and user lines add entries in
    // the order written.
    ApplyConfigText(R"(pppoe-concentrator edge-ac
pppoe-service internet
pppoe-service "voice over ip"
pppoe-auth chap
pppoe-user alice "pass word"
pppoe-user bob other
pppoe-ipv4 local=192.0.2.1 pool=192.0.2.100 size=2
)",
                    config);
    const PPPoESettings& pppoe = config.settings<PPPoESettings>();
    EXPECT_EQ(pppoe.concentratorName, "edge-ac");
    EXPECT_EQ(pppoe.services, (std::vector<std::string>{"internet", "voice over ip"}));
    EXPECT_EQ(pppoe.authentication, PPPAuthentication::CHAP);
    // Stops the test here on a wrong count, since the lines below index both users.
    ASSERT_EQ(pppoe.users.size(), 2U);
    EXPECT_EQ(pppoe.users[0].peerId, "alice");
    EXPECT_EQ(pppoe.users[0].secret, "pass word");
    EXPECT_EQ(pppoe.users[1].peerId, "bob");
    EXPECT_EQ(pppoe.localIPv4, "192.0.2.1");
    EXPECT_EQ(pppoe.poolFirst, "192.0.2.100");
    EXPECT_EQ(pppoe.poolSize, 2);

    // Applied to the configuration filled above, so the line has to replace the name edge-ac
    // already stored there.
    ApplyConfigText("pppoe-concentrator none", config);
    EXPECT_EQ(config.settings<PPPoESettings>().concentratorName, "");
}

TEST(PPPoEConfigTest, NothingIsBuiltIn)
{
    // Taken as a copy because the SimConfig is a temporary that ends with this statement.
    const PPPoESettings pppoe = SimConfig().settings<PPPoESettings>();
    EXPECT_TRUE(pppoe.users.empty());
    EXPECT_EQ(pppoe.authentication, PPPAuthentication::None);
    EXPECT_TRUE(pppoe.services.empty());
}

TEST(PPPoEConfigTest, ABadLineIsNamedAndNeverRepeatsASecret)
{
    struct Row {
        const char* text;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"pppoe-auth eap", "line 1: Unknown PPP authentication: eap"},
        {"pppoe-user alice", "line 1: pppoe-user takes 2 values"},
        {"pppoe-user alice hunter2 extra", "line 1: pppoe-user takes 2 values"},
        {"pppoe-ipv4 local=300.1.1.1", "line 1: local is not an IPv4 address: 300.1.1.1"},
        {"pppoe-ipv4 size=0", "line 1: size out of range (1 to 65536): 0"},
        {"pppoe-ipv4 gateway=1.2.3.4", "line 1: unknown pppoe-ipv4 setting: gateway=1.2.3.4"},
        {"pppoe-service", "line 1: pppoe-service takes 1 value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Compares the whole message, so a secret appended to it would fail the row as well.
        EXPECT_EQ(sim::testing::ConfigRefusal(row.text), row.message);
    }
}

} // namespace
} // namespace sim
