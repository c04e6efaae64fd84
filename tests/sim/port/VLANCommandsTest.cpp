// The VLAN tags of a port, through the project's client.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Port.h"
#include "communication/commands/VLAN.h"

namespace sim {
namespace {

using namespace sim::testing;

// Runs the VLAN commands against a simulator server through a connected client and checks replies,
// refusals and the port object behind them. The fixture holds one server and one client; a test
// creates a port, stacks tags on it, then addresses them by index or with the commands that take
// none. The two command lists serve the check of what each profile announces. Some results are
// also read straight from the server's state, which shows that a command changed the port itself.
const std::vector<std::string> kStackingCommands = {
    WireName<Wire::VLAN::GetCount>(),
    WireName<Wire::VLAN::GetIdByIndex>(),
    WireName<Wire::VLAN::SetIdByIndex>(),
    WireName<Wire::VLAN::GetPriorityByIndex>(),
    WireName<Wire::VLAN::SetPriorityByIndex>(),
    WireName<Wire::VLAN::GetDropEligibleByIndex>(),
    WireName<Wire::VLAN::SetDropEligibleByIndex>(),
    WireName<Wire::VLAN::GetProtocolIdByIndex>(),
    WireName<Wire::VLAN::SetProtocolIdByIndex>(),
};

const std::vector<std::string> kSingleTagCommands = {
    WireName<Wire::VLAN::AddVLANTag>(),      WireName<Wire::VLAN::GetId>(),
    WireName<Wire::VLAN::SetId>(),           WireName<Wire::VLAN::GetPriority>(),
    WireName<Wire::VLAN::SetPriority>(),     WireName<Wire::VLAN::GetDropEligible>(),
    WireName<Wire::VLAN::SetDropEligible>(),
};

// Asks the server afresh on each call, so a profile set just before is reflected. The local copy
// keeps both iterators on the same vector.
bool Announced(SimServer& server, const std::string& command)
{
    const std::vector<std::string> names = server.announcedCommands();
    return std::find(names.begin(), names.end(), command) != names.end();
}

class VLANCommandsTest : public ::testing::Test {
protected:
    // Needs at least three traffic interfaces: at(2) throws when there are fewer.
    RemoteId createPort()
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2), "t@h");
    }

    // The lambda returns by value, so the caller gets a copy of the tags that stays usable after
    // withState has returned.
    std::vector<VlanTagState> tags(const RemoteId& port)
    {
        return server.withState([&](SimState& state) { return state.objects().get<PortObject>(port).vlanTags; });
    }

    // Declared before the client because members are built in this order and destroyed in reverse:
    // the client connects to a running server and goes away first.
    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
};

TEST_F(VLANCommandsTest, OnlyTheModernProfileOffersStacking)
{
    for (const std::string& command : kStackingCommands) {
        SCOPED_TRACE(command);
        server.setProfile(Profile::Modern);
        EXPECT_TRUE(Announced(server, command));
        server.setProfile(Profile::Legacy);
        EXPECT_FALSE(Announced(server, command));
    }
    // The loop above ends on the legacy profile, so this shows that the single-tag commands remain
    // there while stacking is gone.
    for (const std::string& command : kSingleTagCommands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Announced(server, command));
    }
}

