// The port commands of the simulated server, through the project's client.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/Capabilities.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Port.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::Communication::CapabilityList;
using Korbalux::Communication::CapabilityType;

// Default set plus a USB interface: traffic interfaces trunk-1-1, trunk-1-2,
// nontrunk-1, nontrunk-2, usb-1, in that order.
SimConfig WithUsb()
{
    SimConfig config;
    PhysicalInterfaceConfig usb;
    usb.type = "usb";
    usb.mac = "00:00:5E:00:53:04";
    usb.maxMdl = 1518;
    // Appended last, so the USB interface gets index 4; createPort(4), the `i != 4` check and the
    // last entry of `stacking` rely on that position.
    config.interfaces.push_back(usb);
    return config;
}

class PortCommandsTest : public ::testing::Test {
protected:
    // Each call creates a new port, so one interface can carry several. An index past the list
    // makes at() throw and fails the test.
    RemoteId createPort(std::size_t interface = 0)
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(interface),
                              std::string("tester@host"));
    }

    // Reads a PortObject field straight from the server's state, so that a setter is not judged by
    // its own getter alone. The value comes back as a copy and stays usable after withState has
    // returned.
    template <typename T>
    T onServer(const RemoteId& port, T PortObject::*field)
    {
        return server.withState([&](SimState& state) { return state.objects().get<PortObject>(port).*field; });
    }

    // The order matters: the client connects to the server, and the interface list is fetched
    // through the client. Destruction runs in reverse, so the client goes before its server.
    SimServer server{WithUsb()};
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
};

TEST_F(PortCommandsTest, MdlStaysWithinTheMinimumFrameAndTheInterfaceMaximum)
{
    const RemoteId trunk = createPort(0);
    const RemoteId usb = createPort(4);
    EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::Port::GetMDL>(), trunk), 1514);
    EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::Port::GetMaximumMDL>(), trunk), 9014);
    EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::Port::GetMaximumMDL>(), usb), 1518);

    struct Row {
        const RemoteId* port;
        std::int32_t mdl;
        // Empty: accepted.
        std::string refusal;
    };
    // The rows run in order on the same two ports. The accepted ones leave the trunk port at 9014
    // and the USB port at 1518, which the refused ones must then find unchanged. The lower limit
    // is 60, hence the 59 in the first refusal; -1 has to appear as -1 in the message, not as a
    // large unsigned number.
    const Row rows[] = {
        {&trunk, static_cast<std::int32_t>(kMinimumMdl), ""},
        {&trunk, 9014, ""},
        {&usb, 1518, ""},
        {&trunk, static_cast<std::int32_t>(kMinimumMdl) - 1, "MDL 59 is outside 60 to 9014"},
        {&trunk, 9015, "MDL 9015 is outside 60 to 9014"},
        {&usb, 1519, "MDL 1519 is outside 60 to 1518"},
        {&trunk, -1, "MDL -1 is outside 60 to 9014"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mdl);
        const std::uint32_t before = onServer(*row.port, &PortObject::mdl);
        if (row.refusal.empty()) {
            Call(*client, WireName<Wire::Port::SetMDL>(), *row.port, row.mdl);
            EXPECT_EQ(Call<std::int32_t>(*client, WireName<Wire::Port::GetMDL>(), *row.port), row.mdl);
        } else {
            const auto error = RemoteError(*client, WireName<Wire::Port::SetMDL>(), *row.port, row.mdl);
            EXPECT_EQ(Names(error), (std::vector<std::string>{"DomainError", "ConfigError", "InvalidConfig"}));
            EXPECT_EQ(error.getMessage(), row.refusal);
            EXPECT_EQ(onServer(*row.port, &PortObject::mdl), before);
        }
    }
}

