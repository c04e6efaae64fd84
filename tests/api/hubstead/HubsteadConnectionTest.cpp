// The Hubstead connection: connecting and refusing, the Roamling list, the
// root's Hubstead list, the translation of server errors and the users.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/hubstead/NetworkInfo.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/UserMobile.h"
#include "common/Utils.h"
#include "sim/hubstead/HubsteadObjects.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;

// Exercises the life of a Hubstead connection against the simulator: opening and refusing it,
// making and destroying Roamlings, turning server errors into API exceptions, and closing. The
// fixture starts with one open connection, and many tests check that a failed step leaves the
// lists as they were. The journal shows which commands were sent, and the simulator's own objects
// show which device handles are still alive. Injected faults make a chosen command throw, close
// the connection or answer with a prepared value.
class HubsteadConnectionTest : public HubsteadTest {};

TEST_F(HubsteadConnectionTest, RefusesEveryPortOutsideTheRangeAndAnEmptyHostBeforeConnecting)
{
    sim.clearJournal();
    // The values lie just outside 1 to 65535, and one lies further up: 65536 + 9101 is 74637,
    // which cut to 16 bits would become 9101, a usable port. The check must therefore come before
    // any narrowing.
    for (int port : {0, -1, 65536, 65536 + 9101}) {
        EXPECT_THROW(root.Get()->HubsteadAdd(sim.host(), port), ConfigError) << port;
    }
    // The resolver would take "" for this host, where the simulator listens.
    try {
        root.Get()->HubsteadAdd("", *sim.hubsteadPort());
        ADD_FAILURE() << "an empty host name was taken";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "Hubstead host name \"\" is empty");
    }
    // The one entry is the fixture's own connection; the refused attempts added none.
    EXPECT_EQ(root.Get()->HubsteadGet().size(), 1U);
    EXPECT_TRUE(journal().names().empty());
}

// Two different failures give the same exception. On the closed port no connection comes about; on
// the traffic server's port something does answer, but not as a Hubstead, and the message says so.
TEST_F(HubsteadConnectionTest, UnreachableAndTrafficServerPortsAreHubsteadUnreachable)
{
    EXPECT_THROW(root.Get()->HubsteadAdd("127.0.0.1", BurstmillTesting::ClosedPort()), HubsteadUnreachable);
    try {
        root.Get()->HubsteadAdd(sim.host(), sim.port());
        ADD_FAILURE() << "a traffic server was taken for a Hubstead";
    } catch (const HubsteadUnreachable& error) {
        EXPECT_NE(error.getInfo().find("is not a Hubstead"), std::string::npos) << error.getInfo();
    }
    EXPECT_EQ(root.Get()->HubsteadGet(), (std::vector<Hubstead*>{hubstead}));
}

// The list is ordered by identifier, so the laptop comes before the phone. A second call returns
// the same pointers and does not ask for the identifiers again.
TEST_F(HubsteadConnectionTest, DeviceListIsStableSortedAndCreatesEachRoamlingOnce)
{
    const std::vector<Roamling*> first = hubstead->DeviceListGet();
    ASSERT_EQ(first.size(), 2U);
    EXPECT_EQ(first[0]->DeviceIdentifierGet(), "sim-laptop-1");
    EXPECT_EQ(first[1]->DeviceIdentifierGet(), "sim-phone-1");
    sim.clearJournal();
    EXPECT_EQ(hubstead->DeviceListGet(), first);
    EXPECT_EQ(journal().count<Mobile::DeviceIdGet>(), 0U);
    EXPECT_EQ(hubstead->DeviceGet("sim-phone-1"), first[1]);
    // DeviceGet finds the Roamling that the list already made, so no create command is sent for
    // it.
    EXPECT_EQ(journal().count<Mobile::Create>(), 0U);
}

