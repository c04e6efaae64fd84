/*
 * Checks how an interface object creates, lists and destroys its ports, and how it reads its
 * switch id and speed, against a simulated server. A test acts through the client objects, then
 * compares what they report with the ports the simulator holds and with its journal of received
 * requests. The fixture tests share a connection that has already discovered the interfaces, while
 * the parameterised test builds a server from the profile in its row. Faults set on a command
 * supply refusals and unusual replies.
 */
#include "api/server/BurstmillInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/port/BurstmillPort.h"
#include "api/server/PhysicalInterface.h"
#include "common/Utils.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/port/PortObject.h"
#include "tests/support/SimConnection.h"
#include "tests/support/Journal.h"
#include "communication/commands/Interface.h"
#include "communication/commands/Port.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using BurstmillTesting::Journal;

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

// The ids of the ports the server holds, in creation order.
std::vector<RemoteId> ServerPorts(sim::SimServer& server)
{
    // The ids are copied out inside the callback, so the result keeps no pointer to a simulator
    // object.
    return server.withState([](sim::SimState& state) {
        std::vector<RemoteId> ids;
        for (sim::PortObject* port : state.objects().all<sim::PortObject>()) {
            ids.push_back(port->id());
        }
        return ids;
    });
}

// The first argument (an id) of every request named `command`, in order.
std::vector<RemoteId> IdsSentWith(sim::SimServer& server, const std::string& command)
{
    std::vector<RemoteId> ids;
    for (const sim::JournalEntry& entry : server.journal()) {
        if (entry.command == command) {
            RemoteId id;
            // A request without arguments makes at(0) throw, which gtest reports as a failed test.
            Korbalux::RPC::Unpack(entry.arguments.values<RecursiveAttribute>().at(0), id);
            ids.push_back(id);
        }
    }
    return ids;
}

class BurstmillInterfaceTest : public ::testing::Test {
protected:
    // Discovery finds the interfaces that Named looks up, so it has to run before the test body.
    void SetUp() override { connection.discovery.Update(); }

    // The result is dereferenced unchecked, so the name must be one that discovery found.
    BurstmillInterface& Named(const std::string& name) { return *connection.discovery.InterfaceGetByName(name); }

    // Declared before the connection, which is built from it and, as the later member, is
    // destroyed first.
    sim::SimServer server;
    SimConnection connection{server};
};

TEST_F(BurstmillInterfaceTest, PortsAreCreatedOnTheServerAndListedInCreationOrder)
{
    BurstmillInterface& interface = Named("trunk-1-2");
    BurstmillPort* first = interface.PortCreate();
    BurstmillPort* second = interface.PortCreate();

    EXPECT_EQ(interface.PortCountGet(), 2u);
    EXPECT_EQ(interface.PortGet(), (std::vector<BurstmillPort*>{first, second}));
    EXPECT_EQ(&first->GetBurstmillInterface(), &interface);
    EXPECT_EQ(ServerPorts(server), (std::vector<RemoteId>{first->getRemoteId(), second->getRemoteId()}));

    const std::vector<sim::JournalEntry> journal = server.journal();
    // The newest entry belongs to the second PortCreate only if the getters called since then sent
    // nothing; the command check below fails if one did.
    const sim::JournalEntry& create = journal.at(journal.size() - 1);
    ASSERT_EQ(create.command, WireName<Wire::Port::Create>());
    RemoteId sentInterface;
    // Argument 0 is the id of the interface the port belongs to, argument 1 the text naming the
    // user.
    Korbalux::RPC::Unpack(create.arguments.values<RecursiveAttribute>().at(0), sentInterface);
    EXPECT_EQ(sentInterface, interface.getRemoteId());
    std::string identity;
    Korbalux::RPC::Unpack(create.arguments.values<RecursiveAttribute>().at(1), identity);
    EXPECT_EQ(identity, IdentifyUser());
}

TEST_F(BurstmillInterfaceTest, DestroyingAPortRemovesOnlyThatPort)
{
    BurstmillInterface& interface = Named("nontrunk-1");
    BurstmillPort* first = interface.PortCreate();
    BurstmillPort* second = interface.PortCreate();
    // The id and the proxy are taken now because the raw pointer is of no use once the port is
    // destroyed; the proxy turns null at that point.
    const RemoteId firstId = first->getRemoteId();
    proxy::Proxy<BurstmillPort> firstHandle(first);

    BurstmillPort* elsewhere = Named("nontrunk-2").PortCreate();
    // A port of another interface and a null pointer are both ignored: the count stays at 2, and
    // the journal check below shows that neither call sent a destroy request.
    interface.PortDestroy(elsewhere);
    interface.PortDestroy(nullptr);
    EXPECT_EQ(interface.PortCountGet(), 2u);

    interface.PortDestroy(first);
    // The destroy is sent without waiting for a reply, so the journal is read only after this
    // synchronisation.
    connection.Sync();

    EXPECT_TRUE(firstHandle.IsNull());
    EXPECT_EQ(interface.PortGet(), (std::vector<BurstmillPort*>{second}));
    EXPECT_EQ(interface.GetChildrenByType<BurstmillPort>(), (std::vector<BurstmillPort*>{second}));
    EXPECT_EQ(IdsSentWith(server, WireName<Wire::Port::Destroy>()), (std::vector<RemoteId>{firstId}));
    EXPECT_EQ(Named("nontrunk-2").PortCountGet(), 1u);
}

