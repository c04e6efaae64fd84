// The multicast-membership families on their one core: the schedules (which
// scripts do not reach) firing at their times on the simulator's manual
// clock, the listen schedule's own filter, what createSchedule refuses, the
// order in which sessions and protocol objects go, the counter objects'
// missing counters and refused snapshots, the server objects a failed set-up
// leaves behind (none), and the groups and sources refused, by the client or
// by the server. One typed suite; a family joins with one more traits struct.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/igmp/IGMPIPMulticastListen.h"
#include "api/igmp/IGMPJoin.h"
#include "api/igmp/IGMPLeave.h"
#include "api/igmp/IGMPMemberSessionInfo.h"
#include "api/igmp/IGMPProtocol.h"
#include "api/igmp/IGMPProtocolInfo.h"
#include "api/igmp/IGMPv2MemberSession.h"
#include "api/igmp/IGMPv3MemberSession.h"
#include "api/mld/MLDMulticastListenerSessionInfo.h"
#include "api/mld/MLDProtocol.h"
#include "api/mld/MLDProtocolInfo.h"
#include "api/mld/MLDv1MulticastListenerSession.h"
#include "api/mld/MLDv1StartListening.h"
#include "api/mld/MLDv1StopListening.h"
#include "api/mld/MLDv2IPMulticastListen.h"
#include "api/mld/MLDv2MulticastListenerSession.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "api/stream/Stream.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "sim/igmp/IGMPSim.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastEngine.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

// Simulator clock steps and schedule waits are both in nanoseconds. The type is 64-bit because the
// tests multiply it: 10 * kSecondNs is already past the range of a 32-bit int.
constexpr long long kSecondNs = 1'000'000'000;

// Who refuses an address: the client, before anything is sent, a text that is
// no address of the family; the server what it cannot take of an address.
enum class By { Client, Server };

// One row of a refusal table: the address text as the caller types it, the error info expected
// word for word, and who refuses it. The last field also decides whether a command is expected on
// the wire: one for Server, none for Client.
struct Refused {
    std::string text;
    std::string info;
    By by;
};

// Everything the typed tests need to know about one family. It is used only as a type, through
// TypeParam, and its members are all static. A new family has to offer the same names with
// matching signatures, or the suite does not compile for it. Plain stands for the session driven
// by join and leave schedules, Filtered for the one that carries a source filter.
struct IGMPCase {
    using Wire = IGMPFamily::Wire;
    using SimFamily = sim::IGMPSim;
    using Protocol = IGMPProtocol;
    using Plain = IGMPv2MemberSession;
    using Filtered = IGMPv3MemberSession;
    using JoinSchedule = IGMPJoin;
    using LeaveSchedule = IGMPLeave;
    using ListenSchedule = IGMPIPMulticastListen;
    using SessionInfo = IGMPMemberSessionInfo;
    using BadAddress = PrivateExceptions::BadIPv4Address;

    // FrameToGroup spells the same group in hex. Change both together, or the stream test sends to
    // a group that nobody joined.
    static constexpr const char* kGroup = "239.1.1.1";
    static constexpr const char* kPlainName = "IGMPv2MemberSession";
    static constexpr const char* kFilteredName = "IGMPv3MemberSession";
    static constexpr const char* kJoinName = "IgmpJoin";
    static constexpr const char* kListenName = "IpMulticastListen";
    // Two sources as the caller writes them, and as the server takes them.
    static std::vector<std::string> Sources() { return {"10.0.0.7", "010.0.0.008"}; }
    static std::vector<std::string> SourcesSent() { return {"10.0.0.7", "10.0.0.8"}; }
    // Texts refused, with the error's info and who refuses them: as groups
    // (the lowest group is taken), as sources.
    static constexpr const char* kLowestGroup = "224.0.0.0";
    static std::vector<Refused> RefusedGroups()
    {
        return {{"235.0.0.256", "group \"235.0.0.256\"", By::Client},
                {"", "group \"\"", By::Client},
                {"10.0.0.1", "group 10.0.0.1 is not a multicast address (224.0.0.0/4)", By::Server},
                {"223.255.255.255", "group 223.255.255.255 is not a multicast address (224.0.0.0/4)", By::Server},
                {"240.0.0.1", "group 240.0.0.1 is not a multicast address (224.0.0.0/4)", By::Server}};
    }
    // The two spellings of the unspecified address share one expected info, which shows that the
    // server judges the parsed address and not the text.
    static std::vector<Refused> RefusedSources()
    {
        return {{"10.0.0.x", "source \"10.0.0.x\"", By::Client},
                {"224.0.0.1", "source 224.0.0.1 is a multicast address, not a sender's", By::Server},
                {"239.1.1.1", "source 239.1.1.1 is a multicast address, not a sender's", By::Server},
                {"0.0.0.0", "source 0.0.0.0 is the unspecified address, not a sender's", By::Server},
                {"00.0.0.0", "source 0.0.0.0 is the unspecified address, not a sender's", By::Server}};
    }

