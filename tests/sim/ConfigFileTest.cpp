/*
 * Feeds configuration text to the parser and checks either the SimConfig it fills or the message
 * it refuses with. Accepted text is compared field by field, once for the general settings and
 * once for interface lines. Refused text goes through ConfigRefusal, which starts each row from a
 * fresh configuration, so rows cannot affect one another. A bad line and an unreadable file both
 * surface as std::invalid_argument.
 */
#include "sim/ConfigFile.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/ConfigRefusal.h"

namespace sim {
namespace {

TEST(ConfigFileTest, EverySettingReachesTheConfiguration)
{
    SimConfig config;
    // The raw string begins with a comment line, and another comment trails a value, so both forms
    // have to be skipped. The quotes around the series keep its space and are not part of the
    // value.
    ApplyConfigText(R"(# a whole file
profile legacy
clock manual
clock-start 42      # trailing comment
service-type Alpha
series "beta gamma"
version 9.9.9
machine-id M-1
service-id S-1
string-ids port schedule
hide Server.GetSeries
egress-queue 65536
)",
                    config);
    EXPECT_EQ(config.profile, Profile::Legacy);
    EXPECT_EQ(config.clock, ClockMode::Manual);
    EXPECT_EQ(config.manualClockStartNs, 42);
    EXPECT_EQ(config.identity.serviceType, "Alpha");
    EXPECT_EQ(config.identity.series, "beta gamma");
    EXPECT_EQ(config.identity.version, "9.9.9");
    EXPECT_EQ(config.identity.machineId, "M-1");
    EXPECT_EQ(config.identity.serviceId, "S-1");
    // One line may name several kinds; they are kept as a set, so their order on the line does not
    // matter.
    EXPECT_EQ(config.stringIdKinds, (std::set<std::string>{"port", "schedule"}));
    EXPECT_EQ(config.hiddenCommands, (std::set<std::string>{"Server.GetSeries"}));
    EXPECT_EQ(config.traffic.egressQueueBytes, 65536);
    // Text without an interface line leaves as many interfaces as the default set has.
    EXPECT_EQ(config.interfaces.size(), DefaultInterfaces().size());
}

TEST(ConfigFileTest, InterfaceLinesReplaceTheDefaultSet)
{
    SimConfig config;
    // A type is followed by key=value settings, of which only mac= is required, as the refusals
    // below show.
    ApplyConfigText(R"(interface trunk mac=00:00:5E:00:53:10 ports=0 vendor="Acme Networks" speed=25000000000
interface usb mac=00:00:5E:00:53:11 link=Unplugged product="USB NIC" max-mdl=1518
interface wifi mac=00:00:5E:00:53:12 switch=7
)",
                    config);
    // Exactly three: the first interface line drops the defaults, and the later ones add to it and
    // do not replace it.
    ASSERT_EQ(config.interfaces.size(), 3u);
    const PhysicalInterfaceConfig& trunk = config.interfaces[0];
    EXPECT_EQ(trunk.type, "trunk");
    EXPECT_EQ(trunk.trafficInterfaces, 0);
    EXPECT_EQ(trunk.vendor, "Acme Networks");
    // 25 Gbit/s does not fit into 32 bits, so the speed has to be parsed and kept as a 64-bit
    // number.
    EXPECT_EQ(trunk.speedBps, 25000000000LL);
    // This line has no switch=, and neither has the usb line, so 1 here and 0 there are defaults,
    // which differ between the two; the wifi line sets its own.
    EXPECT_EQ(trunk.switchId, 1);
    const PhysicalInterfaceConfig& usb = config.interfaces[1];
    EXPECT_EQ(usb.linkStatus, "Unplugged");
    EXPECT_EQ(usb.product, "USB NIC");
    EXPECT_EQ(usb.trafficInterfaces, 1);
    EXPECT_EQ(usb.switchId, 0);
    EXPECT_EQ(usb.maxMdl, 1518u);
    // The 1518 given on the usb line must not leak into an interface that leaves max-mdl out.
    EXPECT_EQ(trunk.maxMdl, PhysicalInterfaceConfig().maxMdl);
    EXPECT_EQ(config.interfaces[2].type, "wifi");
    EXPECT_EQ(config.interfaces[2].switchId, 7);
}

TEST(ConfigFileTest, ABadLineIsNamedWithItsNumber)
{
    struct Row {
        const char* text;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"colour blue", "line 1: unknown setting: colour"},
        {"\nprofile modernist", "line 2: Unknown profile: modernist"},
        {"clock", "line 1: clock takes 1 value"},
        {"clock-start soon", "line 1: clock-start is not a number: soon"},
        {"series \"open", "line 1: unterminated quote"},
        {"interface trunk", "line 1: interface needs mac="},
        {"interface trunk mac=x ports=-1", "line 1: ports out of range (0 to 4096): -1"},
        {"interface nontrunk mac=x ports=2", "line 1: only a trunk carries other than one traffic interface"},
        {"interface trunk mac=x colour=blue", "line 1: unknown interface setting: colour"},
        {"interface trunk mac=x speed", "line 1: interface setting without '=': speed"},
        {"interface trunk mac=x speed=0", "line 1: interface x: speed out of range (1 bit/s and up): 0"},
        {"interface trunk speed=-1000 mac=x", "line 1: interface x: speed out of range (1 bit/s and up): -1000"},
        {"interface trunk mac=x max-mdl=59", "line 1: max-mdl out of range (60 to 65535): 59"},
        {"interface trunk mac=x max-mdl=65536", "line 1: max-mdl out of range (60 to 65535): 65536"},
        {"hide Sim.Journal.Get", "line 1: control commands cannot be hidden: Sim.Journal.Get"},
        {"link latency=3600000000001", "line 1: link latency 3600000000001 is outside 0 to 3600000000000"},
        {"link jitter=9223372036854775807", "line 1: link jitter 9223372036854775807 is outside 0 to 3600000000000"},
        {"link latency=5 loss-ppm=1000001", "line 1: link loss 1000001 is outside 0 to 1000000"},
        {"egress-queue -1", "line 1: egress queue -1 is outside 0 to 1073741824"},
        {"egress-queue 1073741825", "line 1: egress queue 1073741825 is outside 0 to 1073741824"},
        {"egress-queue lots", "line 1: egress-queue is not a number: lots"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Text that is taken yields "(accepted)", so a row that stops being refused shows up as a
        // plain mismatch.
        EXPECT_EQ(sim::testing::ConfigRefusal(row.text), row.message);
    }
}

TEST(ConfigFileTest, AFileThatCannotBeReadIsAnError)
{
    SimConfig config;
    // A missing file is refused and not treated as an empty one, which would leave the defaults in
    // force unnoticed.
    EXPECT_THROW(ApplyConfigFile("/nonexistent/burstmill-sim.conf", config), std::invalid_argument);
}

} // namespace
} // namespace sim
