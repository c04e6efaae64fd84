// The ICMP and ICMPv6 echo sessions, their counters and their protocol
// objects: one typed suite over both families, and the tests of what only one
// family does (IPv4 routing through a gateway; the IPv6 destroy that is
// awaited).

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "api/icmp/ICMPEchoSession.h"
#include "api/icmp/ICMPEchoSessionInfo.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/icmp/ICMPv6EchoSession.h"
#include "api/icmp/ICMPv6EchoSessionInfo.h"
#include "api/icmp/ICMPv6Protocol.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "sim/Fault.h"
#include "sim/icmp/EchoSessionObject.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

// Sends echo requests between two simulated hosts and checks the settings, counters, identifiers
// and removal of the sessions that send them. Whatever differs between the families comes from two
// traits types, IPv4Echo and IPv6Echo, so a typed test's body runs for both and calls a family's
// own method names only through them. The fixture addresses the hosts, adds the session pinger on
// host a and then clears the journal, so a test finds only its own requests there. Time passes for
// the simulator only through advanceClock, which makes the number of requests a loop has sent
// exact.
constexpr long long kEchoSecondNs = 1'000'000'000;

// A destination and the counters one request to it gives: rx requests, rx
// replies, tx requests, tx replies.
struct Reach {
    std::string destination;
    std::vector<long long> counters;
};

// What a family's session shows.
struct Expected {
    // The session's and its counters' names in descriptions.
    const char* sessionName;
    const char* infoName;
    // The destination's description attribute.
    const char* destinationAttribute;
    // The TTL or hop limit a new session has.
    int firstHopLimit;
    // Bytes after the header: what fits in one packet.
    int largestDataSize;
    // The server takes a new traffic class (type of service) while the port runs.
    bool trafficClassWhileRunning;
};

// Hosts a (10.0.0.1) and b (10.0.0.2) on one /24, b the gateway of a.
struct IPv4Echo {
    using Family = ICMPEchoFamily;
    // 65507 is the largest IPv4 packet, 65535 bytes, less 20 bytes of IPv4 header and 8 of ICMP
    // header.
    static constexpr Expected kExpected{"ICMPSession", "ICMPEchoSessionInfo", "DestinationIP", 255, 65507, true};
    using ServerObject = sim::EchoSessionObject;

    static void Address(IPv4Configuration& a, IPv4Configuration& b)
    {
        a.IpSet("10.0.0.1/24");
        b.IpSet("10.0.0.2/24");
        a.GatewaySet("10.0.0.2");
    }
    static std::string Peer(const IPv4Configuration&) { return "10.0.0.2"; }
    // The configuration is not needed here, but the typed tests call both families alike, and the
    // IPv6 list reads b's link-local address from it.
    static std::vector<Reach> Reaches(const IPv4Configuration&)
    {
        return {
            {"10.0.0.2", {0, 1, 1, 0}},    // the other port
            {"10.0.0.1", {1, 1, 1, 1}},    // the sender itself, which also answers
            {"10.0.0.99", {0, 0, 1, 0}},   // nobody on the subnet
            {"192.168.7.1", {0, 0, 1, 0}}, // off the subnet: the gateway routes, nobody answers
        };
    }
    // In turn: a part above 255, a part too few, letters, and nothing at all.
    static std::vector<std::string> RefusedAddresses() { return {"10.0.0.256", "10.0.0", "ten.0.0.1", ""}; }

    // These forwarders give both families one set of names, since the session classes call the
    // same things differently: TTL here is hop limit there, type of service is traffic class.
    static int HopLimitGet(const ICMPEchoSession& session) { return session.TtlGet(); }
    static void HopLimitSet(ICMPEchoSession& session, int value) { session.TtlSet(value); }
    static int TrafficClassGet(const ICMPEchoSession& session) { return session.TypeOfServiceGet(); }
    static void TrafficClassSet(ICMPEchoSession& session, int value) { session.TypeOfServiceSet(value); }
    static void CountersClear(ICMPEchoSession& session) { session.EchoStatsClear(); }
    static ICMPProtocol* ProtocolOf(ICMPEchoSession& session) { return session.GetICMPProtocol(); }
};