    // The IPv4 layer has to be set on the port first, because both the address and the protocol
    // object are reached through it. The caller gets a borrowed pointer.
    static Protocol* ProtocolOn(BurstmillPort& port)
    {
        IPv4Configuration* layer3 = port.Layer3IPv4Set();
        layer3->IpSet("10.0.0.1/24");
        return layer3->ProtocolIgmpGet();
    }
    // The group can be replaced so that the refusal test can pass bad texts and the lowest group
    // through the same call that the other tests use.
    static Plain* AddPlain(Protocol& protocol, const std::string& group = kGroup)
    {
        return protocol.SessionV2Add(group);
    }
    static Filtered* AddFiltered(Protocol& protocol) { return protocol.SessionV3Add(kGroup); }
    // These accessors hide which version's counter belongs to which session kind: version 2 for
    // the plain session here, version 3 for the filtered one.
    static long long PlainReports(const SessionInfo& info) { return info.TxVersion2ReportsGet(); }
    static long long PlainLeaves(const SessionInfo& info) { return info.TxVersion2LeavesGet(); }
    static long long FilteredReports(const SessionInfo& info) { return info.TxVersion3ReportsGet(); }
    // A counter the test's snapshot leaves out: the getter and its id.
    static long long Missing(const SessionInfo& info) { return info.TxVersion2LeavesGet(); }
    // Must be the id that the getter in Missing looks up, as the error text ends with it, and must
    // differ from 100 and 299, the two ids which the test puts in its snapshot.
    static constexpr int kMissingId = 203;
    // The protocol object's destroy command goes after its children's.
    static constexpr bool kProtocolDestroyFirst = false;
    // A UDP frame from 10.0.0.2 to the group, as hex text.
    static std::string FrameToGroup()
    {
        // Two hex digits make one byte, so the 2 * 26 zeros at the end add 26 bytes after the
        // addresses.
        return "01005e010101"
               "00005e0053b2"
               "0800"
               "4500002e000000004011"
               "0000"
               "0a000002"
               "ef010101" +
               std::string(2 * 26, '0');
    }
};

// The MLD side of the same set of names. Version numbers are one lower than in IGMP: the plain
// session is version 1 and the filtered one version 2.
struct MLDCase {
    using Wire = MLDFamily::Wire;
    using SimFamily = sim::MLDSim;
    using Protocol = MLDProtocol;
    using Plain = MLDv1MulticastListenerSession;
    using Filtered = MLDv2MulticastListenerSession;
    using JoinSchedule = MLDv1StartListening;
    using LeaveSchedule = MLDv1StopListening;
    using ListenSchedule = MLDv2IPMulticastListen;
    using SessionInfo = MLDMulticastListenerSessionInfo;
    using BadAddress = PrivateExceptions::BadIPv6Address;

    static constexpr const char* kGroup = "ff0e::1:1";
    static constexpr const char* kPlainName = "MLDv1MulticastListenerSession";
    static constexpr const char* kFilteredName = "MLDv2MulticastListenerSession";
    static constexpr const char* kJoinName = "MLDv1StartListening";
    static constexpr const char* kListenName = "MLDv2IPMulticastListen";
    static std::vector<std::string> Sources() { return {"2001:db8::7", "2001:DB8:0::0008"}; }
    // The server takes IPv6 addresses in full form, eight groups of four lower-case digits. Thus
    // "2001:DB8:0::0008" has its "::" filled with zeros and its letters lowered.
    static std::vector<std::string> SourcesSent()
    {
        return {"2001:0db8:0000:0000:0000:0000:0000:0007", "2001:0db8:0000:0000:0000:0000:0000:0008"};
    }
    // The first address of ff00::/8. The refused feff:ffff::1 lies below it, so the two together
    // pin the lower edge of the range.
    static constexpr const char* kLowestGroup = "ff00::";
    // The server names an address in its full form.
    static std::vector<Refused> RefusedGroups()
    {
        return {{"ff0e::1::1", "group \"ff0e::1::1\"", By::Client},
                {"", "group \"\"", By::Client},
                {"239.1.1.1", "group \"239.1.1.1\"", By::Client},
                {"2001:db8::1", "group 2001:0db8:0000:0000:0000:0000:0000:0001 is not a multicast address (ff00::/8)",
                 By::Server},
                {"feff:ffff::1", "group feff:ffff:0000:0000:0000:0000:0000:0001 is not a multicast address (ff00::/8)",
                 By::Server}};
    }
    static std::vector<Refused> RefusedSources()
    {
        // FF0E::1:1 and 0:0::0 are other spellings of a group and of the unspecified address. Both
        // parse, so they reach the server, and the expected info holds the full lower-case form.
        return {{"2001:db8::g", "source \"2001:db8::g\"", By::Client},
                {"ff02::1", "source ff02:0000:0000:0000:0000:0000:0000:0001 is a multicast address, not a sender's",
                 By::Server},
                {"FF0E::1:1", "source ff0e:0000:0000:0000:0000:0000:0001:0001 is a multicast address, not a sender's",
                 By::Server},
                {"::", "source 0000:0000:0000:0000:0000:0000:0000:0000 is the unspecified address, not a sender's",
                 By::Server},
                {"0:0::0", "source 0000:0000:0000:0000:0000:0000:0000:0000 is the unspecified address, not a sender's",
                 By::Server}};
    }

