/*
 * Checks the two containers for per-family data, both looked up by type: the settings inside a
 * SimConfig, which are copied with it and read as defaults until set, and FamilyStates, which
 * holds one object of each type and destroys them last made first.
 */
#include "sim/FamilyParts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SimConfig.h"
#include "sim/dhcp/DhcpSettings.h"

namespace sim {
namespace {

TEST(FamilySettingsTest, ACopiedConfigurationKeepsItsOwnSettings)
{
    SimConfig original;
    original.settings<DHCPSettings>().v4.poolSize = 7;
    SimConfig copy = original;
    copy.settings<DHCPSettings>().v4.poolSize = 9;
    EXPECT_EQ(original.settings<DHCPSettings>().v4.poolSize, 7);
    EXPECT_EQ(copy.settings<DHCPSettings>().v4.poolSize, 9);
}

TEST(FamilySettingsTest, SettingsNobodySetReadAsTheirDefaults)
{
    const SimConfig config;
    EXPECT_EQ(config.settings<DHCPSettings>().v4.poolSize, DHCPv4ServerSettings().poolSize);
}

// Logs its name when destroyed, so the log must outlive it. First and Second exist because states
// are told apart by type.
struct Recorder {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~Recorder() { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};
struct First : Recorder {
    using Recorder::Recorder;
};
struct Second : Recorder {
    using Recorder::Recorder;
};

TEST(FamilyStatesTest, StatesGoInTheReverseOrderOfTheirMaking)
{
    std::vector<std::string> log;
    {
        // The inner scope destroys the states before the log is checked.
        FamilyStates states;
        states.emplace<First>(log, "first");
        states.emplace<Second>(log, "second");
        EXPECT_EQ(states.get<Second>().name, "second");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}

TEST(FamilyStatesTest, AStateMadeTwiceOrNeverMadeIsAProgrammingError)
{
    std::vector<std::string> log;
    FamilyStates states;
    EXPECT_THROW(states.get<First>(), std::logic_error);
    states.emplace<First>(log, "first");
    EXPECT_THROW(states.emplace<First>(log, "again"), std::logic_error);
}

} // namespace
} // namespace sim