// Taking a device by its identifier is the other way to make a Roamling: one create command
// carries the identifier and this client's identity, and the identifier need not be asked back. A
// later list adds the laptop and keeps the phone's object.
TEST_F(HubsteadConnectionTest, DeviceGetCreatesOnTheServerWithThisClientsIdentity)
{
    Roamling* phone = Phone();
    const auto [identifier, identity] = journal().last<Mobile::Create>();
    EXPECT_EQ(identifier, "sim-phone-1");
    EXPECT_EQ(identity, IdentifyUser());
    EXPECT_EQ(journal().count<Mobile::DeviceIdGet>(), 0U);
    EXPECT_EQ(hubstead->DeviceListGet().size(), 2U);
    EXPECT_EQ(hubstead->DeviceGet("sim-phone-1"), phone);
}

// The exception is caught by its private class, but its public name is ConfigError, which is what
// users of the API see. The failed lookup leaves nothing behind: the list still has two devices.
TEST_F(HubsteadConnectionTest, AnUnknownDeviceIsAConfigErrorNamingTheHost)
{
    try {
        hubstead->DeviceGet("no-such-device");
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::UnknownMobileDevice& error) {
        EXPECT_EQ(error.GetServer(), sim.host());
        EXPECT_EQ(error.getPublicName(), "ConfigError");
        EXPECT_EQ(error.getMessage(), "No mobile device known by the identifier no-such-device");
    }
    EXPECT_EQ(hubstead->DeviceListGet().size(), 2U);
}

TEST_F(HubsteadConnectionTest, DeviceDestroyRemovesTheRoamlingOnTheServerToo)
{
    Roamling* phone = Phone();
    // Read before the Roamling is destroyed, since the reference is of no use afterwards.
    const Korbalux::RPC::RemoteId id = phone->getRemoteId();
    hubstead->DeviceDestroy(*phone);
    const auto destroyed = journal().calls<Mobile::Destroy>();
    ASSERT_EQ(destroyed.size(), 1U);
    EXPECT_EQ(std::get<0>(destroyed[0]), id);
    // Asking for the same device again makes a new handle on the server, so the id differs from
    // the destroyed one.
    EXPECT_NE(hubstead->DeviceGet("sim-phone-1")->getRemoteId(), id);
}

TEST_F(HubsteadConnectionTest, ARemoteErrorWithoutClassNamesIsATechnicalErrorNamingTheCommand)
{
    Roamling* phone = Phone();
    // The fault carries an empty list of class names, so there is no name to pick an exception by.
    // The general TechnicalError is the fallback, and the command's name in its text is what still
    // tells where it happened.
    sim.addFault(sim::Fault::Throw(WireName<Mobile::LockGet>(), {}, "nameless"));
    try {
        phone->LockGet();
        ADD_FAILURE() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_NE(error.getInfo().find(WireName<Mobile::LockGet>()), std::string::npos) << error.getInfo();
    }
}

TEST_F(HubsteadConnectionTest, ALostConnectionIsHubsteadUnreachable)
{
    Roamling* phone = Phone();
    sim.addFault(sim::Fault::Close(WireName<Mobile::LockGet>()));
    EXPECT_THROW(phone->LockGet(), HubsteadUnreachable);
    // The connection is not reopened by itself: a different command sent after the loss fails in
    // the same way.
    EXPECT_THROW(hubstead->TimestampGet(), HubsteadUnreachable);
}

TEST_F(HubsteadConnectionTest, RemoveFinalisesTheRoamlingsBeforeClosing)
{
    Phone();
    // Makes the laptop's Roamling beside the phone's, which is why two destroy commands are
    // expected below.
    hubstead->DeviceListGet();
    sim.clearJournal();
    root.Get()->HubsteadRemove(*hubstead);
    EXPECT_TRUE(root.Get()->HubsteadGet().empty());
    // The member still pointed at the removed Hubstead, so it is given a new connection before the
    // test goes on.
    hubstead = Add();
    EXPECT_EQ(journal().count<Mobile::Destroy>(), 2U);
}