// Hosts a (2001:db8::1) and b (2001:db8::2) on one segment.
struct IPv6Echo {
    using Family = ICMPv6EchoFamily;
    // 65527 is 65535 less the 8 bytes of ICMPv6 header. The IPv6 payload length does not include
    // the fixed IPv6 header, so this is 20 more than IPv4 allows.
    static constexpr Expected kExpected{
        "ICMPv6EchoSession", "ICMPv6EchoSessionInfo", "Remote Address", 128, 65527, false};
    using ServerObject = sim::EchoV6SessionObject;

    static void Address(IPv6Configuration& a, IPv6Configuration& b)
    {
        a.IpManualAdd("2001:db8::1/64");
        b.IpManualAdd("2001:db8::2/64");
    }
    static std::string Peer(const IPv6Configuration&) { return "2001:db8::2"; }
    static std::vector<Reach> Reaches(const IPv6Configuration& b)
    {
        return {
            {"2001:db8:0:0::2", {0, 1, 1, 0}},  // the other port, written longer; kept as written
            {b.IpLinkLocalGet(), {0, 1, 1, 0}}, // the other port's link-local address
            {"2001:db8::1", {1, 1, 1, 1}},      // the sender itself, which also answers
            {"2001:db8::99", {0, 0, 1, 0}},     // nobody
            {"2001:db9::2", {0, 0, 1, 0}},      // elsewhere: nothing is routed
        };
    }
    // An IPv4 address is none.
    static std::vector<std::string> RefusedAddresses() { return {"10.0.0.2", "2001:db8::g", ""}; }

    static int HopLimitGet(const ICMPv6EchoSession& session) { return session.HopLimitGet(); }
    static void HopLimitSet(ICMPv6EchoSession& session, int value) { session.HopLimitSet(value); }
    static int TrafficClassGet(const ICMPv6EchoSession& session) { return session.TrafficClassGet(); }
    static void TrafficClassSet(ICMPv6EchoSession& session, int value) { session.TrafficClassSet(value); }
    static void CountersClear(ICMPv6EchoSession& session) { session.EchoStatisticsClear(); }
    static ICMPv6Protocol* ProtocolOf(ICMPv6EchoSession& session) { return session.GetICMPv6Protocol(); }
};

// Two hosts of the family's layer 3, addressed as its traits say; a pings.
template <typename Echo>
class EchoSessionTest : public TwoHosts<typename Echo::Family::Configuration> {
protected:
    using Session = typename Echo::Family::Session;
    using Info = typename Echo::Family::Info;
    using Protocol = typename Echo::Family::Protocol;
    using Commands = typename Echo::Family::Wire;

    // The configuration is a parameter because the server's command list must be settled before
    // the connection is made; EchoOlderServerTest passes one with a command hidden.
    explicit EchoSessionTest(sim::SimConfig config = ManualClockConfig())
        : TwoHosts<typename Echo::Family::Configuration>(std::move(config))
    {
        Echo::Address(*this->a, *this->b);
        pinger = this->a->ProtocolIcmpGet()->SessionAdd();
        // The session's creation and its default settings would otherwise be counted in every test
        // that looks at the journal.
        this->sim.clearJournal();
    }

    // The four counters as the server has them now: rx requests, rx replies,
    // tx requests, tx replies.
    static std::vector<long long> CountersOf(Session& session)
    {
        // SessionInfoGet returns the same object on each call, with the values last read, so the
        // Refresh is needed to see what has happened since. Both may send requests, which matters
        // to a test that checks the journal afterwards.
        Info* info = session.SessionInfoGet();
        info->Refresh();
        return {info->RxEchoRequestsGet(), info->RxEchoRepliesGet(), info->TxEchoRequestsGet(),
                info->TxEchoRepliesGet()};
    }

    Session* pinger = nullptr;
};

using Families = ::testing::Types<IPv4Echo, IPv6Echo>;

