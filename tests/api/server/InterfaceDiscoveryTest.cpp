/*
 * Checks how InterfaceDiscovery turns a server's interface report into named physical and traffic
 * interfaces, and how a later report changes them. Most tests queue a packed list of descriptions
 * as the simulated server's next answer, call Update to fetch it, and then read names, ids and
 * states back. The answer must be queued before the Update that is meant to see it. Discovery
 * keeps its interfaces and name counters between updates, so tests with two reports depend on the
 * order in which they are sent.
 */
#include "api/server/InterfaceDiscovery.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/PhysicalInterface.h"
#include "communication/PhysicalInterfaceDescriptor.h"
#include "rpc/CompositePacking.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConnection.h"
#include "tests/support/SimConfigs.h"
#include "communication/commands/Server.h"
#include "tests/support/Journal.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using Descriptor = Korbalux::Communication::Server::PhysicalInterfaceDescriptor;
using Korbalux::RPC::RemoteId;

// Builds one entry of a report. The physical id is 1000 plus the length of the MAC text, so "A"
// and "B" both get 1001: tests with several interfaces thereby also show that equal physical ids
// do not merge them.
Descriptor Described(const std::string& type, const std::string& mac, std::vector<long long> ids,
                     const std::string& link = "Online")
{
    Descriptor descriptor;
    descriptor.setServerId(RemoteId(1LL));
    descriptor.setPhysicalInterfaceId(RemoteId(1000LL + static_cast<long long>(mac.size())));
    std::vector<RemoteId> remoteIds;
    for (long long id : ids) {
        remoteIds.emplace_back(id);
    }
    descriptor.setInterfaceIds(remoteIds);
    descriptor.setInterfaceType(type);
    descriptor.setLinkStatus(link);
    descriptor.setMACAddress(mac);
    descriptor.setVendorName("Vendor");
    descriptor.setProductName("Product");
    return descriptor;
}

// The next WireName<Wire::Server::GetInterfaces>() answers exactly these descriptions.
void NextReport(sim::SimServer& server, const std::vector<Descriptor>& descriptors)
{
    // Result code 100 marks an ordinary successful reply, so the packed list takes the normal
    // decoding path although it is injected as a fault.
    server.addFault(sim::Fault::Code(WireName<Wire::Server::GetInterfaces>(), 100, Korbalux::RPC::Pack(descriptors)));
}

std::vector<std::string> PhysicalNames(const InterfaceDiscovery& discovery)
{
    std::vector<std::string> names;
    for (PhysicalInterface* physical : discovery.PhysicalInterfacesGet()) {
        names.push_back(physical->NameGet());
    }
    return names;
}

// The simulator is configured without interfaces, so what a test finds comes from the reports it
// queues itself. Members are built in this order because the connection needs the server and the
// reference points into the connection; destruction runs the other way round.
class InterfaceDiscoveryTest : public ::testing::Test {
protected:
    sim::SimServer server{ConfigWith({})};
    SimConnection connection{server};
    InterfaceDiscovery& discovery = connection.discovery;
};

// Uses no fixture, since it needs the simulator's default configuration: one trunk with two
// traffic interfaces and two non-trunk interfaces.
TEST(InterfaceDiscoveryDefaultSet, MirrorsTheServersInterfacesWithTheirDescriptions)
{
    sim::SimServer server;
    SimConnection connection(server);
    connection.discovery.Update();

    const std::vector<PhysicalInterface*> physical = connection.discovery.PhysicalInterfacesGet();
    // Has to be an ASSERT: the checks below index elements 0 to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(physical.size(), 3u);
    EXPECT_EQ(PhysicalNames(connection.discovery), (std::vector<std::string>{"trunk-1", "nontrunk-1", "nontrunk-2"}));
    EXPECT_EQ(connection.discovery.InterfaceNamesGet(),
              (std::vector<std::string>{"trunk-1-1", "trunk-1-2", "nontrunk-1", "nontrunk-2"}));
    // Ids are positions in discovery order, counted across kinds, unlike the numbers in the names:
    // "nontrunk-1" has id 1 and "nontrunk-2" has id 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(physical[i]->IdGet(), i);
    }
    EXPECT_EQ(physical[0]->getRemoteId(), RemoteId(2LL));
    EXPECT_EQ(physical[0]->MacAddressGet(), "00:00:5E:00:53:01");
    EXPECT_EQ(physical[0]->VendorNameGet(), "Simulated Networks");
    EXPECT_EQ(physical[0]->ProductNameGet(), "Virtual Trunk");
    EXPECT_EQ(physical[0]->TypeGet(), PhysicalInterfaceType::Trunk);
    EXPECT_EQ(physical[0]->LinkStatusGet(), LinkStatus::Online);
    EXPECT_EQ(physical[1]->TypeGet(), PhysicalInterfaceType::NonTrunk);

    BurstmillInterface* second = connection.discovery.InterfaceGetByName("trunk-1-2");
    EXPECT_EQ(second->getRemoteId(), RemoteId(4LL));
    // The port id of a trunk's traffic interface equals the last number of its name and starts at
    // 1. A non-trunk interface has no such suffix and reports 0.
    EXPECT_EQ(second->PortIdGet(), 2);
    // Compares addresses: the traffic interface must refer to the very object that discovery
    // lists, not to an equal one.
    EXPECT_EQ(&second->GetPhysicalInterface(), physical[0]);
    EXPECT_EQ(connection.discovery.InterfaceGetByName("nontrunk-2")->getRemoteId(), RemoteId(8LL));
    EXPECT_EQ(connection.discovery.InterfaceGetByName("nontrunk-2")->PortIdGet(), 0);
}

