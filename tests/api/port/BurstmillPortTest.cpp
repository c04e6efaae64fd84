/*
 * Tests a port of the client API against a simulated server: the properties of its interface, its
 * MDL, start and stop, server errors, the layer stack and teardown. Each test builds a SimFixture,
 * acts on the port and then checks up to three places: the value handed back, the simulator's
 * object under the port's remote id, and the journal of commands that reached the server. Tests
 * that compare a whole list of commands clear the journal after their setup, so that the setup's
 * own requests are not counted.
 */
#include "api/port/BurstmillPort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "api/port/VLANTag.h"
#include "api/server/BurstmillInterface.h"
#include "common/Logger.h"
#include "sim/port/PortObject.h"
#include "communication/commands/Port.h"
#include "tests/support/SimFixture.h"
#include "tests/support/CapturedLog.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/VLAN.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RemoteId;

// Expected properties of one interface. The rows used below differ in both speed and switch id, so
// a getter that returned a constant would fail for one of them.
struct InterfaceRow {
    const char* interface;
    long long speedBps;
    long long switchId;
};

class PortOnInterfaceTest : public ::testing::TestWithParam<InterfaceRow> {};

TEST_P(PortOnInterfaceTest, APortLivesOnItsInterfaceAndReadsItsProperties)
{
    const InterfaceRow& row = GetParam();
    SimFixture setup;
    BurstmillPort* port = setup.Port(row.interface);

    BurstmillInterface* interface = setup.server->InterfaceGetByName(row.interface);
    // Compares addresses, not contents: the port has to refer to the same interface object that a
    // lookup by name hands out.
    EXPECT_EQ(&port->GetBurstmillInterface(), interface);
    EXPECT_EQ(port->ServerGet(), setup.server);
    EXPECT_EQ(port->InterfaceNameGet(), row.interface);
    EXPECT_EQ(port->InterfaceSpeedGet(), row.speedBps);
    EXPECT_EQ(port->InterfaceSwitchIdGet(), row.switchId);
    // Looks at the simulator's own port object, so the link between port and interface is checked
    // on the server's side too and not only through the client's getters.
    const RemoteId onServer = setup.sim.withState(
        [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(port->getRemoteId()).interface; });
    EXPECT_EQ(onServer, interface->getRemoteId());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PortOnInterfaceTest,
                         ::testing::Values(InterfaceRow{"trunk-1-2", 1000000000LL, 1},
                                           InterfaceRow{"nontrunk-1", 10000000000LL, 0}),
                         [](const ::testing::TestParamInfo<InterfaceRow>& info) {
                             std::string name = info.param.interface;
                             // GoogleTest allows no hyphen in a parameter name, so "trunk-1-2"
                             // becomes "trunk12". Names have to stay unique after this: a further
                             // row "trunk-12" would collide.
                             std::erase(name, '-');
                             return name;
                         });

// The getters give 1514 before any change, and the value may be raised up to the interface's
// maximum. 9014 is accepted on the interface whose maximum is exactly 9014, while 9999 is refused
// where the maximum is 2000.
TEST(BurstmillPortTest, MdlIsTheServersWithinTheInterfaceMaximum)
{
    sim::SimConfig config;
    config.interfaces[1].maxMdl = 2000; // nontrunk-1
    SimFixture setup({config});
    BurstmillPort* jumbo = setup.Port("trunk-1-1");
    BurstmillPort* small = setup.Port("nontrunk-1");

    EXPECT_EQ(jumbo->MDLGet(), 1514u);
    EXPECT_EQ(jumbo->MDLMaximumGet(), 9014u);
    EXPECT_EQ(small->MDLMaximumGet(), 2000u);

    jumbo->MDLSet(9014);
    EXPECT_EQ(jumbo->MDLGet(), 9014u);

    // The client does not check: the value reaches the server, which refuses it.
    EXPECT_THROW(small->MDLSet(9999), ConfigError);
    // Element 0 of the journalled arguments is the port's id and element 1 the value, so the
    // refused 9999 shows up here.
    EXPECT_EQ(std::get<1>(setup.journal().last<Korbalux::Communication::Port::SetMDL>()), 9999);
    EXPECT_THROW(small->MDLSet(59), ConfigError);
    // Neither refusal, above the maximum or below the minimum, changed the value in force.
    EXPECT_EQ(small->MDLGet(), 1514u);
}