    static Protocol* ProtocolOn(BurstmillPort& port)
    {
        // As in the IGMP case the layer comes first, then the address, then the protocol object.
        IPv6Configuration* layer3 = port.Layer3IPv6Set();
        layer3->IpManualAdd("2001:db8::1/64");
        return layer3->ProtocolMldGet();
    }
    static Plain* AddPlain(Protocol& protocol, const std::string& group = kGroup)
    {
        return protocol.SessionV1Add(group);
    }
    // Mind the names: SessionV2Add makes the filtered session here, while in the IGMP case the
    // method of that name makes the plain one.
    static Filtered* AddFiltered(Protocol& protocol) { return protocol.SessionV2Add(kGroup); }
    static long long PlainReports(const SessionInfo& info) { return info.TxVersion1ListenerReportsGet(); }
    static long long PlainLeaves(const SessionInfo& info) { return info.TxVersion1ListenerDonesGet(); }
    static long long FilteredReports(const SessionInfo& info) { return info.TxVersion2ListenerReportsGet(); }
    static long long Missing(const SessionInfo& info) { return info.TxVersion1ListenerDonesGet(); }
    // The id behind the getter in Missing; again neither 100 nor 299.
    static constexpr int kMissingId = 202;
    // Here the protocol's destroy command goes out ahead of those of its sessions and counters, so
    // the server must still accept the children's commands afterwards.
    static constexpr bool kProtocolDestroyFirst = true;
    // A UDP frame from 2001:db8::2 to the group, as hex text.
    static std::string FrameToGroup()
    {
        // The 2 * 8 zeros are 8 bytes, the length of a bare UDP header with no data behind it.
        return "333300010001"
               "00005e0053b2"
               "86dd"
               "6000000000081140"
               "20010db8000000000000000000000002"
               "ff0e0000000000000000000000010001" +
               std::string(2 * 8, '0');
    }
};

// Gives every test a simulator, one port and the family's protocol object on it. Inherited members
// depend on the template parameter, so the tests have to reach them through this->, and member
// templates through this->template.
template <typename Case>
class MulticastMembershipTest : public SimTest {
protected:
    using Wire = typename Case::Wire;
    using Engine = sim::MulticastEngine<typename Case::SimFamily>;

    // With the manual clock, time moves only when a test calls advanceClock. That is what lets the
    // tests check a schedule one nanosecond before it is due.
    MulticastMembershipTest() : SimTest({.server = ManualClockConfig(), .connect = Connect::Library})
    {
        // The order matters: the protocol object is reached through the port, and the journal is
        // cleared last so that the commands of this set-up do not turn up in what a test compares.
        port = server->PortCreate("trunk-1-2");
        port->Layer2EthIISet()->AddressSet("00:00:5e:00:53:a1");
        protocol = Case::ProtocolOn(*port);
        sim.clearJournal();
    }

    // Creates a schedule by its type, hands it to the session and returns it as its concrete
    // class. The cast is to a reference, so a wrong type throws std::bad_cast at once and does not
    // yield a null pointer. The schedule stays with the session and goes when the session is
    // destroyed.
    template <typename T, typename Session>
    T* AddSchedule(Session& session)
    {
        return &dynamic_cast<T&>(*session.addSchedule(session.createSchedule(typeid(T))));
    }

    // The server's membership of the session, every fired schedule applied.
    typename Engine::Filter Membership(const Korbalux::RPC::RemoteId& session)
    {
        // Due schedules are not applied by advancing the clock alone, so CatchUp has to run before
        // the membership is read. The lambda returns a copy, which the caller may keep after the
        // state has been released.
        Sync();
        return sim.withState([&](sim::SimState& state) {
            Engine::CatchUp(state);
            return state.objects().get<typename Engine::Session>(session).membership;
        });
    }

    // Turns the server's address objects into text so that a list can be compared with
    // SourcesSent() and a mismatch prints readably.
    static std::vector<std::string> Texts(const std::vector<typename Wire::Address>& addresses)
    {
        std::vector<std::string> texts;
        for (const auto& address : addresses) {
            texts.push_back(address.toString());
        }
        return texts;
    }

    // Both pointers are borrowed. Once a test destroys the port, neither may be used again.
    BurstmillPort* port = nullptr;
    typename Case::Protocol* protocol = nullptr;
};

using MulticastFamilies = ::testing::Types<IGMPCase, MLDCase>;
// Runs each TYPED_TEST below once per case struct, so a new family only has to be added to the
// list above.
TYPED_TEST_SUITE(MulticastMembershipTest, MulticastFamilies);

