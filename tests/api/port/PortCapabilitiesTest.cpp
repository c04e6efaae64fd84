/*
 * Tests how a port's capability list is put together from the records the server answers and the
 * client's own defaults. A simulated server gets a version, a series and interfaces, and may hide
 * the capability query, which leaves the defaults alone to fill the list. Those defaults depend on
 * the server's version and series and on the type of interface. The list is built on first use and
 * then kept, so a prepared answer or fault has to be in place before the port is first asked.
 */
#include "api/port/BurstmillPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api/core/Capabilities.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "communication/Capabilities.h"
#include "rpc/RecursiveAttribute.h"
#include "tests/support/SimFixture.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConfigs.h"
#include "communication/commands/Port.h"

namespace API::Testing {
namespace {

using Korbalux::Communication::Capability;
using Korbalux::Communication::CapabilityList;
using Korbalux::Communication::CapabilityType;

// The port's list as "name=value" texts, in list order.
std::vector<std::string> Shown(const std::vector<API::Capability*>& capabilities)
{
    // Strings get single quotes so that a text cannot be mistaken for a boolean or a number: "yes"
    // becomes 'yes', while the integer 2 stays 2.
    std::vector<std::string> texts;
    for (API::Capability* capability : capabilities) {
        const CapabilityValue& value = *capability->ValueGet();
        std::string shown;
        switch (value.TypeGet()) {
        case CapabilityValue::Type::BOOLEAN:
            shown = value.BooleanGet() ? "true" : "false";
            break;
        case CapabilityValue::Type::INTEGER:
            shown = std::to_string(value.IntegerGet());
            break;
        case CapabilityValue::Type::STRING:
            shown = "'" + value.StringGet() + "'";
            break;
        }
        texts.push_back(capability->NameGet() + "=" + shown);
    }
    return texts;
}

sim::SimConfig ServerOf(const std::string& version, const std::string& series, bool capabilitiesCommand)
{
    sim::SimConfig config;
    config.identity.version = version;
    config.identity.series = series;
    if (!capabilitiesCommand) {
        config.hiddenCommands.insert(WireName<Wire::Port::CapabilitiesGet>());
    }
    return config;
}

// The server answers WireName<Wire::Port::CapabilitiesGet>() with exactly these records.
void Answer(SimFixture& setup, const CapabilityList& list)
{
    // The fault mechanism serves as a canned reply here: it carries the packed list as the result
    // rather than raising an error.
    setup.sim.addFault(
        sim::Fault::Code(WireName<Wire::Port::CapabilitiesGet>(), 100, Korbalux::Communication::Pack(list)));
}

TEST(PortCapabilitiesTest, AnEmptyServerListIsCompletedInTableOrder)
{
    // Version 2.21.4 is past the thresholds for latency over time, packet dump and scenario stop,
    // so those defaults are true. Series 2100 switches the combine entry off, and a trunk port of
    // that series gets a stacking value of 2.
    SimFixture setup({ServerOf("2.21.4", "2100", true)});
    BurstmillPort* trunk = setup.Port("trunk-1-1");
    Answer(setup, CapabilityList());

    EXPECT_EQ(Shown(trunk->CapabilityListGet()),
              (std::vector<std::string>{"IPv4=true", "IPv6=true", "Tx.Latency=true", "Rx.Latency.Basic=true",
                                        "Rx.Latency.Distribution=true", "Rx.Latency.Distribution.OverTime=true",
                                        "Combine.L4Checksum.TxTimestamp=false", "Tx.OutOfSequence=true",
                                        "Rx.OutOfSequence.Basic=true", "PacketDump=true", "Scenario.Stop=true",
                                        "Scenario.LiveResultUpdates=true", "Vlan.Stacking=2"}));
    const API::Capability* overTime = trunk->CapabilityGetByName("Rx.Latency.Distribution.OverTime");
    EXPECT_EQ(overTime->VersionAddedGet(), "2.20.0");
    EXPECT_EQ(overTime->CapabilityDescriptionGet(), "True when LatencyDistribution measurement over time is supported");
}

struct DefaultsRow {
    const char* name;
    const char* version;
    const char* series;
    const char* interface; // "usb-1" needs a USB interface in the server
    long long stacking;
    bool combine;
    bool overTime;
    bool packetDump;
    bool scenarioStop;
};

class CapabilityDefaultsTest : public ::testing::TestWithParam<DefaultsRow> {};

TEST_P(CapabilityDefaultsTest, DefaultsFollowVersionSeriesAndInterface)
{
    const DefaultsRow& row = GetParam();
    sim::SimConfig config = ServerOf(row.version, row.series, false);
    config.interfaces.push_back(Interface("usb", "00:00:5E:00:53:04"));
    SimFixture setup({config});
    BurstmillPort* port = setup.Port(row.interface);

    EXPECT_EQ(port->CapabilityGetByName("Vlan.Stacking")->ValueGet()->IntegerGet(), row.stacking);
    // An integer capability counts as supported when it is above zero. The BoundUsb row has 0 and
    // so must report unsupported, although the entry itself exists.
    EXPECT_EQ(port->CapabilityIsSupported("Vlan.Stacking"), row.stacking > 0);
    EXPECT_EQ(port->CapabilityIsSupported("Combine.L4Checksum.TxTimestamp"), row.combine);
    EXPECT_EQ(port->CapabilityIsSupported("Rx.Latency.Distribution.OverTime"), row.overTime);
    EXPECT_EQ(port->CapabilityIsSupported("PacketDump"), row.packetDump);
    EXPECT_EQ(port->CapabilityIsSupported("Scenario.Stop"), row.scenarioStop);
    // Unsupported capabilities stay in the list as false or 0, so the length is the same in each
    // row.
    EXPECT_EQ(port->CapabilityListGet().size(), 13u);
    // The client must notice that the command is hidden and skip the query, not send it and
    // recover from the refusal.
    for (const std::string& command : setup.journal().names()) {
        EXPECT_NE(command, WireName<Wire::Port::CapabilitiesGet>());
    }
}

// Stacking is 1 below 2.3, whatever the series. From 2.3 on, series 2100, 2200 and 4100 take it
// from the interface (trunk 2, non-trunk 3, USB 0), while 9000 gets 4 even on a USB port. Combine
// is true just for 3000 and 9000. Packet dump starts at 2.9, scenario stop at 2.17.99 and over
// time at 2.20. So 2.17.98 has packet dump but no scenario stop, and 2.18.-1 has both because its
// minor already exceeds 17.
INSTANTIATE_TEST_SUITE_P(
    Servers, CapabilityDefaultsTest,
    ::testing::Values(
        // name, version, series, interface, stacking, combine, over time, packet dump, scenario stop
        DefaultsRow{"OldOtherSeries", "2.2.0", "3000", "nontrunk-1", 1, true, false, false, false},
        DefaultsRow{"OldBoundSeries", "2.2.9", "2100", "trunk-1-1", 1, false, false, false, false},
        DefaultsRow{"BoundTrunk", "2.3.0", "2200", "trunk-1-1", 2, false, false, false, false},
        DefaultsRow{"BoundNonTrunk", "2.9.0", "4100", "nontrunk-1", 3, false, false, true, false},
        DefaultsRow{"BoundUsb", "2.21.4", "2100", "usb-1", 0, false, true, true, true},
        DefaultsRow{"OtherSeriesNew", "2.3.0", "9000", "usb-1", 4, true, false, false, false},
        DefaultsRow{"JustBeforeStop", "2.17.98", "2100", "trunk-1-1", 2, false, false, true, false},
        DefaultsRow{"FirstWithStop", "2.17.99", "2100", "trunk-1-1", 2, false, false, true, true},
        DefaultsRow{"OverTimeFrom220", "2.20.0", "2100", "trunk-1-1", 2, false, true, true, true},
        DefaultsRow{"NextMajor", "3.0.0", "2100", "trunk-1-1", 2, false, true, true, true},
        DefaultsRow{"PreviousMajor", "1.99.99", "2100", "trunk-1-1", 1, false, false, false, false},
        // The 2.3, 2.9 and 2.20 thresholds look at major and minor only; a
        // patch number, negative ones included, decides only "Scenario.Stop".
        DefaultsRow{"NegativePatchOf23", "2.3.-1", "9000", "nontrunk-1", 4, true, false, false, false},
        DefaultsRow{"NegativePatchOf29", "2.9.-1", "2100", "trunk-1-1", 2, false, false, true, false},
        DefaultsRow{"LastBefore29", "2.8.999", "2100", "trunk-1-1", 2, false, false, false, false},
        DefaultsRow{"NegativePatchOf220", "2.20.-1", "2100", "trunk-1-1", 2, false, true, true, true},
        DefaultsRow{"LastBefore220", "2.19.999", "2100", "trunk-1-1", 2, false, false, true, true},
        DefaultsRow{"NegativePatchOf217", "2.17.-1", "2100", "trunk-1-1", 2, false, false, true, false},
        DefaultsRow{"NegativePatchOf218", "2.18.-1", "2100", "trunk-1-1", 2, false, false, true, true},
        DefaultsRow{"NegativeMinor", "2.-3.0", "9000", "nontrunk-1", 1, true, false, false, false}),
    [](const ::testing::TestParamInfo<DefaultsRow>& info) { return std::string(info.param.name); });

struct UnreadableRow {
    const char* name;
    const char* version;
};

class UnreadableVersionTest : public ::testing::TestWithParam<UnreadableRow> {};

TEST_P(UnreadableVersionTest, AnUnreadableVersionIsLoggedAndCountsAs200)
{
    const UnreadableRow& row = GetParam();
    SimFixture setup({ServerOf(row.version, "2100", false)});
    BurstmillPort* port = setup.Port("trunk-1-1");
    CapturedLog log;

    // Had the readable start of "2.21" been used, packet dump would be true and stacking 2. The
    // false and the 1 show that the whole text was dropped in favour of 2.0.0.
    EXPECT_FALSE(port->CapabilityIsSupported("PacketDump"));
    EXPECT_EQ(port->CapabilityGetByName("Vlan.Stacking")->ValueGet()->IntegerGet(), 1);

    const std::vector<std::string> warnings = log.At(Korbalux::Logging::WARNING);
    // Two lookups give a single warning, since the second uses the list built by the first.
    ASSERT_EQ(warnings.size(), 1u);
    // The version is logged in escaped form. The row with a leading line break depends on this, as
    // the raw text would split the log line.
    EXPECT_EQ(warnings[0], "BurstmillPort: Unable to parse server version string '" +
                               Korbalux::Logging::EscapeForLog(row.version) + "': Unknown version format");
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UnreadableVersionTest,
    ::testing::Values(UnreadableRow{"OneDot", "2.21"}, UnreadableRow{"NoDigits", "2.x.0"},
                      UnreadableRow{"EmptyPatch", "2.21."}, UnreadableRow{"Overflow", "99999999999.21.0"},
                      UnreadableRow{"LeadingLineBreak", "\n2.21.0"},
                      // Each part is a whole number or the text is unreadable.
                      UnreadableRow{"ReleaseSuffix", "2.21.4-rc1"}, UnreadableRow{"FourParts", "2.17.99.3"},
                      UnreadableRow{"SuffixedMinor", "2.9rc.0"}, UnreadableRow{"LoneMinus", "2.21.-"},
                      UnreadableRow{"PlusSign", "2.+21.0"}, UnreadableRow{"InnerBlank", "2. 21.0"}),
    [](const ::testing::TestParamInfo<UnreadableRow>& info) { return std::string(info.param.name); });

TEST(PortCapabilitiesTest, ServerRecordsWinWithinTheirOwnList)
{
    SimFixture setup({ServerOf("2.21.0", "2100", true)});
    BurstmillPort* port = setup.Port("trunk-1-1");
    CapabilityList list;
    list.flags = {Capability<bool>(CapabilityType::IPv4, false, "2.0.0"),
                  Capability<bool>(CapabilityType::VlanStacking, true, "2.0.0")};
    // Tcp.Restart is not among the 13 defaults, so it can reach the list solely through the
    // server's records.
    list.texts = {Capability<std::string>(CapabilityType::TcpRestart, "yes", "2.19.0")};
    Answer(setup, list);

    EXPECT_FALSE(port->CapabilityIsSupported("IPv4"));
    // The boolean "Vlan.Stacking" comes first; the default still joins the integers.
    EXPECT_EQ(port->CapabilityGetByName("Vlan.Stacking")->ValueGet()->TypeGet(), CapabilityValue::Type::BOOLEAN);
    // A default is left out when the server sent the same name in the list of the same type. IPv4
    // thus appears once, as false, while Vlan.Stacking appears twice: the server's true among the
    // booleans and the default 2 among the integers.
    const std::vector<std::string> shown = Shown(port->CapabilityListGet());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "IPv4=false"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "IPv4=true"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Vlan.Stacking=2"), 1);
    // Texts follow the booleans and the integers, so the one server text is the last entry.
    EXPECT_EQ(shown.back(), "Tcp.Restart='yes'");
    EXPECT_TRUE(port->CapabilityIsSupported("Tcp.Restart"));
}

TEST(PortCapabilitiesTest, NamesAreExactAndTheListIsBuiltOnce)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port("nontrunk-1");
    setup.sim.clearJournal();