TEST(BurstmillPortTest, StartStopAndCounterResetEachSendTheirCommand)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port();
    // Reads the flag from the simulator's state instead of asking through the client, so these
    // checks add nothing to the journal that is compared at the end.
    auto running = [&] {
        return setup.sim.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(port->getRemoteId()).running; });
    };
    setup.sim.clearJournal();

    port->Start();
    EXPECT_TRUE(running());
    port->Stop();
    EXPECT_FALSE(running());
    port->ResultClear();

    EXPECT_EQ(setup.journal().names(),
              (std::vector<std::string>{WireName<Wire::Port::Start>(), WireName<Wire::Port::Stop>(),
                                        WireName<Wire::Port::ResetCounters>()}));
}

TEST(BurstmillPortTest, ADescriptionAsksForTheMdlEachTime)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port("nontrunk-2");
    // Moves the MDL away from its initial 1514, so that finding 1600 in the text proves a current
    // value was printed.
    port->MDLSet(1600);
    setup.sim.clearJournal();

    const std::string first = port->DescriptionGet();
    port->DescriptionGet();

    EXPECT_NE(first.find("nontrunk-2"), std::string::npos) << first;
    EXPECT_NE(first.find("1600"), std::string::npos) << first;
    EXPECT_NE(first.find("9014"), std::string::npos) << first;
    // Two descriptions give two pairs of requests. A client that cached either number would send
    // fewer than four.
    EXPECT_EQ(setup.journal().names(),
              (std::vector<std::string>{WireName<Wire::Port::GetMDL>(), WireName<Wire::Port::GetMaximumMDL>(),
                                        WireName<Wire::Port::GetMDL>(), WireName<Wire::Port::GetMaximumMDL>()}));
}

TEST(BurstmillPortTest, ServerErrorsOfPortCommandsReachTheCaller)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port();
    // The names run from the general error to the most specific one, and the client raises the
    // exception that matches the last of them.
    setup.sim.addFault(
        sim::Fault::Throw(WireName<Wire::Port::Start>(), {"DomainError", "ConfigError", "NotAllowed"}, "busy"));

    EXPECT_THROW(port->Start(), PrivateExceptions::NotAllowed);
}

// ---- Layer stack --------------------------------------------------------------

class LayerStackTest : public ::testing::Test {
protected:
    // Has to stay declared before the port: members are initialised in the order of declaration,
    // and the port is made from this fixture.
    SimFixture setup;
    // A non-trunk interface stacks three VLAN tags.
    BurstmillPort* port = setup.Port("nontrunk-1");
};

// What a missing layer does depends on the call. Adding anything above layer 2 reports
// Layer2NotSet, the layer 3 getters report Layer3NotSet, and the list of VLAN tags is simply
// empty.
TEST_F(LayerStackTest, ABarePortRefusesEverythingButALayer2AndSendsNothing)
{
    setup.sim.clearJournal();

    EXPECT_THROW(port->Layer25VlanAdd(), PrivateExceptions::Layer2NotSet);
    EXPECT_THROW(port->Layer3IPv4Set(), PrivateExceptions::Layer2NotSet);
    EXPECT_THROW(port->Layer3IPv4Set(), PrivateExceptions::Layer2NotSet);
    EXPECT_THROW(port->Layer3IPv6Set(), PrivateExceptions::Layer2NotSet);
    EXPECT_THROW(port->Layer2EthIIGet(), PrivateExceptions::Layer2NotSet);
    EXPECT_THROW(port->Layer3IPv4Get(), PrivateExceptions::Layer3NotSet);
    EXPECT_THROW(port->Layer3IPv6Get(), PrivateExceptions::Layer3NotSet);
    EXPECT_TRUE(port->Layer25VlanGet().empty());

    // An empty journal shows that the port decides all of this from its own state, before a
    // request is built.
    EXPECT_TRUE(setup.journal().names().empty());
}