// Checks the clock at four points: 1 ns before 2 s, at 2 s, at 5 s and at 15 s. Counters and
// membership are both looked at, as a report could be counted without the membership changing, or
// the other way round.
TYPED_TEST(MulticastMembershipTest, JoinAndLeaveSchedulesActWhenTheirWaitIsOver)
{
    auto* session = TypeParam::AddPlain(*this->protocol);
    auto* join = this->template AddSchedule<typename TypeParam::JoinSchedule>(*session);
    auto* leave = this->template AddSchedule<typename TypeParam::LeaveSchedule>(*session);
    EXPECT_EQ(join->GetMetaDataName(), TypeParam::kJoinName);
    join->InitialTimeToWaitSet(2 * kSecondNs);
    // Both waits run from the same start and are not chained: the leave is due at 5 s, not at 2 +
    // 5 = 7 s.
    leave->InitialTimeToWaitSet(5 * kSecondNs);
    session->ScheduleStart();
    auto* info = session->SessionInfoGet();

    // Stops at 1,999,999,999 ns, the last instant at which the join must not have acted.
    this->sim.advanceClock(2 * kSecondNs - 1);
    info->Refresh();
    EXPECT_EQ(TypeParam::PlainReports(*info), 0);
    EXPECT_FALSE(this->Membership(session->getRemoteId()).listening());

    // Exactly 2 s: a schedule is due as soon as its wait has fully passed, not one step later.
    this->sim.advanceClock(1);
    info->Refresh();
    EXPECT_EQ(TypeParam::PlainReports(*info), 1);
    EXPECT_TRUE(this->Membership(session->getRemoteId()).listening());

    // 2 s + 3 s = 5 s, the leave's own time.
    this->sim.advanceClock(3 * kSecondNs);
    info->Refresh();
    EXPECT_EQ(TypeParam::PlainLeaves(*info), 1);
    EXPECT_FALSE(this->Membership(session->getRemoteId()).listening());

    // Fired once per start: later looks change nothing.
    this->sim.advanceClock(10 * kSecondNs);
    info->Refresh();
    // One report plus one leave gives 2. A second firing of either within the extra 10 s would
    // raise the sum.
    EXPECT_EQ(TypeParam::PlainReports(*info) + TypeParam::PlainLeaves(*info), 2);
}

TYPED_TEST(MulticastMembershipTest, AListenScheduleAppliesItsOwnFilterApartFromTheSession)
{
    using Wire = typename TypeParam::Wire;
    auto* session = TypeParam::AddFiltered(*this->protocol);
    // Drops the command that created the session, so the next call returns only what adding the
    // schedule sends.
    this->NewCommands();
    auto* listen = this->template AddSchedule<typename TypeParam::ListenSchedule>(*session);
    // The default filter mode is sent explicitly right after creation. A listen schedule therefore
    // takes two commands to make, and the second can fail on its own, which
    // FailedSetUpsLeaveNothingOnTheServer relies on.
    EXPECT_EQ(this->NewCommands(), (std::vector<std::string>{WireName<typename Wire::CreateListenSchedule>(),
                                                             WireName<typename Wire::ScheduleSetFilterMode>()}));
    EXPECT_EQ(listen->GetMetaDataName(), TypeParam::kListenName);
    EXPECT_EQ(listen->SourceFilterGet(), MulticastSourceFilter::Exclude);

    listen->SourceFilterSet(MulticastSourceFilter::Include);
    listen->MulticastSourcesSet(TypeParam::Sources());
    EXPECT_EQ(listen->MulticastSourcesGet(), TypeParam::Sources());
    // The cast makes a value outside the enumerators. It must be refused without touching the
    // stored mode, so the next line still reads Include.
    EXPECT_THROW(listen->SourceFilterSet(static_cast<MulticastSourceFilter>(2)), PrivateExceptions::ParseEnumException);
    EXPECT_EQ(listen->SourceFilterGet(), MulticastSourceFilter::Include);

    listen->InitialTimeToWaitSet(kSecondNs);
    listen->Start();
    // The filter of a started schedule stays as it was.
    EXPECT_THROW(listen->MulticastSourcesSet({}), InProgressError);
    EXPECT_EQ(listen->MulticastSourcesGet(), TypeParam::Sources());
    // Setting and starting the filter is not yet listening; the membership changes only when the
    // wait of 1 s is over.
    EXPECT_FALSE(this->Membership(session->getRemoteId()).listening());

    this->sim.advanceClock(kSecondNs);
    const auto membership = this->Membership(session->getRemoteId());
    EXPECT_EQ(membership.mode, decltype(membership)::Mode::Include);
    EXPECT_EQ(this->Texts(membership.sources), TypeParam::SourcesSent());
    // The counter object is made only now, after the firing, so its first snapshot already holds
    // the report and no Refresh is needed.
    EXPECT_EQ(TypeParam::FilteredReports(*session->SessionInfoGet()), 1);
    // The session's own filter is what its MulticastListen last set.
    EXPECT_EQ(session->SourceFilterModeGet(), MulticastSourceFilter::Include);
    // The membership is in Include mode as well, so the mode alone would not tell the two filters
    // apart. The empty list does: the schedule's two sources were not copied into the session.
    EXPECT_TRUE(session->SourceListGet().empty());
}