// Each kind has its own counter. C is the third entry but the second trunk, so it becomes
// "trunk-2", and D starts its own row as "usb-1".
TEST_F(InterfaceDiscoveryTest, NamesCountPerKindInReportOrder)
{
    // C has no interface ids at all. That is accepted for a trunk, which then simply contributes
    // no traffic interface names.
    NextReport(server, {Described("trunk", "A", {10, 11, 12}), Described("nontrunk", "B", {20, 21}),
                        Described("trunk", "C", {}), Described("usb", "D", {40})});
    discovery.Update();

    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"trunk-1", "nontrunk-1", "trunk-2", "usb-1"}));
    // Only the first id of a non-trunk interface carries a traffic interface.
    EXPECT_EQ(discovery.InterfaceNamesGet(),
              (std::vector<std::string>{"trunk-1-1", "trunk-1-2", "trunk-1-3", "nontrunk-1", "usb-1"}));
    EXPECT_EQ(discovery.InterfaceGetByName("nontrunk-1")->getRemoteId(), RemoteId(20LL));
    EXPECT_EQ(discovery.InterfaceGetByName("trunk-1-3")->PortIdGet(), 3);
    EXPECT_EQ(discovery.InterfaceGetByName("usb-1")->PortIdGet(), 0);

    const std::vector<PhysicalInterface*> physical = discovery.PhysicalInterfacesGet();
    // Attribute getters return text, so the count of A's three ids reads "3" and the empty trunk C
    // reads "0".
    EXPECT_EQ(physical[0]->GetAttributeGetters().at("NumberOfInterfaces")(), "3");
    EXPECT_EQ(physical[2]->GetAttributeGetters().at("NumberOfInterfaces")(), "0");
    EXPECT_EQ(physical[3]->LinkTypeGet(), LinkType::USB);

    std::vector<std::string> trunks;
    for (PhysicalInterface* trunk : discovery.PhysicalInterfacesGetByType(PhysicalInterfaceType::Trunk)) {
        trunks.push_back(trunk->NameGet());
    }
    EXPECT_EQ(trunks, (std::vector<std::string>{"trunk-1", "trunk-2"}));
    // The wire type "usb" shows up as NonTrunkUSB here and as USB in the link type; it is not
    // counted among the plain NonTrunk interfaces.
    EXPECT_EQ(discovery.PhysicalInterfacesGetByType(PhysicalInterfaceType::NonTrunkUSB).size(), 1u);
}