    const std::vector<API::Capability*> first = port->CapabilityListGet();
    const std::vector<API::Capability*> second = port->CapabilityListGet();
    // The pointers are compared, not the values: both calls must return the same objects.
    EXPECT_EQ(first, second);

    try {
        port->CapabilityGetByName("ipv4");
        ADD_FAILURE() << "found";
    } catch (const PrivateExceptions::UnsupportedConfig& error) {
        EXPECT_EQ(error.getInfo(), "Capability ipv4 is not available!");
    }
    EXPECT_FALSE(port->CapabilityIsSupported("ipv4"));
    EXPECT_TRUE(port->CapabilityIsSupported("IPv4"));
    const std::vector<std::string> commands = setup.journal().names();
    // Five capability calls, one of them throwing, cost a single request.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), WireName<Wire::Port::CapabilitiesGet>()), 1);
}

TEST(PortCapabilitiesTest, AFailedQueryBuildsNothingAndTheNextOneRetries)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port("nontrunk-1");
    setup.sim.addFault(sim::Fault::Throw(WireName<Wire::Port::CapabilitiesGet>(), {"TechnicalError"}, "busy"));

    EXPECT_THROW(port->CapabilityListGet(), TechnicalError);
    // The children are looked up directly because CapabilityListGet would send a new query. The
    // failed one must leave no capability under the port, so that the retry starts from nothing.
    EXPECT_TRUE(port->GetChildrenByType<API::Capability>().empty());

    const std::vector<std::string> shown = Shown(port->CapabilityListGet());
    EXPECT_EQ(shown.size(), 13u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Vlan.Stacking=3"), 1);
}

} // namespace
} // namespace API::Testing