// Each session kind makes only the schedules of its own version. The refusal names the session
// class and the demangled schedule type, and is decided in the client.
TYPED_TEST(MulticastMembershipTest, CreateScheduleRefusesTheOtherVersionsSchedules)
{
    auto* plain = TypeParam::AddPlain(*this->protocol);
    auto* filtered = TypeParam::AddFiltered(*this->protocol);
    this->NewCommands();
    try {
        plain->createSchedule(typeid(typename TypeParam::ListenSchedule));
        // FAIL records the failure and returns from the test; it is no TechnicalError, so the
        // handler below does not swallow it.
        FAIL() << "made a listen schedule";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), std::string(TypeParam::kPlainName) + "::createSchedule did not implement: " +
                                       Demangle(typeid(typename TypeParam::ListenSchedule).name()));
    }
    try {
        filtered->createSchedule(typeid(typename TypeParam::JoinSchedule));
        FAIL() << "made a join schedule";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), std::string(TypeParam::kFilteredName) + "::createSchedule did not implement: " +
                                       Demangle(typeid(typename TypeParam::JoinSchedule).name()));
    }
    // Neither refusal may send a command or leave an entry in a session's list of schedules.
    EXPECT_TRUE(this->NewCommands().empty());
    EXPECT_TRUE(plain->ScheduleGet().empty() && filtered->ScheduleGet().empty());
}

TYPED_TEST(MulticastMembershipTest, ASessionGoesAfterItsCountersAndBeforeItsSchedules)
{
    using Wire = typename TypeParam::Wire;
    auto* session = TypeParam::AddPlain(*this->protocol);
    // Called for its effect: the counter object must exist, or no destroy command for it would
    // appear in the expected list.
    session->SessionInfoGet();
    this->template AddSchedule<typename TypeParam::JoinSchedule>(*session);
    this->template AddSchedule<typename TypeParam::LeaveSchedule>(*session);
    this->NewCommands();
    this->protocol->SessionDestroy(*session);
    // The exact order is checked: counters, then the session, then one Schedule.Destroy for each
    // of the two schedules.
    EXPECT_EQ(this->NewCommands(), (std::vector<std::string>{WireName<typename Wire::SessionInfoDestroy>(),
                                                             WireName<typename Wire::DestroySession>(),
                                                             "Schedule.Destroy", "Schedule.Destroy"}));
    EXPECT_EQ(this->template ServerCount<sim::ScheduleObject>(), 0U);
}

TYPED_TEST(MulticastMembershipTest, AProtocolObjectGoesWithItsSessionsAndCountersInItsFamilysOrder)
{
    using Wire = typename TypeParam::Wire;
    // One session of each kind plus the protocol's counters gives three children, and so four
    // destroy commands with the protocol's own.
    TypeParam::AddPlain(*this->protocol);
    TypeParam::AddFiltered(*this->protocol);
    this->protocol->ProtocolInfoGet();
    this->NewCommands();
    CapturedLog log;
    // The only port at this point is the fixture's, so the fixture's port and protocol pointers
    // must not be used from here on.
    this->server->PortDestroy(*this->server->PortGet().at(0));
    const std::vector<std::string> sent = this->NewCommands();
    // The server took every destroy command, in either order.
    EXPECT_TRUE(log.At(Korbalux::Logging::WARNING).empty());
    // Sessions of both versions go by the same DestroySession command, hence two equal entries.
    std::vector<std::string> expected{WireName<typename Wire::DestroySession>(),
                                      WireName<typename Wire::DestroySession>(),
                                      WireName<typename Wire::ProtocolInfoDestroy>()};
    // The family's rule puts the protocol's own destroy command first or last.
    if (TypeParam::kProtocolDestroyFirst) {
        expected.insert(expected.begin(), WireName<typename Wire::Destroy>());
    } else {
        expected.push_back(WireName<typename Wire::Destroy>());
    }
    // An ASSERT, because the next line takes an iterator four places on, which would run past the
    // end of a shorter list.
    ASSERT_GE(sent.size(), expected.size());
    // Only the first four commands are compared; whatever the port's own removal sends after them
    // is left open.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4), expected);
}