TEST_F(LayerStackTest, OneLayer2StaysAndASecondIsRefused)
{
    EthernetConfiguration* ethernet = port->Layer2EthIISet();

    EXPECT_THROW(port->Layer2EthIISet(), PrivateExceptions::Layer2AlreadySet);
    EXPECT_EQ(port->Layer2EthIIGet(), ethernet);
    EXPECT_EQ(ethernet->PortGet(), port);
}

TEST_F(LayerStackTest, OneLayer3OfEitherFamily)
{
    port->Layer2EthIISet();
    IPv6Configuration* ipv6 = port->Layer3IPv6Set();

    EXPECT_THROW(port->Layer3IPv4Set(), PrivateExceptions::Layer3AlreadySet);
    EXPECT_THROW(port->Layer3IPv6Set(), PrivateExceptions::Layer3AlreadySet);
    EXPECT_EQ(port->Layer3IPv6Get(), ipv6);
    // With the other family set, the getter returns null. It throws Layer3NotSet only while there
    // is no layer 3 at all, so callers have to deal with both outcomes.
    EXPECT_EQ(port->Layer3IPv4Get(), nullptr);

    BurstmillPort* other = setup.Port();
    other->Layer2EthIISet();
    IPv4Configuration* ipv4 = other->Layer3IPv4Set();
    EXPECT_EQ(other->Layer3IPv4Get(), ipv4);
    EXPECT_EQ(other->Layer3IPv6Get(), nullptr);
}

TEST_F(LayerStackTest, VlanTagsStackInOrderAndRemovalKeepsTheOthers)
{
    port->Layer2EthIISet();
    port->Layer3IPv4Set(); // the port imposes no order between layer 2.5 and layer 3
    VLANTag* first = port->Layer25VlanAdd();
    VLANTag* second = port->Layer25VlanAdd();
    VLANTag* third = port->Layer25VlanAdd();
    // A copy of the list, taken before the removals. It keeps its three entries afterwards, so
    // from then on it may name a tag that the port no longer has; the test looks only at its size.
    const std::vector<VLANTag*> handedOut = port->Layer25VlanGet();
    EXPECT_EQ(handedOut, (std::vector<VLANTag*>{first, second, third}));

    BurstmillPort* other = setup.Port();
    other->Layer2EthIISet();
    VLANTag* foreign = other->Layer25VlanAdd();
    // Removing a tag that belongs to another port is silently ignored: nothing is thrown, and both
    // ports keep their tags.
    port->Layer25VlanRemove(*foreign);
    port->Layer25VlanRemove(*second);

    EXPECT_EQ(port->Layer25VlanGet(), (std::vector<VLANTag*>{first, third}));
    EXPECT_EQ(other->Layer25VlanGet(), std::vector<VLANTag*>{foreign});
    EXPECT_EQ(handedOut.size(), 3u);
}

TEST_F(LayerStackTest, ARefusedLayerObjectLeavesTheStackUnchanged)
{
    port->Layer2EthIISet();
    // A Throw fault is used up by one matching command. That is why the second Layer3IPv4Set at
    // the end succeeds without the fault being cleared.
    setup.sim.addFault(
        sim::Fault::Throw(WireName<Wire::IPv4::AddIPv4Protocol>(), {"DomainError", "ConfigError"}, "no room"));
    setup.sim.addFault(sim::Fault::Throw(WireName<Wire::VLAN::AddVLANTag>(),
                                         {"DomainError", "ConfigError", "MaxVLANCountExceeded"}, ""));

    EXPECT_THROW(port->Layer3IPv4Set(), ConfigError);
    EXPECT_THROW(port->Layer3IPv4Get(), PrivateExceptions::Layer3NotSet);
    EXPECT_THROW(port->Layer25VlanAdd(), PrivateExceptions::MaxVLANCountExceeded);
    EXPECT_TRUE(port->Layer25VlanGet().empty());

    EXPECT_NE(port->Layer3IPv4Set(), nullptr) << "the next attempt starts afresh";
}