TEST_F(InterfaceDiscoveryTest, LaterReportsRefreshKnownInterfacesAndNameOnlyNewOnes)
{
    NextReport(server, {Described("trunk", "A", {10}), Described("nontrunk", "B", {20})});
    discovery.Update();
    // Kept across the next update to show that a refresh changes the existing object instead of
    // replacing it.
    PhysicalInterface* b = discovery.PhysicalInterfacesGet()[1];

    // B comes back offline with other interface ids, A is missing, E is new.
    NextReport(server, {Described("nontrunk", "B", {29}, "Offline"), Described("trunk", "E", {50})});
    discovery.Update();

    // A keeps its place and name although the second report omits it, so the new trunk E becomes
    // "trunk-2" and not "trunk-1". B keeps its position too, even though it now comes first in the
    // report.
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"trunk-1", "nontrunk-1", "trunk-2"}));
    // The same address means that pointers handed out earlier still point at the live interface
    // after this update.
    EXPECT_EQ(discovery.PhysicalInterfacesGet()[1], b);
    EXPECT_EQ(b->LinkStatusGet(), LinkStatus::Offline);
    EXPECT_EQ(b->GetAttributeGetters().at("LinkStatus")(), "Offline");
    // The traffic interfaces stay those of the first report.
    EXPECT_EQ(discovery.InterfaceGetByName("nontrunk-1")->getRemoteId(), RemoteId(20LL));
    // Id 29 from the second report neither replaces id 20 nor is added to it.
    EXPECT_EQ(b->BurstmillInterfaceCountGet(), 1u);
    // An interface missing from a report is not marked offline; A still shows the status it was
    // last reported with.
    EXPECT_EQ(discovery.PhysicalInterfacesGet()[0]->LinkStatusGet(), LinkStatus::Online);
}

// No normalisation of letter case takes place. All three entries have a MAC text of five
// characters and therefore the physical id 1005, so only the text can tell them apart.
TEST_F(InterfaceDiscoveryTest, MacTextIsTheIdentityByteForByte)
{
    NextReport(server, {Described("nontrunk", "aa:bb", {1}), Described("nontrunk", "aa:bb", {2}, "Unplugged"),
                        Described("nontrunk", "AA:BB", {3})});
    discovery.Update();

    // The repeated MAC only updates the interface made from its first mention.
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1", "nontrunk-2"}));
    EXPECT_EQ(discovery.PhysicalInterfacesGet()[0]->LinkStatusGet(), LinkStatus::Unplugged);
    // Id 3 came with "AA:BB". It gets number 2, not 3, because the repeated "aa:bb" in between
    // used up no number.
    EXPECT_EQ(discovery.InterfaceGetByName("nontrunk-2")->getRemoteId(), RemoteId(3LL));
}

// Naming needs the exact type text, so "Trunk" is refused just like "wifi". A refused entry does
// not stop the run: N stands between the two and is still created.
TEST_F(InterfaceDiscoveryTest, UnknownKindsAreLoggedAndSkippedWithoutUsingANumber)
{
    // Set up before the update so that the lines written during discovery are captured.
    CapturedLog log;
    NextReport(server, {Described("Trunk", "T", {1}), Described("nontrunk", "N", {2}), Described("wifi", "W", {3})});
    discovery.Update();

    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1"}));
    // Each refused entry writes two error lines, in report order, which makes four for T and W. N
    // adds none.
    EXPECT_EQ(log.At(Korbalux::Logging::ERROR),
              (std::vector<std::string>{"Failed to generate name for interface of type Trunk. Interface address: T",
                                        "Please update your client to use this interface.",
                                        "Failed to generate name for interface of type wifi. Interface address: W",
                                        "Please update your client to use this interface."}));

    // The first accepted trunk gets number 1, which shows that the refused "Trunk" entry did not
    // advance the trunk counter.
    NextReport(server, {Described("trunk", "T2", {4})});
    discovery.Update();
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1", "trunk-1"}));
}

TEST_F(InterfaceDiscoveryTest, PeerTextInTheLogCannotStartANewLine)
{
    CapturedLog log;
    // The type text is quoted in the error line. With a raw line break in it, the rest would look
    // like a separate log entry.
    NextReport(server, {Described("wifi\n[ERROR] forged", "W", {3})});
    discovery.Update();

    const std::vector<std::string> errors = log.At(Korbalux::Logging::ERROR);
    // Guards the access to errors[0] below, which would be undefined on an empty list.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].find('\n'), std::string::npos);
}

TEST_F(InterfaceDiscoveryTest, FailedRequestChangesNothing)
{
    NextReport(server, {Described("nontrunk", "B", {20})});
    discovery.Update();
    // Makes the next request end in a remote exception, so Update fails before it has a report to
    // work through.
    server.addFault(sim::Fault::Throw(WireName<Wire::Server::GetInterfaces>(), {"TechnicalError"}, "busy"));

    // At this level the raw RPC exception comes through; discovery itself does not turn it into an
    // API exception.
    EXPECT_THROW(discovery.Update(), Korbalux::RPC::Exception);
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1"}));
}