TYPED_TEST(MulticastMembershipTest, ACounterTheSnapshotLacksIsNotFoundAndTheOthersRead)
{
    using Wire = typename TypeParam::Wire;
    auto* info = TypeParam::AddPlain(*this->protocol)->SessionInfoGet();
    // A hand-made snapshot with two ids, 100 for the counter that RxGet reads and 299, which no
    // table names. Any other counter is missing from it, including the one with kMissingId.
    typename Wire::SessionResult record;
    record.refreshTimestamp = 42;
    record.counters.emplace(static_cast<typename Wire::SessionCounterId>(100), 3);
    record.counters.emplace(static_cast<typename Wire::SessionCounterId>(299), 9);
    // For this refresh and the one DescriptionGet runs.
    sim::Fault reply = sim::Fault::Code(WireName<typename Wire::SessionSnapshot>(), 100, Pack(record));
    reply.count = 2;
    this->sim.addFault(reply);
    info->Refresh();
    // A snapshot with gaps is accepted as a whole; the gap shows only when the missing counter is
    // read.
    EXPECT_EQ(info->RxGet(), 3);
    EXPECT_EQ(info->RefreshTimestampGet(), 42);
    try {
        TypeParam::Missing(*info);
        FAIL() << "read a counter the snapshot lacks";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Key not found in stats: " + std::to_string(TypeParam::kMissingId));
    }
    // DescriptionGet must not throw over a missing counter: it writes the error in place of the
    // value and carries on.
    EXPECT_NE(info->DescriptionGet().find("(Caught exception: Key not found in stats: "), std::string::npos);
}

// A refresh takes all or nothing. Were the checks made while storing, the object could end up with
// the new timestamp 43 beside the old count 3.
TYPED_TEST(MulticastMembershipTest, ASnapshotHoldingANegativeCountIsRefusedAndTheLastOneKept)
{
    using Wire = typename TypeParam::Wire;
    const auto rx = static_cast<typename Wire::SessionCounterId>(100);
    auto* info = TypeParam::AddPlain(*this->protocol)->SessionInfoGet();
    typename Wire::SessionResult record;
    record.refreshTimestamp = 42;
    record.counters[rx] = 3;
    this->sim.addFault(sim::Fault::Code(WireName<typename Wire::SessionSnapshot>(), 100, Pack(record)));
    info->Refresh();
    record.refreshTimestamp = 43;
    record.counters[rx] = -1;
    this->sim.addFault(sim::Fault::Code(WireName<typename Wire::SessionSnapshot>(), 100, Pack(record)));
    EXPECT_THROW(info->Refresh(), TechnicalError);
    EXPECT_EQ(info->RxGet(), 3);
    // Still 42: the timestamp of the refused snapshot was not taken over either.
    EXPECT_EQ(info->RefreshTimestampGet(), 42);
}

// A negative message count is refused wherever a snapshot comes in: the one
// taken as the counter object is made (which then leaves nothing on the
// server), a refresh and a batched refresh. An id no table names may take any
// sign.
TYPED_TEST(MulticastMembershipTest, EverySnapshotPathRefusesANegativeCountAndTakesAnUnnamedIdAsItCame)
{
    using Wire = typename TypeParam::Wire;
    using Result = typename Wire::SessionResult;
    using Id = typename Wire::SessionCounterId;
    // The plain snapshot command, used when the counter object is made and for a single refresh.
    // The batched form adds "/Batch" to this name.
    const std::string single = WireName<typename Wire::SessionSnapshot>();
    auto* session = TypeParam::AddPlain(*this->protocol);
    // Builds a snapshot from two counts, the named id 100 first and the unnamed id 299 second, so
    // each call shows which of the two is negative.
    const auto record = [](long long rx, long long unnamed) {
        Result result;
        result.refreshTimestamp = 42;
        result.counters[static_cast<Id>(100)] = rx;
        result.counters[static_cast<Id>(299)] = unnamed;
        return result;
    };
    // A batch reply is a packed list with one result per object asked for; one object is refreshed
    // here, so the list has one entry.
    const auto batchOf = [](const Result& result) { return Korbalux::RPC::Pack(std::vector<Result>{result}); };
    // One way for a snapshot to come in: the command to answer, how to wrap a result as that
    // command's reply, and the call that makes the object take it.
    struct Path {
        const char* name;
        std::string command;
        std::function<Korbalux::RPC::RecursiveAttribute(const Result&)> reply;
        std::function<void(typename TypeParam::SessionInfo&)> take;
    };
    const Path paths[] = {
        {"refresh", single, [](const Result& result) { return Pack(result); },
         [](typename TypeParam::SessionInfo& info) { info.Refresh(); }},
        {"batched refresh", single + "/Batch", batchOf,
         [](typename TypeParam::SessionInfo& info) {
             // RefreshResults hands back pending replies, and AcceptResults has to be called on
             // each. Both run inside `take`, so a refusal from either reaches the EXPECT_THROW
             // below.
             const std::vector<AbstractRefreshableResult*> infos{&info};
             for (auto& pending : Detail::RefreshResults(info.getClient(), infos)) {
                 pending->AcceptResults();
             }
         }},
    };

    // Creation: the first snapshot.
    this->sim.addFault(sim::Fault::Code(single, 100, Pack(record(-3, 0))));
    EXPECT_THROW(session->SessionInfoGet(), TechnicalError);
    // The counter object is made on the server before its first snapshot is taken, so a refused
    // snapshot has to remove it again.
    EXPECT_EQ(this->template ServerCount<sim::MulticastInfoObject<typename TypeParam::SimFamily>>(), 0U);
    this->sim.addFault(sim::Fault::Code(single, 100, Pack(record(3, -5))));
    auto* info = session->SessionInfoGet();
    // The -5 under the unnamed id did not get in the way, and the failed attempt before did not
    // stop a second one.
    EXPECT_EQ(info->RxGet(), 3);

    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        this->sim.addFault(sim::Fault::Code(path.command, 100, path.reply(record(7, -9))));
        path.take(*info);
        EXPECT_EQ(info->RxGet(), 7);
        // The reverse of the round above: -1 under the named id is refused even though the unnamed
        // one is 0, and RxGet keeps its 7.
        this->sim.addFault(sim::Fault::Code(path.command, 100, path.reply(record(-1, 0))));
        EXPECT_THROW(path.take(*info), TechnicalError);
        EXPECT_EQ(info->RxGet(), 7);
    }
}