TEST_F(BurstmillInterfaceTest, RefusedCreationLeavesNothingBehind)
{
    BurstmillInterface& interface = Named("trunk-1-1");
    server.addFault(sim::Fault::Throw(WireName<Wire::Port::Create>(), {"DomainError", "ConfigError"}, "no room"));

    EXPECT_THROW(interface.PortCreate(), Korbalux::RPC::Exception);
    // The refusal must leave no trace in three places: the port list, the child objects of the
    // interface and the server itself.
    EXPECT_EQ(interface.PortCountGet(), 0u);
    EXPECT_TRUE(interface.GetMetaDataChildren().empty());
    EXPECT_TRUE(ServerPorts(server).empty());
}

TEST_F(BurstmillInterfaceTest, FinalizeDestroysPortsInCreationOrderInterfaceByInterface)
{
    // Created out of interface order, so that creation order and tree order differ.
    BurstmillPort* b1 = Named("trunk-1-2").PortCreate();
    BurstmillPort* a1 = Named("trunk-1-1").PortCreate();
    BurstmillPort* b2 = Named("trunk-1-2").PortCreate();
    BurstmillPort* a2 = Named("trunk-1-1").PortCreate();
    // Grouped by interface, trunk-1-1 before trunk-1-2, and by creation within each: a1, a2, b1,
    // b2, although the ports were created as b1, a1, b2, a2. The ids are saved here because Clear
    // destroys the ports.
    const std::vector<RemoteId> expected{a1->getRemoteId(), a2->getRemoteId(), b1->getRemoteId(), b2->getRemoteId()};

    connection.discovery.Clear();
    connection.Sync();

    EXPECT_EQ(IdsSentWith(server, WireName<Wire::Port::Destroy>()), expected);
    EXPECT_TRUE(ServerPorts(server).empty());
}

// One case: the server profile and the interface to ask, then the values expected from the two
// getters.
struct PropertyRow {
    const char* name;
    sim::Profile profile;
    const char* interface;
    long long switchId;
    long long speedBps;
    // True when both getters must send a request, false when the values must come from the
    // client's defaults with nothing sent.
    bool asked;
};

class InterfacePropertiesTest : public ::testing::TestWithParam<PropertyRow> {};

TEST_P(InterfacePropertiesTest, SwitchIdAndSpeedComeFromTheServerOrTheDefaults)
{
    const PropertyRow& row = GetParam();
    sim::SimConfig config;
    config.profile = row.profile;
    sim::SimServer server(config);
    SimConnection connection(server);
    connection.discovery.Update();
    const BurstmillInterface& interface = *connection.discovery.InterfaceGetByName(row.interface);
    // Drops the requests made by discovery, so the names compared below are those of the two
    // getters alone.
    server.clearJournal();

    EXPECT_EQ(interface.SwitchIdGet(), row.switchId);
    EXPECT_EQ(interface.SpeedGet(), row.speedBps);
    const std::vector<std::string> expected =
        row.asked
            ? std::vector<std::string>{WireName<Wire::Interface::GetSwitchId>(), WireName<Wire::Interface::GetSpeed>()}
            : std::vector<std::string>{};
    EXPECT_EQ(Journal(server.journal()).names(), expected);
}

// The legacy row reads the same interface as the modern non-trunk row but expects 1 and 1000000000
// instead of 0 and 10000000000, so defaults cannot be mistaken for that interface's own values.
INSTANTIATE_TEST_SUITE_P(
    Profiles, InterfacePropertiesTest,
    ::testing::Values(PropertyRow{"ModernTrunk", sim::Profile::Modern, "trunk-1-1", 1, 1000000000LL, true},
                      PropertyRow{"ModernNonTrunk", sim::Profile::Modern, "nontrunk-1", 0, 10000000000LL, true},
                      PropertyRow{"LegacyDefaults", sim::Profile::Legacy, "nontrunk-1", 1, 1000000000LL, false}),
    [](const ::testing::TestParamInfo<PropertyRow>& info) { return std::string(info.param.name); });

TEST_F(BurstmillInterfaceTest, SwitchIdIsReadAsThirtyTwoBitsAndSpeedInFull)
{
    const BurstmillInterface& interface = Named("trunk-1-1");
    // 4294967295 has all 32 low bits set, which reads as -1 in a signed 32-bit integer.
    server.addFault(sim::Fault::Code(WireName<Wire::Interface::GetSwitchId>(), 100,
                                     RecursiveAttribute(std::vector<long long>{4294967295LL})));
    // This speed does not fit in 32 bits: cut to that width it would come back as 1410065408.
    server.addFault(sim::Fault::Code(WireName<Wire::Interface::GetSpeed>(), 100,
                                     RecursiveAttribute(std::vector<long long>{10000000000LL})));

    EXPECT_EQ(interface.SwitchIdGet(), -1);
    EXPECT_EQ(interface.SpeedGet(), 10000000000LL);
}

TEST_F(BurstmillInterfaceTest, PropertyErrorsReachTheCaller)
{
    const BurstmillInterface& interface = Named("trunk-1-1");
    // Two ways to fail: an error thrown by the server arrives as the general RPC exception, while
    // a reply with result code 102 becomes BadResultCode.
    server.addFault(sim::Fault::Throw(WireName<Wire::Interface::GetSpeed>(), {"TechnicalError"}, "no link"));
    server.addFault(sim::Fault::Code(WireName<Wire::Interface::GetSwitchId>(), 102));

    EXPECT_THROW(interface.SpeedGet(), Korbalux::RPC::Exception);
    EXPECT_THROW(interface.SwitchIdGet(), Korbalux::RPC::Client::BadResultCode);
}

} // namespace
} // namespace API::Testing
