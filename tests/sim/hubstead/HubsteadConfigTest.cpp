// The simulated devices as the configuration file describes them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/ConfigFile.h"
#include "sim/hubstead/HubsteadSettings.h"

namespace sim {
namespace {

namespace Mobile = Korbalux::Communication::MobileDevice;
namespace Wire = Korbalux::Communication;

// Feeds configuration text to ApplyConfigText and checks the HubsteadSettings it leaves in a
// SimConfig, then the messages of the exceptions that bad text raises. Each case starts from a
// fresh SimConfig, so no device carries over to the next. Interface and capability lines find
// their device by its identifier, and one that names an unknown device is refused.
TEST(HubsteadConfigTest, DeviceLinesReplaceTheDefaultDevices)
{
    SimConfig config;
    // Adjacent literals join into one text and only \n ends a line, so the first device line spans
    // two literals; the space closing the first keeps jitter and loss-ppm apart.
    ApplyConfigText(
        "device tablet-7 os=ios name=\"Team tablet\" model=Slate battery=42 latency=3000000 jitter=500000 "
        "loss-ppm=1000\n"
        "device-interface tablet-7 en0 kind=wifi ssid=Office bssid=02:00:00:00:00:07 rssi=-61 "
        "tx-rate=866000000 channel=44 ipv4=10.0.0.7,10.0.0.8 ipv6=2001:db8::7\n"
        "device-interface tablet-7 lo0 kind=loopback ipv4=127.0.0.1\n"
        "device-capability tablet-7 IPv6=true Vlan.Stacking=2\n"
        "device probe-1\n",
        config);
    const HubsteadSettings& settings = config.settings<HubsteadSettings>();
    ASSERT_EQ(settings.devices.size(), 2U);
    const DeviceConfig& tablet = settings.devices[0];
    EXPECT_EQ(tablet.identifier, "tablet-7");
    EXPECT_EQ(tablet.osType, Mobile::OsType::iOS);
    EXPECT_EQ(tablet.givenName, "Team tablet");
    EXPECT_EQ(tablet.batteryLevel, 42);
    // The fields are latency, jitter and loss in the order the line gives them; the fourth, which
    // the line does not set, stays 0.
    EXPECT_EQ(tablet.link, (LinkImpairment{3000000, 500000, 1000, 0}));
    EXPECT_EQ(settings.devices[1].link, LinkImpairment{}) << "no link of its own unless set";
    ASSERT_EQ(tablet.interfaces.size(), 2U);
    const DeviceInterfaceConfig& wifi = tablet.interfaces[0];
    EXPECT_EQ(wifi.kind, Mobile::kInterfaceWiFi);
    EXPECT_EQ(wifi.ssid, "Office");
    EXPECT_EQ(wifi.rssi, -61);
    EXPECT_EQ(wifi.channel, 44);
    EXPECT_EQ(wifi.ipv4, (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
    EXPECT_EQ(tablet.interfaces[1].kind, Mobile::kInterfaceLoopback);
    // The line writes one true/false capability, yet two flags are held and IPv6 is the second, so
    // the index matters.
    ASSERT_EQ(tablet.capabilities.flags.size(), 2U);
    EXPECT_EQ(tablet.capabilities.flags[1].type, Wire::CapabilityType::IPv6);
    ASSERT_EQ(tablet.capabilities.numbers.size(), 1U);
    EXPECT_EQ(tablet.capabilities.numbers[0].value, 2);
    // A device line with an identifier alone uses it as the given name too.
    EXPECT_EQ(settings.devices[1].givenName, "probe-1");
}

TEST(HubsteadConfigTest, BadDeviceLinesNameTheirLineAndReason)
{
    const struct {
        const char* text;
        const char* reason;
    } rows[] = {
        {"device-interface nobody eth0\n", "line 1: no device nobody"},
        {"device a\ndevice a\n", "line 2: device listed twice: a"},
        {"device a colour=red\n", "line 1: unknown device setting: colour=red"},
        {"device a jitter=-1\n", "line 1: link jitter -1 is outside 0 to 3600000000000"},
        {"device a\ndevice-interface a eth0 rssi=loud\n", "line 2: rssi is not a number: loud"},
        {"device a\ndevice-capability a Teleport=true\n", "line 2: unknown capability: Teleport"},
    };
    for (const auto& row : rows) {
        SimConfig config;
        try {
            ApplyConfigText(row.text, config);
            // Reached only when the text was accepted; it records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << row.text;
        } catch (const std::invalid_argument& error) {
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with the reason but may go on after it.
            EXPECT_EQ(std::string(error.what()).rfind(row.reason, 0), 0U) << error.what();
        }
    }
}

} // namespace
} // namespace sim