// ---- Teardown -----------------------------------------------------------------

// The kinds of child finalised, in order, each run of one kind counted once.
std::vector<std::string> FinalizedKinds(const CapturedLog& log)
{
    // The closing bracket is part of each pattern, so a name matches only where it ends a template
    // argument, as in "VLANTag>".
    const std::vector<std::string> kinds{"Capability>", "Layer3Configuration>", "VLANTag>", "Layer2Configuration>"};
    std::vector<std::string> seen;
    for (const std::string& text : log.At(Korbalux::Logging::TRACE)) {
        for (const std::string& kind : kinds) {
            // rfind with position 0 tests for a prefix. Comparing with the last kind seen folds
            // runs: two VLAN tags in a row give one entry, but a tag, a capability and another tag
            // would give three, so mixed orders still show.
            if (text.rfind("Finalizing ", 0) == 0 && text.find(kind) != std::string::npos &&
                (seen.empty() || seen.back() != kind)) {
                seen.push_back(kind);
            }
        }
    }
    return seen;
}

TEST(BurstmillPortTeardownTest, ChildrenGoTopDownBeforeThePortsDestroy)
{
    SimFixture setup;
    BurstmillPort* port = setup.Port();
    port->Layer2EthIISet();
    // Two tags make a run of one kind, which has to appear as a single entry in the expected
    // order.
    port->Layer25VlanAdd();
    port->Layer25VlanAdd();
    port->Layer3IPv4Set();
    port->CapabilityListGet();
    // Read now, because the port object must not be used once PortDestroy has been called on it.
    const RemoteId id = port->getRemoteId();
    setup.sim.clearJournal();

    Korbalux::Logging::Logger& logger = Korbalux::Logging::Logger::Instance();
    // The logger is shared by the whole process. The finalising messages come at TRACE level, so
    // the threshold is lowered for the teardown and put back straight after it, or later tests
    // would run with the changed level.
    const Korbalux::Logging::LogLevel threshold = logger.getTreshold();
    logger.setTreshold(Korbalux::Logging::TRACE);
    {
        CapturedLog log;
        setup.server->PortDestroy(*port);
        logger.setTreshold(threshold);
        EXPECT_EQ(FinalizedKinds(log), (std::vector<std::string>{"Capability>", "Layer3Configuration>", "VLANTag>",
                                                                 "Layer2Configuration>"}));
    }
    setup.Sync();

    const std::vector<std::string> commands = setup.journal().names();
    ASSERT_FALSE(commands.empty());
    // Destroy has to be the last command: no request on behalf of a child may follow the end of
    // its port.
    EXPECT_EQ(commands.back(), WireName<Wire::Port::Destroy>());
    EXPECT_EQ(std::get<0>(setup.journal().last<Korbalux::Communication::Port::Destroy>()), id);
}

TEST(BurstmillPortTeardownTest, APortDeletedWithoutFinalizeLeavesTheServersPort)
{
    SimFixture setup;
    BurstmillInterface* interface = setup.server->InterfaceGetByName("nontrunk-1");
    // Built directly and not through the interface, so the test has to call Initialize itself and
    // owns the object until the delete below.
    auto* port = new BurstmillPort(*interface);
    port->Initialize();
    port->Layer2EthIISet();
    // The handle follows the object's lifetime: after the delete it reports null instead of
    // dangling.
    proxy::Proxy<BurstmillPort> handle(port);

    delete port;
    setup.Sync();

    EXPECT_TRUE(handle.IsNull());
    for (const std::string& command : setup.journal().names()) {
        EXPECT_NE(command, WireName<Wire::Port::Destroy>());
    }
}

} // namespace
} // namespace API::Testing