// GoogleTest asks GetName for each type's part of the suite name, so a failure is listed under the
// family's area instead of a bare index.
class FamilyNames {
public:
    template <typename Echo>
    static std::string GetName(int)
    {
        return Echo::Family::Wire::kArea;
    }
};

TYPED_TEST_SUITE(EchoSessionTest, Families, FamilyNames);

TYPED_TEST(EchoSessionTest, ANewSessionCreatesItselfSendsItsDefaultsInOrderAndReadsThemWithoutAsking)
{
    using Commands = typename TestFixture::Commands;
    // The given identifier is deliberately above 65535, where the generated ones wrap: it has to
    // reach the server unchanged.
    auto* session = this->a->ProtocolIcmpGet()->SessionAdd(70000);
    EXPECT_EQ(this->journal().names(),
              (std::vector<std::string>{WireName<typename Commands::Create>(), WireName<typename Commands::SetSize>(),
                                        WireName<typename Commands::SetLoopCount>(),
                                        WireName<typename Commands::SetLoopInterval>(),
                                        WireName<typename Commands::SetHopLimitCommand>()}));
    EXPECT_EQ(std::get<1>(this->journal().template last<typename Commands::Create>()), 70000);
    EXPECT_EQ(std::get<1>(this->journal().template last<typename Commands::SetLoopCount>()),
              std::numeric_limits<long long>::max());
    EXPECT_EQ(std::get<1>(this->journal().template last<typename Commands::SetHopLimitCommand>()),
              TypeParam::kExpected.firstHopLimit);
    this->sim.clearJournal();
    EXPECT_EQ(session->IdentifierGet(), 70000);
    EXPECT_EQ(session->RemoteAddressGet(), "");
    EXPECT_EQ(TypeParam::HopLimitGet(*session), TypeParam::kExpected.firstHopLimit);
    EXPECT_EQ(TypeParam::TrafficClassGet(*session), 0);
    EXPECT_EQ(session->DataSizeGet(), 56);
    EXPECT_EQ(session->EchoLoopIntervalGet(), kEchoSecondNs);
    EXPECT_EQ(session->EchoLoopCountGet(), std::numeric_limits<long long>::max());
    EXPECT_EQ(TypeParam::ProtocolOf(*session), this->a->ProtocolIcmpGet());
    EXPECT_EQ(this->a->ProtocolIcmpGet()->SessionGet(), (std::vector{this->pinger, session}));
    // Every getter above was answered from what the client keeps; one that asked the server would
    // leave an entry here.
    EXPECT_TRUE(this->journal().entries().empty());
}