// A non-trunk interface needs a first id for its traffic interface, so B's empty list raises
// out_of_range. What was built before it stays, and entries after it are not reached: A is kept, C
// is never created.
TEST_F(InterfaceDiscoveryTest, NonTrunkWithoutTrafficInterfaceStopsTheRunThere)
{
    NextReport(server, {Described("nontrunk", "A", {1}), Described("nontrunk", "B", {}), Described("trunk", "C", {3})});

    EXPECT_THROW(discovery.Update(), std::out_of_range);
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1"}));
    // The failed interface left nothing in the tree either.
    EXPECT_EQ(connection.GetChildrenByType<PhysicalInterface>().size(), 1u);

    // Its number is used up: names are never given twice.
    NextReport(server, {Described("nontrunk", "D", {4})});
    discovery.Update();
    // A had number 1 and the failed B took 2, so D gets 3. This differs from an unknown kind,
    // which is refused before a number is taken.
    EXPECT_EQ(PhysicalNames(discovery), (std::vector<std::string>{"nontrunk-1", "nontrunk-3"}));
}

TEST_F(InterfaceDiscoveryTest, LookupByNameIsExactAndUnique)
{
    NextReport(server, {Described("trunk", "A", {10, 11})});
    discovery.Update();

    EXPECT_EQ(discovery.InterfaceGetByName("trunk-1-2")->getRemoteId(), RemoteId(11LL));
    // In turn: wrong letter case, the name of a physical interface, a port number one past the
    // last, and an empty name. None of them may match.
    for (const std::string name : {"TRUNK-1-2", "trunk-1", "trunk-1-3", ""}) {
        SCOPED_TRACE(name);
        try {
            discovery.InterfaceGetByName(name);
            // Reached only if the lookup returns, so a wrongly found name fails the test instead
            // of passing unnoticed.
            ADD_FAILURE() << "found";
        } catch (const PrivateExceptions::UnknownBurstmillInterface& error) {
            // Callers outside see the private class under the public name "ConfigError"; the info
            // carries the name that was searched for.
            EXPECT_EQ(error.getPublicName(), "ConfigError");
            EXPECT_EQ(error.getInfo(), name);
        }
    }

    // A second tree with the same names below the same server.
    ChildObject<PhysicalInterface> twin =
        MakeChildObject<PhysicalInterface>(connection, connection.client, 1, Described("trunk", "Z", {90}), "trunk-1");
    // The twin was created directly below the connection, not by Update, yet its "trunk-1-1"
    // clashes with the discovered one. The lookup therefore covers the connection's tree and
    // reports a duplicate instead of picking one.
    try {
        discovery.InterfaceGetByName("trunk-1-1");
        ADD_FAILURE() << "found";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), "Detected interfaces with identical ids");
    }
}

TEST_F(InterfaceDiscoveryTest, ServerWithoutInterfacesHasNoNames)
{
    // Nothing is queued here, so the simulator answers from its own empty configuration; an empty
    // report is a valid one.
    discovery.Update();
    EXPECT_TRUE(discovery.PhysicalInterfacesGet().empty());
    EXPECT_TRUE(discovery.InterfaceNamesGet().empty());
}

// Covers the text lookup without a server. Case and trailing blanks count, so "Trunk" and "usb "
// have no kind.
TEST(InterfaceKinds, OnlyTheExactTypeTextsHaveAKind)
{
    struct Row {
        const char* text;
        // nullopt stands for a text without a kind; the conversion reports this by value and does
        // not throw.
        std::optional<detail::InterfaceTypeEnum> kind;
        const char* prefix;
    };
    const Row rows[] = {
        {"trunk", detail::InterfaceTypeEnum::Trunk, "trunk"},
        {"nontrunk", detail::InterfaceTypeEnum::NonTrunk, "nontrunk"},
        {"usb", detail::InterfaceTypeEnum::USB, "usb"},
        {"Trunk", std::nullopt, "unknown"},
        {"usb ", std::nullopt, "unknown"},
        {"", std::nullopt, "unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(detail::ConvertToInterfaceTypeEnum(row.text), row.kind);
        // Asking again gives the same answer: a lookup adds nothing.
        EXPECT_EQ(detail::ConvertToInterfaceTypeEnum(row.text), row.kind);
        // The prefix function also accepts unknown texts and returns "unknown", so a usable prefix
        // is no proof that the type has a kind.
        EXPECT_EQ(detail::interfaceTypeToString(row.text), row.prefix);
    }
}

} // namespace
} // namespace API::Testing