TEST_F(PortCommandsTest, SetMacTakesTheThreeFormsAndKeepsTheServersForm)
{
    const RemoteId port = createPort();
    struct Row {
        const char* text;
        const char* stored; // null: refused
    };
    // Accepted are six groups of one or two digits, three groups of four, and twelve bare digits,
    // in upper or lower case; separators may be mixed. The stored form is lower case with two
    // digits per group and colons, so "2:A" becomes "02:0a". The refusals include five and seven
    // groups, thirteen digits, an empty group, a three-digit group, two groups of six and a
    // leading space.
    const Row rows[] = {
        {"02:1a:2b:3c:4d:5e", "02:1a:2b:3c:4d:5e"},
        {"2:A:2b:3c:4d:5E", "02:0a:2b:3c:4d:5e"},
        {"021a.2b3c.4d5f", "02:1a:2b:3c:4d:5f"},
        {"021A2B3C4D60", "02:1a:2b:3c:4d:60"},
        {"02-1a:2b.3c-4d:61", "02:1a:2b:3c:4d:61"},
        {"02:1a:2b:3c:4d", nullptr},
        {"021a2b3c4d5e6", nullptr},
        {"", nullptr},
        {"zz", nullptr},
        {"02:1a:2b:3c:4d:5e:6f", nullptr},
        {"021:a2b:3c:4d:5e:6f", nullptr},
        {"02::1a:2b:3c:4d:5e", nullptr},
        {"021a2b:3c4d5e", nullptr},
        {" 021a2b3c4d5e", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string before = onServer(port, &PortObject::mac);
        if (row.stored) {
            Call(*client, WireName<Wire::Port::SetMAC>(), port, std::string(row.text));
            EXPECT_EQ(onServer(port, &PortObject::mac), row.stored);
        } else {
            const auto error = RemoteError(*client, WireName<Wire::Port::SetMAC>(), port, std::string(row.text));
            EXPECT_EQ(Names(error).back(), "BadMACAddress");
            EXPECT_EQ(onServer(port, &PortObject::mac), before);
        }
    }
}

TEST_F(PortCommandsTest, StartStopAndResetActOnTheNamedPortOnly)
{
    const RemoteId port = createPort();
    // Both ports sit on interface 0, so the running state has to belong to the port and not to its
    // interface.
    const RemoteId other = createPort();

    Call(*client, WireName<Wire::Port::Start>(), port);
    EXPECT_TRUE(onServer(port, &PortObject::running));
    EXPECT_FALSE(onServer(other, &PortObject::running));
    Call(*client, WireName<Wire::Port::ResetCounters>(), port);
    Call(*client, WireName<Wire::Port::Stop>(), port);
    EXPECT_FALSE(onServer(port, &PortObject::running));

    for (const std::string& command :
         {WireName<Wire::Port::Start>(), WireName<Wire::Port::Stop>(), WireName<Wire::Port::ResetCounters>(),
          WireName<Wire::Port::GetMDL>(), WireName<Wire::Port::CapabilitiesGet>()}) {
        SCOPED_TRACE(command);
        // The id exists on the server but names an interface, not a port; each of the five
        // commands has to notice the wrong kind of object.
        EXPECT_EQ(Names(RemoteError(*client, command, interfaces.at(0))), std::vector<std::string>{"TechnicalError"});
    }
}

TEST_F(PortCommandsTest, CapabilitiesFollowTheInterfaceType)
{
    // One entry per interface, in the order given at WithUsb. `stacking[i]` is not bounds-checked,
    // so an interface added there needs an entry here.
    const std::vector<long long> stacking = {2, 2, 3, 3, 0};
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        SCOPED_TRACE(i);
        const auto list = Call<CapabilityList>(*client, WireName<Wire::Port::CapabilitiesGet>(), createPort(i));
        ASSERT_EQ(list.numbers.size(), 1u);
        EXPECT_EQ(list.numbers[0].type, CapabilityType::VlanStacking);
        EXPECT_EQ(list.numbers[0].value, stacking[i]);
        EXPECT_EQ(list.numbers[0].description, "Maximum number of stacked VLANs supported on this Burstmill interface");
        // A PacketDump flag that is missing from the list counts the same as one that is false.
        bool packetDump = false;
        for (const auto& flag : list.flags) {
            if (flag.type == CapabilityType::PacketDump) {
                packetDump = flag.value;
            }
        }
        EXPECT_EQ(packetDump, i != 4) << "no bidirectional capture on USB";
        EXPECT_TRUE(list.texts.empty());
    }
}

TEST_F(PortCommandsTest, CapabilitiesAreANewerCommand)
{
    const RemoteId port = createPort();
    server.setProfile(Profile::Legacy);

    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::Port::CapabilitiesGet>(), port)),
              std::vector<std::string>{"UnknownCommand"});
    // The same port still takes an older command under this profile, so the refusal above concerns
    // the one command. 2000 lies within the trunk port's 60 to 9014.
    Call(*client, WireName<Wire::Port::SetMDL>(), port, std::int32_t{2000});
}

} // namespace
} // namespace sim
