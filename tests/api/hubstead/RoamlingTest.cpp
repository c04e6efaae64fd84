// A Roamling: locking by user identity, the log level, the state, the
// capabilities and the settings that pass to the server unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "api/core/Capabilities.h"
#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "common/Utils.h"
#include "rpc/Client.h"
#include "tests/Patience.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

// The lock test compares this text with LockOwnerGet(), so it has to be exactly what OtherUser
// sends. It must also differ from IdentifyUser(), otherwise both clients would count as the same
// owner and nothing would be refused.
constexpr const char* kOtherUser = "someone@elsewhere";

// Another client of the same Hubstead, under another identity, speaking the
// wire directly.
struct OtherUser {
    // Creating the phone sends a command, so this constructor needs a running Hubstead. The device
    // name has to be that of the fixture's Phone(), since the two sides must contend for one lock.
    explicit OtherUser(sim::SimServer& sim)
        : client(sim.host(), *sim.hubsteadPort(), BurstmillTesting::kPatienceSeconds),
          phone(client.send<Mobile::Create>(std::string("sim-phone-1"), std::string(kOtherUser)))
    {
    }
    void Lock(bool lock) { client.send<Mobile::Lock>(phone, lock); }

    // Declared before phone because members are initialised in declaration order and phone's
    // initialiser sends through this client.
    Korbalux::RPC::Client client;
    Korbalux::RPC::RemoteId phone;
};

class RoamlingTest : public HubsteadTest {};

TEST_F(RoamlingTest, TheLockBelongsToOneIdentityAtATime)
{
    Roamling* phone = Phone();
    OtherUser other(sim);
    other.Lock(true);

    // Being locked and being the owner are separate answers: the lock is seen here although this
    // client does not hold it.
    EXPECT_TRUE(phone->LockGet());
    EXPECT_FALSE(phone->LockIsOwner());
    EXPECT_EQ(phone->LockOwnerGet(), kOtherUser);
    EXPECT_THROW(phone->Lock(true), PrivateExceptions::DeviceAlreadyLocked);
    // LockTry reports the same refusal as false where Lock throws.
    EXPECT_FALSE(phone->LockTry(true, false));
    // Prepare asks for a lock held by this identity; one held by another user counts as not
    // locked.
    EXPECT_THROW(phone->Prepare(), PrivateExceptions::DeviceNotLocked);
    EXPECT_EQ(phone->StatusGet(), DeviceStatus::Reserved);

    // The holder gives the lock up itself, which is what lets the phone's own attempt succeed
    // next.
    other.Lock(false);
    EXPECT_TRUE(phone->LockTry(true, false));
    EXPECT_TRUE(phone->LockIsOwner());
    EXPECT_EQ(phone->LockOwnerGet(), IdentifyUser());
    // The rule is checked from the other side too. This client has no API layer to translate the
    // refusal, so it arrives as a plain RPC exception.
    EXPECT_THROW(other.Lock(true), Korbalux::RPC::Exception);
    phone->Lock(false);
    EXPECT_EQ(phone->StatusGet(), DeviceStatus::Available);
}

TEST_F(RoamlingTest, LogLevelsTravelAsTheirWireNumbersAndAnInvalidOneSendsNothing)
{
    Roamling* phone = Phone();
    phone->LogLevelSet(LogLevel::Warning);
    // Element 1 of the journalled arguments is the level; the device comes before it, as in
    // OtherUser::Lock.
    EXPECT_EQ(std::get<1>(journal().last<Mobile::LogLevelSet>()), Mobile::LogLevel::Warning);
    EXPECT_EQ(phone->LogLevelGet(), LogLevel::Warning);

    // Without this the valid LogLevelSet above would still be counted, and the zero below could
    // not show that the invalid level stayed on the client.
    sim.clearJournal();
    try {
        // The API's levels run from 0 to 4, so 5 is the first value past the end. No enumerator
        // has it, hence the cast.
        phone->LogLevelSet(static_cast<LogLevel>(5));
        ADD_FAILURE() << "no error";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "log level 5, none of 0 to 4");
    }
    EXPECT_EQ(journal().count<Mobile::LogLevelSet>(), 0U);

    // The faulty reply carries 600, packed as an int like a real level. Wire levels are the
    // hundreds from 100 to 500, so the reply decodes but has no row in the table. A bad reply
    // gives TechnicalError, while the caller's bad argument above gives ConfigError.
    sim.addFault(sim::Fault::Code(BurstmillTesting::WireName<Mobile::LogLevelGet>(), 100,
                                  Korbalux::RPC::Pack(static_cast<int>(600))));
    try {
        phone->LogLevelGet();
        ADD_FAILURE() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(),
                  "Malformed reply to MobileDevice.LogLevelGet: log level 600, none of 100, 200, 300, "
                  "400, 500");
    }
    // The fault was used up by one call, and the refused level 5 has not disturbed the Warning set
    // at the start.
    EXPECT_EQ(phone->LogLevelGet(), LogLevel::Warning) << "only that call failed";
}