TYPED_TEST(EchoSessionTest, ASessionWhoseSettingsAreRefusedIsRemovedAgainAndNotListed)
{
    using Commands = typename TestFixture::Commands;
    // The hop limit is the last default a new session sends, so by then the server has already
    // created the session and the client has to destroy it again.
    this->sim.addFault(
        sim::Fault::Throw(WireName<typename Commands::SetHopLimitCommand>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(this->a->ProtocolIcmpGet()->SessionAdd(), ConfigError);
    EXPECT_EQ(this->journal().template count<typename Commands::Destroy>(), 1u);
    EXPECT_EQ(this->a->ProtocolIcmpGet()->SessionGet(), (std::vector{this->pinger}));
    // The one session left on the server is pinger, so the half-configured one was removed there
    // as well as from the client's list.
    EXPECT_EQ(this->template ServerCount<typename TypeParam::ServerObject>(), 1u);
}

TYPED_TEST(EchoSessionTest, ARefusedCreationAddsNothingAndStillUsesUpItsIdentifier)
{
    using Commands = typename TestFixture::Commands;
    this->sim.addFault(sim::Fault::Throw(WireName<typename Commands::Create>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(this->a->ProtocolIcmpGet()->SessionAdd(), ConfigError);
    EXPECT_EQ(this->a->ProtocolIcmpGet()->SessionGet(), (std::vector{this->pinger}));
    const int next = this->a->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    // The refused session used up the number after pinger's, so the next is two further on. The
    // remainder covers the wrap: with pinger at 65535, the refused one had 0 and this one gets 1.
    EXPECT_EQ(next, (this->pinger->IdentifierGet() + 2) % 65536);
}

TYPED_TEST(EchoSessionTest, GeneratedIdentifiersFollowOneSequenceAcrossPortsAndAGivenOneLeavesItAlone)
{
    const int first = this->a->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    // An identifier of -1 is taken as given and does not ask for a generated one. If it did, it
    // would use up a number and second would be first + 2.
    this->b->ProtocolIcmpGet()->SessionAdd(-1);
    const int second = this->b->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 65535);
    EXPECT_EQ(second, (first + 1) % 65536);
    // Adding 65535 modulo 65536 steps back by one without going negative: if first is 0, pinger
    // has 65535.
    EXPECT_EQ(this->pinger->IdentifierGet(), (first + 65535) % 65536);
}

TYPED_TEST(EchoSessionTest, EchoesBetweenTwoPortsAreCountedAtBothEnds)
{
    auto& pinger = *this->pinger;
    // Requests are counted at the receiving end by a session there, so b needs one of its own
    // although it sends nothing.
    auto& answering = *this->b->ProtocolIcmpGet()->SessionAdd();
    pinger.RemoteAddressSet(TypeParam::Peer(*this->b));
    pinger.EchoRequestSend();

    pinger.EchoLoopIntervalSet(kEchoSecondNs);
    pinger.EchoLoopCountSet(3);
    pinger.EchoLoopStart(); // the first request goes at once
    // Two requests so far: the single one and the loop's first.
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 2, 2, 0}));
    this->sim.advanceClock(kEchoSecondNs);
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 3, 3, 0}));
    this->sim.advanceClock(10 * kEchoSecondNs); // the loop ends at its count
    // Ten intervals have passed but only one more request was due: 1 single request and 3 of the
    // loop make 4. The answering session shows the mirror image, 4 requests received and 4 replies
    // sent.
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 4, 4, 0}));
    EXPECT_EQ(this->CountersOf(answering), (std::vector<long long>{4, 0, 0, 4}));

    TypeParam::CountersClear(pinger);
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 0, 0, 0}));
}

TYPED_TEST(EchoSessionTest, AStoppedLoopSendsNoMore)
{
    auto& pinger = *this->pinger;
    pinger.RemoteAddressSet(TypeParam::Peer(*this->b));
    pinger.EchoLoopStart();
    // With the default interval of one second the loop sends at 0, 1 and 2 s, which makes the 3
    // requests expected below; the 5 s after the stop add none.
    this->sim.advanceClock(2 * kEchoSecondNs);
    pinger.EchoLoopStop();
    this->sim.advanceClock(5 * kEchoSecondNs);
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 3, 3, 0}));
    pinger.EchoLoopStop(); // no loop runs: no error
}

TYPED_TEST(EchoSessionTest, OnlyAnAddressSomeoneHoldsAnswers)
{
    auto& pinger = *this->pinger;
    for (const Reach& reach : TypeParam::Reaches(*this->b)) {
        SCOPED_TRACE(reach.destination);
        // Each row expects the counters of a single request, so what the previous destination left
        // has to go first.
        TypeParam::CountersClear(pinger);
        pinger.RemoteAddressSet(reach.destination);
        // The address comes back as it was written, not in a normalized form: the longer spelling
        // of b's IPv6 address stays long.
        EXPECT_EQ(pinger.RemoteAddressGet(), reach.destination);
        pinger.EchoRequestSend();
        EXPECT_EQ(this->CountersOf(pinger), reach.counters);
    }
}