TYPED_TEST(MulticastMembershipTest, FailedSetUpsLeaveNothingOnTheServer)
{
    using Wire = typename TypeParam::Wire;
    auto* session = TypeParam::AddFiltered(*this->protocol);
    // Fails the second of the two commands that make a listen schedule. By then the server already
    // has the schedule, so the client must destroy it before the error goes on to the caller.
    this->sim.addFault(sim::Fault::Throw(WireName<typename Wire::ScheduleSetFilterMode>(), {"ConfigError"}, "no"));
    EXPECT_THROW(session->createSchedule(typeid(typename TypeParam::ListenSchedule)), ConfigError);
    EXPECT_EQ(this->template ServerCount<sim::ScheduleObject>(), 0U);

    this->sim.addFault(sim::Fault::Throw(WireName<typename Wire::ProtocolSnapshot>(), {"ConfigError"}, "no"));
    EXPECT_THROW(this->protocol->ProtocolInfoGet(), ConfigError);
    EXPECT_EQ(this->template ServerCount<sim::MulticastInfoObject<typename TypeParam::SimFamily>>(), 0U);
    // With the fault used up a new call succeeds, so the failed attempt left no half-made counter
    // object behind in the protocol.
    EXPECT_NE(this->protocol->ProtocolInfoGet(), nullptr);
}

TYPED_TEST(MulticastMembershipTest, AStreamToTheGroupIsHeardUntilALeaveScheduleFires)
{
    auto* session = TypeParam::AddPlain(*this->protocol);
    auto* leave = this->template AddSchedule<typename TypeParam::LeaveSchedule>(*session);
    // No wait is set on the join, and the count of 5 below needs it to act by the first frame at 0
    // s.
    this->template AddSchedule<typename TypeParam::JoinSchedule>(*session)->Start();
    // 1,000,000,000 * 45 / 100 = 450,000,000 ns. Multiplying first keeps the integer division
    // exact, and 0.45 s falls midway between two frames, so no frame ties with the leave.
    leave->InitialTimeToWaitSet(kSecondNs * 45 / 100);
    leave->Start();
    // A second port does the sending, so the fixture's port only receives.
    BurstmillPort* sender = this->server->PortCreate("trunk-1-1");
    Stream* stream = sender->TxStreamAdd();
    stream->FrameAdd()->BytesSet(TypeParam::FrameToGroup());
    stream->NumberOfFramesSet(10);
    stream->InterFrameGapSet(kSecondNs / 10);
    stream->Start();

    // Frames at 0, 0.1, ... 0.9 s; the leave fires at 0.45 s, seen by no
    // command of the family before the count is read.
    this->sim.advanceClock(kSecondNs);
    this->Sync();
    const auto portId = this->port->getRemoteId();
    // Reads the count straight from the simulator's state. A command of the family sent here could
    // itself bring the membership up to date and hide a leave that was applied too late.
    const long long heard = this->sim.withState([&](sim::SimState& state) {
        return state.traffic().receiveCounters(portId, state.clock().nowNs()).broadcastPackets;
    });
    // The frames at 0, 0.1, 0.2, 0.3 and 0.4 s. It would be all 10 if the leave were applied only
    // when the count is read, and 0 without the join.
    EXPECT_EQ(heard, 5);
}

// The info of the family's BadAddress that `call` throws; empty when it threw
// none.
template <typename BadAddress, typename Call>
std::string RefusalInfo(Call call)
{
    // Exceptions of another type pass through and fail the test. The empty result for no exception
    // cannot match a row, since no expected info is empty.
    try {
        call();
    } catch (const BadAddress& error) {
        // Callers see the error under its public name, whichever side refused the address.
        EXPECT_EQ(error.getPublicName(), "ConfigError");
        return error.getInfo();
    }
    return {};
}