// The replies' values and the API's tables are declared apart: every value a
// reply may carry has its row.
TEST(RoamlingEnumsTest, EveryValueAReplyMayCarryHasItsApiValue)
{
    for (const Mobile::DeviceState state : Mobile::kDeviceStates) {
        // The loop runs one assertion for several values, so the trace tells which wire number
        // failed.
        SCOPED_TRACE(static_cast<int>(state));
        EXPECT_NO_THROW(Detail::DeviceStatusFromWire(state));
    }
    for (const Mobile::LogLevel level : Mobile::kLogLevels) {
        SCOPED_TRACE(static_cast<int>(level));
        // The round trip proves more than a row's existence: if one direction mapped a level to
        // its neighbour, the number coming back would differ.
        EXPECT_EQ(Detail::LogLevelToWire(Detail::LogLevelFromWire(level)), level);
    }
    for (const Mobile::OsType type : Mobile::kOsTypes) {
        SCOPED_TRACE(static_cast<int>(type));
        EXPECT_NO_THROW(Detail::OsTypeFromWire(type));
    }
}

TEST(RoamlingEnumsTest, TextsAndWireTables)
{
    EXPECT_EQ(ConvertLogLevelFromString("WARNING"), LogLevel::Warning);
    try {
        // The text must match a level's name exactly, and the error hands back the rejected input
        // unchanged.
        ConvertLogLevelFromString("warn");
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::ParseEnumException& error) {
        EXPECT_EQ(error.getInfo(), "warn");
    }
    std::ostringstream text;
    // The value 7 has no enumerator. The stream operator shows its number, while
    // NetworkInterfaceTypeToString below falls back to a fixed word.
    text << DeviceStatus::Running << " " << static_cast<DeviceStatus>(7) << " " << DeviceOsType::iOS << " "
         << NetworkInterfaceType::WiFi;
    EXPECT_EQ(text.str(), "Running (Invalid: 7) iOS WiFi");
    EXPECT_EQ(NetworkInterfaceTypeToString(static_cast<NetworkInterfaceType>(7)), "unknown");
    EXPECT_EQ(Detail::DeviceStatusFromWire(Mobile::DeviceState::Running), DeviceStatus::Running);
    EXPECT_EQ(Detail::DeviceStatusFromWire(Mobile::DeviceState::Starting), DeviceStatus::Starting);
    EXPECT_EQ(Detail::OsTypeFromWire(Mobile::OsType::iOS), DeviceOsType::iOS);
    EXPECT_EQ(Detail::OsTypeFromWire(Mobile::OsType::Unknown), DeviceOsType::Unknown);
    // A wire number without a row throws; it is not folded into Unknown, which has a wire value of
    // its own.
    EXPECT_THROW(Detail::OsTypeFromWire(static_cast<Mobile::OsType>(600)), InvalidEnumException<Mobile::OsType>);
}