// The values come from the server itself here. The next test shows the other path, where the
// service id ends in the host's address because the older server gives none of its own.
TEST_F(HubsteadConnectionTest, ServiceInformationOfAServerWithTheNewerCommands)
{
    HubsteadServiceInfo* info = hubstead->ServiceInfoGet();
    EXPECT_EQ(info->TypeGet(), "Hubstead");
    EXPECT_EQ(info->SeriesGet(), "3000");
    EXPECT_EQ(info->ServiceIDGet(), "Hubstead:SIM-HUB-0001");
    EXPECT_EQ(info->ConnectionPortNumberGet(), *sim.hubsteadPort());
    EXPECT_EQ(info->ConnectionIPAddressGet(), "127.0.0.1");
    EXPECT_EQ(info->ManagementIPAddressGet(), std::vector<std::string>{"127.0.0.1"});
}

TEST(HubsteadServiceInfoTest, AnOlderServerTypeTextIsSplitAndTheFallbacksApply)
{
    sim::SimConfig config = HubsteadSimConfig();
    config.profile = sim::Profile::Legacy;
    HubsteadFixture fixture(config);
    HubsteadServiceInfo* info = fixture.hubstead->ServiceInfoGet();
    EXPECT_EQ(info->TypeGet(), "Hubstead");
    EXPECT_EQ(info->SeriesGet(), "1000");
    EXPECT_EQ(info->ServiceIDGet(), "Hubstead:127.0.0.1");
}

// The user list goes by connection, not by name: two connections from the same client give two
// entries, told apart by their UUIDs.
TEST_F(HubsteadConnectionTest, UsersAreListedByConnectionAndReplacedOnEveryCall)
{
    Phone();
    const std::vector<UserMobile*> users = hubstead->UsersGet();
    ASSERT_EQ(users.size(), 1U);
    EXPECT_EQ(users[0]->NameGet(), IdentifyUser());
    EXPECT_FALSE(users[0]->UUIDGet().empty());
    hubstead->DeviceListGet();
    Hubstead* second = Add();
    second->DeviceListGet();
    const std::vector<UserMobile*> again = hubstead->UsersGet();
    ASSERT_EQ(again.size(), 2U);
    EXPECT_NE(again[0]->UUIDGet(), again[1]->UUIDGet());
}

} // namespace
} // namespace API::Testing