// A text that is no address of the family is refused before anything is
// sent; a group that is no multicast address, and a source that is no
// sender's, are sent and refused by the server. Either way the error names
// the address and nothing changes.
TYPED_TEST(MulticastMembershipTest, AGroupOrSourceIsRefusedByNameByTheClientOrTheServer)
{
    using Wire = typename TypeParam::Wire;
    using BadAddress = typename TypeParam::BadAddress;
    auto* session = TypeParam::AddFiltered(*this->protocol);
    auto* listen = this->template AddSchedule<typename TypeParam::ListenSchedule>(*session);
    const std::string sender = TypeParam::Sources().front();
    this->NewCommands();
    // The commands a row should cause: a server refusal shows exactly the one that was refused,
    // with no clean-up after it; a client refusal shows none.
    const auto sent = [](const Refused& row, const std::string& command) {
        return row.by == By::Server ? std::vector<std::string>{command} : std::vector<std::string>{};
    };
    for (const Refused& row : TypeParam::RefusedGroups()) {
        SCOPED_TRACE("group " + row.text);
        EXPECT_EQ(RefusalInfo<BadAddress>([&] { TypeParam::AddPlain(*this->protocol, row.text); }), row.info);
        EXPECT_EQ(this->NewCommands(), sent(row, WireName<typename Wire::CreateSession>()));
    }
    for (const Refused& row : TypeParam::RefusedSources()) {
        SCOPED_TRACE("source " + row.text);
        // After a sender's address, so the whole list is looked at.
        EXPECT_EQ(RefusalInfo<BadAddress>([&] {
                      // The good address comes first, so a check that stopped at the first entry
                      // would miss the bad one.
                      session->MulticastListen(MulticastSourceFilter::Exclude, {sender, row.text});
                  }),
                  row.info);
        EXPECT_EQ(this->NewCommands(), sent(row, WireName<typename Wire::Listen>()));
        // The schedule's setter has to apply the same rules, with the same error text, as the
        // session's MulticastListen, though it sends a different command.
        EXPECT_EQ(RefusalInfo<BadAddress>([&] { listen->MulticastSourcesSet({sender, row.text}); }), row.info);
        EXPECT_EQ(this->NewCommands(), sent(row, WireName<typename Wire::ScheduleSetSourceList>()));
    }
    // The one session is the filtered one made at the start; none of the refused groups left a
    // session in the client or, by the next line, on the server.
    EXPECT_EQ(this->protocol->SessionGet().size(), 1U);
    EXPECT_EQ(this->template ServerCount<typename TestFixture::Engine::Session>(), 1U);
    // Each refused MulticastListen asked for Exclude, so Include shows that the mode was not
    // changed ahead of the refusal.
    EXPECT_EQ(session->SourceFilterModeGet(), MulticastSourceFilter::Include);
    EXPECT_TRUE(session->SourceListGet().empty() && listen->MulticastSourcesGet().empty());
    EXPECT_FALSE(this->Membership(session->getRemoteId()).listening());

    // The lowest group is accepted, which fixes the edge from the inside. This comes last because
    // it adds a session and would upset the counts above. The getter returns the normalised text,
    // so ff00:: is compared in its full form.
    EXPECT_EQ(TypeParam::AddPlain(*this->protocol, TypeParam::kLowestGroup)->MulticastAddressGet(),
              TypeParam::Wire::Address::FromString(TypeParam::kLowestGroup).toString());
}

TYPED_TEST(MulticastMembershipTest, ASchedulesOwnSchedulesAreDetachedWhenTheirSessionGoes)
{
    auto* session = TypeParam::AddFiltered(*this->protocol);
    // Kept by the test, as a script keeps its own: in no list, never initialised.
    auto listen = std::make_unique<typename TypeParam::ListenSchedule>(*session);
    // Constructing a schedule directly does not register it with the session, though it does know
    // its session, as the next line shows.
    EXPECT_TRUE(session->ScheduleGet().empty());
    EXPECT_EQ(listen->GetSchedulableObject(), session);
    listen->SourceFilterSet(MulticastSourceFilter::Include);

    // The test's schedule outlives its session here. The session must clear the schedule's link to
    // it as it goes, or the calls below would follow a dangling pointer.
    this->protocol->SessionDestroy(*session);
    // Whatever needs the session now throws NullPointerException, while the stored filter can
    // still be read. It stays Include, as the refused Exclude was not kept.
    EXPECT_THROW(listen->SourceFilterSet(MulticastSourceFilter::Exclude), PrivateExceptions::NullPointerException);
    EXPECT_THROW(listen->Start(), PrivateExceptions::NullPointerException);
    EXPECT_THROW(listen->GetSchedulableObject(), PrivateExceptions::NullPointerException);
    EXPECT_EQ(listen->SourceFilterGet(), MulticastSourceFilter::Include);
    this->NewCommands();
    // The schedule was never created on the server, so destroying it must send nothing, even with
    // its session gone.
    listen.reset();
    EXPECT_TRUE(this->NewCommands().empty());
}

} // namespace
} // namespace API::Testing