TYPED_TEST(EchoSessionTest, AnAddressTheClientRefusesSendsNothingAndKeepsThePreviousOne)
{
    auto& pinger = *this->pinger;
    const std::string peer = TypeParam::Peer(*this->b);
    pinger.RemoteAddressSet(peer);
    // Cleared after the valid address was set, so the empty journal at the end shows that the
    // refused ones were turned down before any request was sent.
    this->sim.clearJournal();
    for (const std::string& text : TypeParam::RefusedAddresses()) {
        SCOPED_TRACE(text);
        try {
            pinger.RemoteAddressSet(text);
            ADD_FAILURE() << "no exception";
        } catch (const PrivateExceptions::BadIPAddress& error) {
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
        EXPECT_EQ(pinger.RemoteAddressGet(), peer);
    }
    EXPECT_TRUE(this->journal().entries().empty());
}

// A refused data size is not kept either: the session reads back what it sends.
TYPED_TEST(EchoSessionTest, ARefusedSettingKeepsItsValue)
{
    using Commands = typename TestFixture::Commands;
    auto& pinger = *this->pinger;
    EXPECT_THROW(TypeParam::HopLimitSet(pinger, 300), ConfigError);
    // The value 300 did reach the server, so the refusal is the server's. The client takes over a
    // hop limit only once it is accepted, and the getter still gives the old one.
    EXPECT_EQ(std::get<1>(this->journal().template last<typename Commands::SetHopLimitCommand>()), 300);
    EXPECT_EQ(TypeParam::HopLimitGet(pinger), TypeParam::kExpected.firstHopLimit);
    EXPECT_THROW(TypeParam::TrafficClassSet(pinger, -1), ConfigError);
    EXPECT_EQ(TypeParam::TrafficClassGet(pinger), 0);
    TypeParam::TrafficClassSet(pinger, 16);
    EXPECT_EQ(TypeParam::TrafficClassGet(pinger), 16);
    EXPECT_THROW(pinger.EchoLoopIntervalSet(0), ConfigError);
    EXPECT_EQ(pinger.EchoLoopIntervalGet(), kEchoSecondNs);

    EXPECT_THROW(pinger.DataSizeSet(70000), ConfigError);
    EXPECT_EQ(pinger.DataSizeGet(), 56);
}

TYPED_TEST(EchoSessionTest, EverySettingTakesItsRangeAndRefusesWhatLiesOutside)
{
    using Session = typename TestFixture::Session;
    constexpr long long kMost = std::numeric_limits<long long>::max();
    struct Row {
        const char* name;
        // All setters take long long here so that one table can hold them. The casts to int lose
        // nothing, as those rows' limits, and the values one beyond them, fit an int.
        std::function<void(Session&, long long)> set;
        long long lowest;
        long long highest;
    };
    const Row rows[] = {
        {"hop limit", [](Session& s, long long v) { TypeParam::HopLimitSet(s, static_cast<int>(v)); }, 1, 255},
        {"traffic class", [](Session& s, long long v) { TypeParam::TrafficClassSet(s, static_cast<int>(v)); }, 0, 255},
        {"data size", [](Session& s, long long v) { s.DataSizeSet(static_cast<int>(v)); }, 0,
         TypeParam::kExpected.largestDataSize},
        {"loop interval", [](Session& s, long long v) { s.EchoLoopIntervalSet(v); }, 1, kMost},
        {"loop count", [](Session& s, long long v) { s.EchoLoopCountSet(v); }, 0, kMost},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NO_THROW(row.set(*this->pinger, row.lowest));
        EXPECT_NO_THROW(row.set(*this->pinger, row.highest));
        EXPECT_THROW(row.set(*this->pinger, row.lowest - 1), ConfigError);
        // Where the range ends at the largest long long there is no value above it to try, and
        // computing one would be signed overflow.
        if (row.highest != kMost) {
            EXPECT_THROW(row.set(*this->pinger, row.highest + 1), ConfigError);
        }
    }
}

TYPED_TEST(EchoSessionTest, TheDestinationAndTheLoopsTimingWaitUntilTheLoopHasSentItsCount)
{
    auto& pinger = *this->pinger;
    const std::string peer = TypeParam::Peer(*this->b);
    pinger.RemoteAddressSet(peer);
    pinger.EchoLoopCountSet(2);
    pinger.EchoLoopStart();
    EXPECT_THROW(pinger.EchoLoopIntervalSet(2 * kEchoSecondNs), InProgressError);
    EXPECT_THROW(pinger.EchoLoopCountSet(5), InProgressError);
    // Even the address already set is refused: what counts is that the loop runs, not whether the
    // value would change.
    EXPECT_THROW(pinger.RemoteAddressSet(peer), InProgressError);
    EXPECT_EQ(pinger.EchoLoopIntervalGet(), kEchoSecondNs);
    EXPECT_EQ(pinger.EchoLoopCountGet(), 2);
    TypeParam::HopLimitSet(pinger, 64); // not the loop's: taken while it runs

    this->sim.advanceClock(kEchoSecondNs); // the second and last request
    // No EchoLoopStop is needed. Having sent its 2 requests, at 0 s and at 1 s, the loop is over
    // and the same three setters are accepted.
    pinger.EchoLoopIntervalSet(2 * kEchoSecondNs);
    pinger.EchoLoopCountSet(5);
    pinger.RemoteAddressSet(peer);
    // Changing the timing and the destination starts no new loop, so the count stays at 2.
    EXPECT_EQ(this->CountersOf(pinger), (std::vector<long long>{0, 2, 2, 0}));
}

TYPED_TEST(EchoSessionTest, ANewTrafficClassWhileThePortRunsIsTakenOnlyWhereTheFamilyAllowsIt)
{
    auto& pinger = *this->pinger;
    BurstmillPort& port = this->a->PortGet();
    port.Start();
    if (TypeParam::kExpected.trafficClassWhileRunning) {
        TypeParam::TrafficClassSet(pinger, 16);
        EXPECT_EQ(TypeParam::TrafficClassGet(pinger), 16);
    } else {
        EXPECT_THROW(TypeParam::TrafficClassSet(pinger, 16), InProgressError);
        EXPECT_EQ(TypeParam::TrafficClassGet(pinger), 0);
    }
    port.Stop();
    // With the port stopped both families accept the change, so the refusal above came from the
    // running port and not from the value.
    TypeParam::TrafficClassSet(pinger, 32);
    EXPECT_EQ(TypeParam::TrafficClassGet(pinger), 32);
}

TYPED_TEST(EchoSessionTest, SendingWithoutADestinationIsRefusedByTheServer)
{
    EXPECT_THROW(this->pinger->EchoRequestSend(), ConfigError);
    EXPECT_THROW(this->pinger->EchoLoopStart(), ConfigError);
    // The refused calls left no trace: a request is not counted as sent when there is nowhere to
    // send it.
    EXPECT_EQ(this->CountersOf(*this->pinger), (std::vector<long long>{0, 0, 0, 0}));
}

TYPED_TEST(EchoSessionTest, DescriptionsShowTheSettingsAndTheCountersByName)
{
    auto& pinger = *this->pinger;
    const std::string fresh = pinger.DescriptionGet();
    EXPECT_NE(fresh.find(TypeParam::kExpected.sessionName), std::string::npos) << fresh;
    EXPECT_NE(fresh.find(std::string(TypeParam::kExpected.destinationAttribute) + ": (empty)"), std::string::npos)
        << fresh;
    EXPECT_NE(fresh.find("PacketSize: 56"), std::string::npos) << fresh;

    pinger.RemoteAddressSet(TypeParam::Peer(*this->b));
    pinger.EchoRequestSend();
    pinger.EchoRequestSend();
    const std::string counters = pinger.SessionInfoGet()->DescriptionGet();
    EXPECT_NE(counters.find(TypeParam::kExpected.infoName), std::string::npos) << counters;
    const auto rxReplies = counters.find("RxEchoReplies: 2");
    const auto txRequests = counters.find("TxEchoRequests: 2");
    // These two are assertions because the order is compared next, and npos, the largest position,
    // would make that comparison meaningless.
    ASSERT_NE(rxReplies, std::string::npos) << counters;
    ASSERT_NE(txRequests, std::string::npos) << counters;
    EXPECT_LT(rxReplies, txRequests) << counters;
    // The first letter is left out so that both Timestamp and timestamp would be found.
    EXPECT_EQ(counters.find("imestamp"), std::string::npos) << counters;
}

TYPED_TEST(EchoSessionTest, TheCountersAreMadeOnceAndTheirGettersSendNothing)
{
    using Commands = typename TestFixture::Commands;
    auto* info = this->pinger->SessionInfoGet();
    EXPECT_EQ(this->pinger->SessionInfoGet(), info);
    // Two calls of SessionInfoGet, one request: the first makes the object and reads the counters,
    // the second only returns it.
    EXPECT_EQ(this->journal().template count<typename Commands::GetSnapshot>(), 1u);
    EXPECT_EQ(info->RefreshTimestampGet(), this->sim.clockNs());
    this->sim.clearJournal();
    info->TxEchoRequestsGet();
    info->RefreshTimestampGet();
    EXPECT_TRUE(this->journal().entries().empty());
}

TYPED_TEST(EchoSessionTest, ABatchedRefreshAsksOnceForEverySessionInOrder)
{
    using Commands = typename TestFixture::Commands;
    auto* pinger = this->pinger;
    auto* second = this->a->ProtocolIcmpGet()->SessionAdd();
    second->RemoteAddressSet(TypeParam::Peer(*this->b));
    second->EchoRequestSend();
    // Getting the counters objects already reads them once, with second at 1 request. The journal
    // is cleared after that, and another request is sent, so only a real refresh can show 2 below.
    // The list runs against the order of creation, which tells the batch's order from it.
    std::vector<AbstractRefreshableResult*> infos{second->SessionInfoGet(), pinger->SessionInfoGet()};
    this->sim.clearJournal();
    second->EchoRequestSend();
    // RefreshResults only sends the request; the new values reach the counters objects through
    // AcceptResults.
    for (auto& pending : Detail::RefreshResults(pinger->getClient(), infos)) {
        pending->AcceptResults();
    }
    const auto batches = this->journal().requests(WireName<typename Commands::GetSnapshot>() + "/Batch");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(BurstmillTesting::Ids(batches[0]),
              (std::vector<Korbalux::RPC::RemoteId>{second->getRemoteId(), pinger->getRemoteId()}));
    EXPECT_EQ(second->SessionInfoGet()->TxEchoRequestsGet(), 2);
    EXPECT_EQ(pinger->SessionInfoGet()->TxEchoRequestsGet(), 0);
}

TYPED_TEST(EchoSessionTest, DestroyingRemovesSessionsOnTheServerOldestFirst)
{
    using Commands = typename TestFixture::Commands;
    auto* pinger = this->pinger;
    auto* protocol = this->a->ProtocolIcmpGet();
    auto* second = protocol->SessionAdd();
    auto* third = protocol->SessionAdd();
    // The ids are kept now because the sessions are gone by the time the destroy requests are
    // compared.
    const auto firstId = pinger->getRemoteId();
    const auto thirdId = third->getRemoteId();
    third->SessionInfoGet();
    protocol->SessionDestroy(*second);
    EXPECT_EQ(protocol->SessionGet(), (std::vector{pinger, third}));

    auto* other = this->b->ProtocolIcmpGet();
    other->SessionDestroy(*pinger); // not its session: nothing happens
    EXPECT_EQ(protocol->SessionGet().size(), 2u);

    // Without this, a destroy of second still under way could be journaled after the clearing and
    // make three calls of the two expected.
    this->Sync(); // the IPv4 family does not await the destroy of the second
    this->sim.clearJournal();
    // The stand-in connection has no BurstmillServer: the port goes through its interface.
    auto& port = this->a->PortGet();
    port.GetBurstmillInterface().PortDestroy(&port);
    const auto destroyed = this->journal().template calls<typename Commands::Destroy>();
    ASSERT_EQ(destroyed.size(), 2u);
    // Destroying the port takes the remaining sessions with it, in the order they were added:
    // pinger, then third.
    EXPECT_EQ(std::get<0>(destroyed[0]), firstId);
    EXPECT_EQ(std::get<0>(destroyed[1]), thirdId);
    EXPECT_EQ(this->template ServerCount<typename TypeParam::ServerObject>(), 0u);
}

// The client learns the command list when it connects: hidden from the start.
template <typename Echo>
class EchoOlderServerTest : public EchoSessionTest<Echo> {
protected:
    // Static because its result is an argument to the base class's constructor, which runs before
    // this class's own part exists.
    static sim::SimConfig WithoutSnapshot()
    {
        sim::SimConfig config = ManualClockConfig();
        config.hiddenCommands.insert(WireName<typename Echo::Family::Wire::GetSnapshot>());
        return config;
    }

    EchoOlderServerTest() : EchoSessionTest<Echo>(WithoutSnapshot()) {}
};

TYPED_TEST_SUITE(EchoOlderServerTest, Families, FamilyNames);

TYPED_TEST(EchoOlderServerTest, TheCountersAreReadThroughTheOlderCommandWithoutATimestamp)
{
    using Commands = typename TestFixture::Commands;
    auto* info = this->pinger->SessionInfoGet();
    // The older command brings the counters but no time, and 0 stands for that.
    EXPECT_EQ(info->RefreshTimestampGet(), 0);
    this->pinger->RemoteAddressSet(TypeParam::Peer(*this->b));
    this->pinger->EchoRequestSend();
    // The clock is moved on so that a refresh which did take over the server's time would show it;
    // the timestamp is still 0 afterwards.
    this->sim.advanceClock(kEchoSecondNs);
    this->sim.clearJournal();
    info->Refresh();
    EXPECT_EQ(this->journal().template count<typename Commands::GetCounters>(), 1u);
    EXPECT_EQ(info->TxEchoRequestsGet(), 1);
    EXPECT_EQ(info->RefreshTimestampGet(), 0);
}

// IPv4 only: requests off the subnet go to the gateway.
using ICMPEchoRoutingTest = EchoSessionTest<IPv4Echo>;

TEST_F(ICMPEchoRoutingTest, TheGatewayAnswersFromAnotherSubnet)
{
    b->IpSet("10.0.1.2/24");
    a->IpSet("10.0.0.1/24");
    a->GatewaySet("10.0.1.2"); // off a's subnet: only reached as the gateway itself
    pinger->RemoteAddressSet("10.0.1.2");
    pinger->EchoRequestSend();
    // The reply arrives because b, the gateway, holds the destination address itself. In the list
    // of IPv4Echo a destination off the subnet also goes to the gateway, but nobody holds it and
    // no reply is counted.
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 1, 1, 0}));
}