TEST_F(VLANCommandsTest, FieldsKeepWhatTheServerAcceptsAndRefuseTheRest)
{
    // The field name completes the command names, while the setting is the wording the server uses
    // in its refusal.
    struct Row {
        const char* field;
        const char* setting;
        std::int32_t lowest, highest;
    };
    const Row rows[] = {
        {"Id", "VLAN ID", 0, 4095}, {"Priority", "VLAN priority", 0, 7}, {"ProtocolId", "VLAN TPID", 0, 0xFFFF}};
    const RemoteId port = createPort();
    Call(*client, WireName<Wire::VLAN::AddVLANTag>(), port);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // For the first row this gives VLAN.SetIdByIndex, put together at run time so that one
        // loop body can serve all three fields.
        const std::string set = std::string("VLAN.Set") + row.field + "ByIndex";
        const std::string get = std::string("VLAN.Get") + row.field + "ByIndex";
        // Tries the nearest value on each side of the range, which for the VLAN ID means -1 and
        // 4096.
        for (const std::int32_t refused : {row.lowest - 1, row.highest + 1}) {
            const Korbalux::RPC::Exception error = RemoteError(*client, set, port, 0, refused);
            EXPECT_EQ(error.getTypeNames().back(), "InvalidConfig");
            EXPECT_EQ(error.getMessage(), std::string(row.setting) + " " + std::to_string(refused) + " is outside " +
                                              std::to_string(row.lowest) + " to " + std::to_string(row.highest));
        }
        // The highest value stays in the tag, so the check after the loop can tell whether a later
        // row disturbed an earlier field.
        Call(*client, set, port, 0, row.highest);
        EXPECT_EQ(Call<std::int32_t>(*client, get, port, 0), row.highest);
    }
    Call(*client, WireName<Wire::VLAN::SetDropEligibleByIndex>(), port, 0, true);
    EXPECT_TRUE(Call<bool>(*client, WireName<Wire::VLAN::GetDropEligibleByIndex>(), port, 0));

    const VlanTagState tag = tags(port).at(0);
    EXPECT_EQ(tag.id, 4095);
    EXPECT_EQ(tag.priority, 7);
    EXPECT_EQ(tag.protocolId, 0xFFFF);
    EXPECT_TRUE(tag.dropEligible);
}

TEST_F(VLANCommandsTest, APositionTheStackDoesNotHaveIsRefused)
{
    const RemoteId port = createPort();
    // A port without a tag refuses the single-tag commands too.
    EXPECT_EQ(RemoteError(*client, WireName<Wire::VLAN::GetId>(), port).getTypeNames().back(), "InvalidConfig");
    // With two tags the valid indices are 0 and 1, which makes 2 the first one past the end.
    Call(*client, WireName<Wire::VLAN::AddVLANTag>(), port);
    Call(*client, WireName<Wire::VLAN::AddVLANTag>(), port);
    EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::VLAN::GetCount>(), port), 2);
    struct Row {
        std::int32_t index;
        const char* text;
    };
    // The elements name their type because a bare braced list gives the loop nothing to deduce it
    // from.
    for (const Row& row :
         {Row{-1, "VLAN tag index -1 is below 0"}, Row{2, "VLAN tag index 2 is past the port's 2 tags"}}) {
        SCOPED_TRACE(row.index);
        const Korbalux::RPC::Exception error =
            RemoteError(*client, WireName<Wire::VLAN::GetPriorityByIndex>(), port, row.index);
        EXPECT_EQ(error.getTypeNames().back(), "InvalidConfig");
        EXPECT_EQ(error.getMessage(), row.text);
    }
    EXPECT_EQ(RemoteError(*client, WireName<Wire::VLAN::GetCount>(), RemoteId(999999LL)).getMessage(),
              "Remote object not found: 999999");
}

TEST_F(VLANCommandsTest, TheSingleTagCommandsReachTheBottomTag)
{
    const RemoteId port = createPort();
    Call(*client, WireName<Wire::VLAN::AddVLANTag>(), port);
    Call(*client, WireName<Wire::VLAN::AddVLANTag>(), port);
    Call(*client, WireName<Wire::VLAN::SetId>(), port, 7);
    // Index 1 gets a different ID, so the reply 7 and the segment {7, 8} together prove that the
    // commands without an index work on index 0.
    Call(*client, WireName<Wire::VLAN::SetIdByIndex>(), port, 1, 8);
    EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::VLAN::GetId>(), port), 7);
    const RemoteId id = port;
    EXPECT_EQ(server.withState([&](SimState& state) { return state.objects().get<PortObject>(id).segment(); }),
              (std::vector<std::int32_t>{7, 8}));
}

} // namespace
} // namespace sim