TEST_F(RoamlingTest, ServerCapabilitiesComeFirstAndTheDefaultsCompleteThem)
{
    Roamling* phone = Phone();
    const std::vector<Capability*> capabilities = phone->CapabilityListGet();
    std::vector<std::string> names;
    for (const Capability* capability : capabilities) {
        names.push_back(capability->NameGet());
    }
    // The order is part of the contract. A default that the server has already reported is not
    // added again: IPv4 is in both sources but appears once.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "IPv4", "IPv6", "Monitor.NetworkInfo", "Scenario.Stop", "Tx.Latency", "Rx.Latency.Basic",
                         "Rx.Latency.Distribution", "Rx.Latency.Distribution.OverTime", "Tx.OutOfSequence",
                         "Rx.OutOfSequence.Basic", "Scenario.LiveResultUpdates", "Vlan.Stacking"}));
    EXPECT_TRUE(phone->CapabilityIsSupported("IPv6"));
    // Being listed is not being supported: this capability is in the list above and still answers
    // false.
    EXPECT_FALSE(phone->CapabilityIsSupported("Vlan.Stacking"));
    // Names are compared with their case. CapabilityIsSupported answers false for an unknown name,
    // CapabilityGetByName throws.
    EXPECT_FALSE(phone->CapabilityIsSupported("ipv4"));
    EXPECT_THROW(phone->CapabilityGetByName("ipv4"), PrivateExceptions::UnsupportedConfig);
    sim.clearJournal();
    // The same pointers come back and the journal stays empty, so the second listing is answered
    // from what the first one built.
    EXPECT_EQ(phone->CapabilityListGet(), capabilities);
    EXPECT_TRUE(journal().names().empty());
}

TEST(RoamlingCapabilitiesTest, AnOlderServerGivesTheElevenDefaults)
{
    sim::SimConfig config = HubsteadSimConfig();
    // With the command hidden the server cannot list anything, which leaves the client's own
    // defaults as the sole source.
    config.hiddenCommands.insert(BurstmillTesting::WireName<Mobile::CapabilitiesGet>());
    HubsteadFixture fixture(config);
    const std::vector<Capability*> capabilities = fixture.Phone()->CapabilityListGet();
    ASSERT_EQ(capabilities.size(), 11U);
    EXPECT_EQ(capabilities.front()->NameGet(), "IPv4");
    EXPECT_EQ(capabilities.back()->NameGet(), "Vlan.Stacking");
    EXPECT_TRUE(fixture.Phone()->CapabilityIsSupported("IPv4"));
    // IPv6 counts as supported in the previous test because that server reports it; the defaults
    // alone do not grant it.
    EXPECT_FALSE(fixture.Phone()->CapabilityIsSupported("IPv6"));
}

TEST_F(RoamlingTest, HeartbeatsCountOnTheSimulatorsClock)
{
    Roamling* phone = Phone();
    // Intervals are in nanoseconds. With a beat each 2 s and 5 s of simulated time, beats fall at
    // 2 s and 4 s and the next, at 6 s, is not reached: the count is 2 and the last stamp is 4 s
    // after the start.
    phone->HeartbeatIntervalSet(2000000000);
    const long long since = sim.clockNs();
    sim.advanceClock(5000000000);
    EXPECT_EQ(phone->HeartbeatCountGet(), 2);
    EXPECT_EQ(phone->HeartbeatTimestampLastGet(), since + 4000000000);
    EXPECT_EQ(phone->HeartbeatIntervalGet(), 2000000000);
    phone->HeartbeatMaxFailcountSet(5);
    EXPECT_EQ(phone->HeartbeatMaxFailcountGet(), 5);
    // 7000000000 does not fit in 32 bits, so a duration narrowed on its way would come back
    // changed.
    phone->ScenarioDurationSet(7000000000);
    EXPECT_EQ(phone->ScenarioDurationGet(), 7000000000);
    EXPECT_THROW(phone->HeartbeatIntervalSet(0), PrivateExceptions::InvalidConfig);
}

TEST(RoamlingScenarioHeartbeatTest, AnOlderServerReadsZeroAndRefusesTheSetter)
{
    sim::SimConfig config = HubsteadSimConfig();
    config.profile = sim::Profile::Legacy;
    HubsteadFixture fixture(config);
    Roamling* phone = fixture.Phone();
    // Creating the phone has already sent commands. They are dropped here so that the empty
    // journal at the end speaks for the three calls below: the zero and both refusals are decided
    // on the client.
    fixture.sim.clearJournal();
    EXPECT_EQ(phone->ScenarioHeartbeatIntervalGet(), 0);
    EXPECT_THROW(phone->ScenarioHeartbeatIntervalSet(1), UnsupportedFeature);
    EXPECT_THROW(phone->StopAsync(), UnsupportedFeature);
    EXPECT_TRUE(fixture.journal().names().empty());
}

} // namespace
} // namespace API::Testing