TEST_F(ICMPEchoRoutingTest, TheSimulatedRouterAnswersAtTheGatewayTheDhcpServerGave)
{
    a->ProtocolDhcpGet()->Perform();
    // The destination is read back from the configuration because the DHCP exchange chose it; the
    // test does not rely on a particular address.
    pinger->RemoteAddressSet(a->GatewayGet());
    pinger->EchoRequestSend();
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 1, 1, 0}));
}

// IPv6 only: the destroy is awaited, and its refusal is logged, not raised.
using ICMPv6EchoDestroyTest = EchoSessionTest<IPv6Echo>;

TEST_F(ICMPv6EchoDestroyTest, DestroyingWaitsForTheServerAndARefusalIsNotRaised)
{
    ICMPv6Protocol* protocol = a->ProtocolIcmpGet();
    ICMPv6EchoSession* second = protocol->SessionAdd();
    second->SessionInfoGet();
    protocol->SessionDestroy(*second);
    // Read without a Sync first: if the destroy were not awaited, the server could still hold two
    // sessions here.
    EXPECT_EQ(ServerCount<sim::EchoV6SessionObject>(), 1u); // awaited: gone already

    // Added only after the first destroy, so the refusal meets pinger's.
    sim.addFault(sim::Fault::Throw(WireName<Wire::ICMPv6::EchoCommands::Destroy>(), {"ConfigError"}, "refused"));
    protocol->SessionDestroy(*pinger);
    // The client drops the session from its list although the server refused to destroy it.
    EXPECT_TRUE(protocol->SessionGet().empty());
}

} // namespace
} // namespace API::Testing