namespace API::Testing {
namespace {

// The server made a handle for every device it lists; a Roamling that fails to
// be made (its device identifier refused, at device N for every N) stops the
// call. The Roamlings made before it stay with their handles; the handles of
// the devices not taken are ended.
TEST_F(HubsteadConnectionTest, ADeviceListThatFailsPartWayKeepsTheRoamlingsItMadeAndEndsTheOtherHandles)
{
    // Counts the device objects the simulator holds, which are the handles made and not yet ended.
    const auto handles = [this] {
        journal();
        return sim.withState([](sim::SimState& state) { return state.objects().all<sim::DeviceObject>().size(); });
    };
    std::size_t failAt = 0;
    // Round 0 fails at the first device and keeps nothing; round 1 fails at the second and keeps
    // one Roamling. In round 2 both devices pass before the fault is due, so the list succeeds and
    // the loop ends.
    for (;; ++failAt) {
        SCOPED_TRACE(failAt);
        sim.addFault(sim::Fault::Throw(WireName<Mobile::DeviceIdGet>(), {"TechnicalError"}, "refused")
                         .after(static_cast<int>(failAt)));
        // Stays empty when the call throws; that is how the loop tells a failed round from the one
        // that succeeds.
        std::vector<Roamling*> listed;
        try {
            listed = hubstead->DeviceListGet();
        } catch (const TechnicalError& error) {
            EXPECT_NE(error.getInfo().find("refused"), std::string::npos) << error.getInfo();
        }
        // Without this the fault could also strike the second list below, which has to succeed.
        sim.clearFaults();
        const std::vector<Roamling*> kept = hubstead->GetChildrenByType<Roamling>();
        if (!listed.empty()) {
            EXPECT_EQ(listed.size(), 2U);
            break;
        }
        EXPECT_EQ(kept.size(), failAt);
        EXPECT_EQ(handles(), failAt);
        // The next list takes the kept Roamlings as they are.
        const std::vector<Roamling*> all = hubstead->DeviceListGet();
        EXPECT_EQ(all.size(), 2U);
        for (Roamling* roamling : kept) {
            EXPECT_NE(std::find(all.begin(), all.end(), roamling), all.end());
        }
        // A Roamling already made is not asked for its identifier again. Destroying both lets the
        // next round meet the identifier command once per device, so that failAt counts devices.
        for (Roamling* roamling : all) {
            hubstead->DeviceDestroy(*roamling);
        }
        EXPECT_EQ(handles(), 0U);
    }
    // Two devices make two failing rounds. Any other number would mean that a round ended the loop
    // early or that the fault struck elsewhere.
    EXPECT_EQ(failAt, 2U);
}

// A reply listing more than it may is refused on its bytes, before anything
// of it is decoded: the device list makes no Roamling and ends no handle, a
// report or a history (alone or in a batch) changes nothing.
TEST_F(HubsteadConnectionTest, AReplyListingMoreThanItMayIsRefusedBeforeAnythingOfItIsTakenOrSent)
{
    using Korbalux::RPC::RecursiveAttribute;
    // Both objects are made before the faults are set, so that each row below sends its own
    // command alone.
    NetworkInfo* network = Phone()->DeviceInfoGet()->NetworkInfoGet();
    NetworkInfoMonitorResultHistory* history = Phone()->DeviceInfoGet()->NetworkInfoMonitorAdd()->ResultHistoryGet();
    // Every record of a list is one shared node: a long list costs the test little.
    const auto times = [](const RecursiveAttribute& record, std::size_t count) {
        return RecursiveAttribute(std::vector<RecursiveAttribute>(count, record));
    };
    // Packs a report without interfaces, takes its members apart and puts a list of the wanted
    // length in place of the third one, the interfaces.
    const auto report = [&](std::size_t interfaces) {
        Mobile::InterfaceExt record;
        record.stringValues = {{Mobile::InterfaceExt::StringTypes::Ssid, ""},
                               {Mobile::InterfaceExt::StringTypes::Bssid, ""}};
        std::vector<RecursiveAttribute> members = Pack(Mobile::NetworkInfoExt{}).values<RecursiveAttribute>();
        members.at(2) = times(Pack(record), interfaces);
        return RecursiveAttribute(members);
    };
    // Intervals of as many interfaces as one report may list, one record more
    // than a history may hold over all of them.
    const std::size_t intervals = Mobile::kMaxSampledInterfaceRecords / Mobile::kMaxReportedInterfaces;
    const RecursiveAttribute interval = RecursiveAttribute(std::vector<RecursiveAttribute>{
        Korbalux::RPC::Pack(kSecond), Korbalux::RPC::Pack(kSecond), report(Mobile::kMaxReportedInterfaces)});
    const RecursiveAttribute overfull = RecursiveAttribute(std::vector<RecursiveAttribute>{
        Korbalux::RPC::Pack(kSecond), RecursiveAttribute([&] {
            // Each single interval stays within what one report may list, so it is the sum over
            // the history that has to be refused, not one report.
            std::vector<RecursiveAttribute> all(intervals, interval);
            all.push_back(RecursiveAttribute(std::vector<RecursiveAttribute>{Korbalux::RPC::Pack(kSecond),
                                                                             Korbalux::RPC::Pack(kSecond), report(1)}));
            return all;
        }())});
    const std::string sampled = std::to_string(Mobile::kMaxSampledInterfaceRecords + 1) +
                                " interface records, more than " + std::to_string(Mobile::kMaxSampledInterfaceRecords);
    // One interval more than a history may list, none reporting an interface.
    const RecursiveAttribute idle = RecursiveAttribute(std::vector<RecursiveAttribute>{
        Korbalux::RPC::Pack(kSecond), times(RecursiveAttribute(std::vector<RecursiveAttribute>{
                                                Korbalux::RPC::Pack(kSecond), Korbalux::RPC::Pack(kSecond), report(0)}),
                                            Mobile::kMaxSampledIntervals + 1)});
    const std::string intervalsBeyond = std::to_string(Mobile::kMaxSampledIntervals + 1) + " intervals, more than " +
                                        std::to_string(Mobile::kMaxSampledIntervals);
    // The ids run from 1 without a repeat, one more than may be listed, so the length is the only
    // thing wrong with the list.
    std::vector<long long> ids(HS::kMaxListedDevices + 1);
    std::iota(ids.begin(), ids.end(), 1LL);

    // One oversized reply: the command it answers, the value sent back, the call that provokes it
    // and the end of the expected message.
    struct Row {
        const char* name;
        std::string command;
        RecursiveAttribute value;
        std::function<void()> call;
        std::string problem;
    };
    // The batch rows wrap a single history in a list of one, and their message names the place in
    // the batch, record 0, before the same text as the unbatched reply.
    const Row rows[] = {
        {"device list", WireName<HS::GetDevices>(), Korbalux::RPC::Pack(ids), [&] { hubstead->DeviceListGet(); },
         std::to_string(ids.size()) + " devices, more than " + std::to_string(HS::kMaxListedDevices)},
        {"device report", WireName<Mobile::NetworkInfoExtendGet>(), report(Mobile::kMaxReportedInterfaces + 1),
         [&] { network->Refresh(); },
         std::to_string(Mobile::kMaxReportedInterfaces + 1) + " interfaces, more than " +
             std::to_string(Mobile::kMaxReportedInterfaces)},
        {"monitor history", WireName<Mobile::NetworkInfoMonitorHistoryGet>(), overfull, [&] { history->Refresh(); },
         sampled},
        {"monitor histories in a batch", WireName<Mobile::NetworkInfoMonitorHistoryGet>() + "/Batch",
         times(overfull, 1), [&] { root.Get()->ResultsRefresh({history}); }, "record 0: " + sampled},
        {"monitor history of intervals reporting nothing", WireName<Mobile::NetworkInfoMonitorHistoryGet>(), idle,
         [&] { history->Refresh(); }, intervalsBeyond},
        {"monitor histories of intervals reporting nothing, in a batch",
         WireName<Mobile::NetworkInfoMonitorHistoryGet>() + "/Batch", times(idle, 1),
         [&] { root.Get()->ResultsRefresh({history}); }, "record 0: " + intervalsBeyond},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearJournal();
        sim.addFault(sim::Fault::Code(row.command, 100, row.value));
        try {
            row.call();
            ADD_FAILURE() << "the reply was taken";
        } catch (const TechnicalError& error) {
            EXPECT_EQ(error.getInfo(), "Malformed reply to " + row.command + ": " + row.problem);
        }
        // The refused command is the only one sent. A device list taken in part would have been
        // followed by commands for its devices.
        EXPECT_EQ(journal().names(), std::vector<std::string>{row.command});
    }
    // The state from before the loop stands: the phone is the one Roamling, its three interfaces
    // are kept and the history is still empty.
    EXPECT_EQ(hubstead->GetChildrenByType<Roamling>().size(), 1U);
    EXPECT_EQ(network->InterfaceGet().size(), 3U);
    EXPECT_EQ(history->IntervalLengthGet(), 0U);
}

// The handle is created first and the network read after it, so a failure in between would leave a
// handle without an owner. The create must therefore be matched by one destroy.
TEST_F(HubsteadConnectionTest, ARoamlingWhoseSetUpFailsIsDestroyedOnTheServer)
{
    sim.addFault(sim::Fault::Throw(WireName<Mobile::NetworkInfoExtendGet>(), {"TechnicalError"}, "no network"));
    EXPECT_THROW(hubstead->DeviceGet("sim-phone-1"), TechnicalError);
    const BurstmillTesting::Journal sent = journal();
    EXPECT_EQ(sent.count<Mobile::Create>(), 1U);
    EXPECT_EQ(sent.count<Mobile::Destroy>(), 1U);
    EXPECT_EQ(sim.withState([](sim::SimState& state) { return state.objects().all<sim::DeviceObject>().size(); }), 0U);
    // The failed attempt does not stand in the way of a later one: both devices can still be
    // listed.
    EXPECT_EQ(hubstead->DeviceListGet().size(), 2U);
}

} // namespace
} // namespace API::Testing
