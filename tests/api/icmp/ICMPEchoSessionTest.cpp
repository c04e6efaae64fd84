/*
 * Runs IPv4 echo sessions end to end against a simulated server and checks them from two sides.
 * The journal shows which commands the client sent and in what order; the counters, refreshed from
 * the server, show what the sent echoes led to. Tests clear the journal just before the step they
 * examine, because session creation and counter objects send commands of their own. Simulated time
 * moves when a test advances the clock, so the echo loop counts are exact and need no waiting. The
 * fixtures at the top supply the hosts and one ready session, and a derived fixture repeats the
 * counter check against a server that lacks the snapshot command.
 */
#include "api/icmp/ICMPEchoSession.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "api/icmp/ICMPEchoSessionInfo.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/ICMP.h"
#include "sim/Fault.h"
#include "sim/icmp/EchoSessionObject.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

namespace Echo = Wire::ICMPv4;
// Loop intervals and the simulated clock both count nanoseconds, so this value serves as the
// expected default interval and as the step for advancing the clock.
constexpr long long kEchoSecondNs = 1'000'000'000;

// Hosts a (10.0.0.1) and b (10.0.0.2) on one /24, b the gateway of a; a pings.
class ICMPEchoSessionTest : public TwoHosts<IPv4Configuration> {
protected:
    // The configuration is a parameter because it must be settled before the base class connects;
    // a derived fixture can change the server only through here.
    explicit ICMPEchoSessionTest(sim::SimConfig config = ManualClockConfig()) : TwoHosts(std::move(config))
    {
        a->IpSet("10.0.0.1/24");
        b->IpSet("10.0.0.2/24");
        a->GatewaySet("10.0.0.2");
        // This session is present in each test, so session lists and server object counts include
        // it.
        pinger = a->ProtocolIcmpGet()->SessionAdd();
        // Clearing comes last, so that the setup commands above do not show up in a test's exact
        // command list.
        sim.clearJournal();
    }

    // The four counters as the server has them now: rx requests, rx replies,
    // tx requests, tx replies.
    static std::vector<long long> CountersOf(ICMPEchoSession& session)
    {
        // The info object is created once per session and its getters return the values of the
        // last fetch. Without the Refresh, a second call in the same test would compare stale
        // numbers.
        ICMPEchoSessionInfo* info = session.SessionInfoGet();
        info->Refresh();
        return {info->RxEchoRequestsGet(), info->RxEchoRepliesGet(), info->TxEchoRequestsGet(),
                info->TxEchoRepliesGet()};
    }

    ICMPEchoSession* pinger = nullptr;
};

TEST_F(ICMPEchoSessionTest, ANewSessionSendsItsDefaultsInOrderAndReadsThemWithoutAsking)
{
    // 70000 does not fit the 16-bit identifier of an echo packet, yet it is sent and read back
    // unchanged: the client neither wraps nor rejects it.
    ICMPEchoSession* session = a->ProtocolIcmpGet()->SessionAdd(70000);
    // Comparing the whole list also proves what is absent: no command goes out for the type of
    // service or the destination, although both have readable defaults.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<Echo::CreateSession>(), WireName<Echo::SetDataSize>(),
                                        WireName<Echo::SetEchoLoopCount>(), WireName<Echo::SetEchoLoopInterval>(),
                                        WireName<Echo::SetTTL>()}));
    EXPECT_EQ(std::get<1>(journal().last<Echo::CreateSession>()), 70000);
    EXPECT_EQ(std::get<1>(journal().last<Echo::SetEchoLoopCount>()), std::numeric_limits<long long>::max());
    sim.clearJournal();
    EXPECT_EQ(session->IdentifierGet(), 70000);
    EXPECT_EQ(session->RemoteAddressGet(), "");
    EXPECT_EQ(session->TtlGet(), 255);
    EXPECT_EQ(session->TypeOfServiceGet(), 0);
    EXPECT_EQ(session->DataSizeGet(), 56);
    EXPECT_EQ(session->EchoLoopIntervalGet(), kEchoSecondNs);
    EXPECT_EQ(session->EchoLoopCountGet(), std::numeric_limits<long long>::max());
    EXPECT_EQ(session->GetICMPProtocol(), a->ProtocolIcmpGet());
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(ICMPEchoSessionTest, ASessionWhoseSettingsAreRefusedIsRemovedAgainAndNotListed)
{
    // SetTTL is the last of the five setup commands, so the session already exists on the server
    // when the fault strikes. That is why exactly one DestroySession must follow.
    sim.addFault(sim::Fault::Throw(WireName<Echo::SetTTL>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(a->ProtocolIcmpGet()->SessionAdd(), ConfigError);
    EXPECT_EQ(journal().count<Echo::DestroySession>(), 1u);
    EXPECT_EQ(a->ProtocolIcmpGet()->SessionGet(), (std::vector<ICMPEchoSession*>{pinger}));
    EXPECT_EQ(ServerCount<sim::EchoSessionObject>(), 1u);
}

TEST_F(ICMPEchoSessionTest, GeneratedIdentifiersFollowOneSequenceAcrossPortsAndAGivenOneLeavesItAlone)
{
    const int first = a->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    // An explicit -1 counts as a given identifier, not as a request to generate one. If it took a
    // number from the sequence, the next session would get first + 2.
    b->ProtocolIcmpGet()->SessionAdd(-1);
    const int second = b->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 65535);
    EXPECT_EQ(second, (first + 1) % 65536);
    // Adding 65535 modulo 65536 steps back by one without going negative. If first is 42 the
    // pinger has 41; if first is 0 it has 65535.
    EXPECT_EQ(pinger->IdentifierGet(), (first + 65535) % 65536);
}

TEST_F(ICMPEchoSessionTest, EchoesBetweenTwoPortsAreCountedAtBothEnds)
{
    // Host b replies even without a session, as other tests here show; this one exists so that the
    // receiving end has counters to read.
    ICMPEchoSession* answering = b->ProtocolIcmpGet()->SessionAdd();
    pinger->RemoteAddressSet("10.0.0.2");
    pinger->EchoRequestSend();

    pinger->EchoLoopIntervalSet(kEchoSecondNs);
    pinger->EchoLoopCountSet(3);
    pinger->EchoLoopStart(); // the first request goes at once
    // One single request plus the first of the loop makes 2. The second loop request falls due
    // after one second, giving 3, and the third brings the total to 4, where the remaining nine
    // seconds leave it.
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 2, 2, 0}));
    sim.advanceClock(kEchoSecondNs);
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 3, 3, 0}));
    sim.advanceClock(10 * kEchoSecondNs); // the loop ends at its count
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 4, 4, 0}));
    // The mirror image of the pinger: its 4 requests sent are received here, and the 4 replies
    // sent here are the ones it received.
    EXPECT_EQ(CountersOf(*answering), (std::vector<long long>{4, 0, 0, 4}));

    pinger->EchoStatsClear();
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 0, 0, 0}));
}

TEST_F(ICMPEchoSessionTest, AStoppedLoopSendsNoMore)
{
    pinger->RemoteAddressSet("10.0.0.2");
    pinger->EchoLoopStart();
    // With the default interval, requests go out at 0, 1 and 2 seconds, the one due exactly at the
    // end included, hence 3. The default count is practically endless, so only the stop can end
    // this loop.
    sim.advanceClock(2 * kEchoSecondNs);
    pinger->EchoLoopStop();
    sim.advanceClock(5 * kEchoSecondNs);
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 3, 3, 0}));
    pinger->EchoLoopStop(); // no loop runs: no error
}

TEST_F(ICMPEchoSessionTest, OnlyAnAddressSomeoneHoldsAnswers)
{
    struct Case {
        const char* destination;
        // Same order as CountersOf. For the sender's own address one request moves all four
        // values, since the same session sends, receives, answers and gets the reply.
        std::vector<long long> counters;
    };
    const Case cases[] = {
        {"10.0.0.2", {0, 1, 1, 0}},    // the other port
        {"10.0.0.1", {1, 1, 1, 1}},    // the sender itself, which also answers
        {"10.0.0.99", {0, 0, 1, 0}},   // nobody on the subnet
        {"192.168.7.1", {0, 0, 1, 0}}, // off the subnet: the gateway routes, nobody answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // The rows share one session, so the counters start from zero each time and a row's
        // numbers do not depend on the rows before it.
        pinger->EchoStatsClear();
        pinger->RemoteAddressSet(c.destination);
        pinger->EchoRequestSend();
        EXPECT_EQ(CountersOf(*pinger), c.counters);
    }
}

TEST_F(ICMPEchoSessionTest, TheGatewayAnswersFromAnotherSubnet)
{
    b->IpSet("10.0.1.2/24");
    a->IpSet("10.0.0.1/24");
    a->GatewaySet("10.0.1.2"); // off a's subnet: only reached as the gateway itself
    pinger->RemoteAddressSet("10.0.1.2");
    pinger->EchoRequestSend();
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 1, 1, 0}));
}

TEST_F(ICMPEchoSessionTest, TheSimulatedRouterAnswersAtTheGatewayTheDhcpServerGave)
{
    a->ProtocolDhcpGet()->Perform();
    // Read after Perform, so the destination follows whatever gateway the lease brought instead of
    // a literal that must match the simulator.
    pinger->RemoteAddressSet(a->GatewayGet());
    pinger->EchoRequestSend();
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 1, 1, 0}));
}

TEST_F(ICMPEchoSessionTest, AnAddressTheClientRefusesSendsNothingAndKeepsThePreviousOne)
{
    pinger->RemoteAddressSet("10.0.0.2");
    sim.clearJournal();
    for (const std::string text : {"10.0.0.256", "10.0.0", "ten.0.0.1", ""}) {
        SCOPED_TRACE(text);
        // A plain try block instead of EXPECT_THROW, because the message is examined too: it must
        // quote the refused text. Another exception type is not caught here and fails the test.
        try {
            pinger->RemoteAddressSet(text);
            ADD_FAILURE() << "no exception";
        } catch (const PrivateExceptions::BadIPAddress& error) {
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
        EXPECT_EQ(pinger->RemoteAddressGet(), "10.0.0.2");
    }
    // An empty journal after the whole loop shows that the address is checked in the client,
    // before anything is sent.
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(ICMPEchoSessionTest, ARefusedSettingKeepsItsValueExceptTheDataSizeWhichIsKeptFirst)
{
    EXPECT_THROW(pinger->TtlSet(300), ConfigError);
    // The 300 did reach the server, so the refusal is the server's. The client stores the new
    // value only after acceptance and therefore still reads 255.
    EXPECT_EQ(std::get<1>(journal().last<Echo::SetTTL>()), 300);
    EXPECT_EQ(pinger->TtlGet(), 255);
    EXPECT_THROW(pinger->TypeOfServiceSet(-1), ConfigError);
    EXPECT_EQ(pinger->TypeOfServiceGet(), 0);
    pinger->TypeOfServiceSet(16);
    EXPECT_EQ(pinger->TypeOfServiceGet(), 16);
    EXPECT_THROW(pinger->EchoLoopIntervalSet(0), ConfigError);
    EXPECT_EQ(pinger->EchoLoopIntervalGet(), kEchoSecondNs);

    EXPECT_THROW(pinger->DataSizeSet(70000), ConfigError);
    // The data size is stored before it is sent, so the getter reports 70000 although the server
    // refused it. The IPv6 session keeps its old value in the same case.
    EXPECT_EQ(pinger->DataSizeGet(), 70000);
}

TEST_F(ICMPEchoSessionTest, SendingWithoutADestinationIsRefusedByTheServer)
{
    EXPECT_THROW(pinger->EchoRequestSend(), ConfigError);
    EXPECT_THROW(pinger->EchoLoopStart(), ConfigError);
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 0, 0, 0}));
}

TEST_F(ICMPEchoSessionTest, DescriptionsShowTheSettingsAndTheCountersByName)
{
    const std::string fresh = pinger->DescriptionGet();
    EXPECT_NE(fresh.find("ICMPSession"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("DestinationIP: (empty)"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("PacketSize: 56"), std::string::npos) << fresh;

    pinger->RemoteAddressSet("10.0.0.2");
    pinger->EchoRequestSend();
    pinger->EchoRequestSend();
    // The counters are first created here, after both requests, and creation fetches a snapshot,
    // so no Refresh is needed to see 2.
    const std::string counters = pinger->SessionInfoGet()->DescriptionGet();
    EXPECT_NE(counters.find("ICMPEchoSessionInfo"), std::string::npos) << counters;
    const auto rxReplies = counters.find("RxEchoReplies: 2");
    const auto txRequests = counters.find("TxEchoRequests: 2");
    // These must be assertions: a missing entry gives npos, the largest value, and the order check
    // below would pass if only the second one were missing.
    ASSERT_NE(rxReplies, std::string::npos) << counters;
    ASSERT_NE(txRequests, std::string::npos) << counters;
    EXPECT_LT(rxReplies, txRequests) << counters;
    // The first letter is left out so that both "Timestamp" and "timestamp" would be found.
    EXPECT_EQ(counters.find("imestamp"), std::string::npos) << counters;
}

TEST_F(ICMPEchoSessionTest, TheCountersAreMadeOnceAndTheirGettersSendNothing)
{
    ICMPEchoSessionInfo* info = pinger->SessionInfoGet();
    EXPECT_EQ(pinger->SessionInfoGet(), info);
    EXPECT_EQ(journal().count<Echo::SessionInfo::GetCumulativeSnapshot>(), 1u);
    // Exact equality works because the clock stands still between the fetch and this line.
    EXPECT_EQ(info->RefreshTimestampGet(), sim.clockNs());
    sim.clearJournal();
    info->TxEchoRequestsGet();
    info->RefreshTimestampGet();
    EXPECT_TRUE(journal().entries().empty());
}

// The client learns the command list when it connects: hidden from the start.
class ICMPEchoOlderServerTest : public ICMPEchoSessionTest {
protected:
    // Static, because it runs while the base class argument is being built, before any member of
    // the fixture exists.
    static sim::SimConfig WithoutSnapshot()
    {
        sim::SimConfig config = ManualClockConfig();
        config.hiddenCommands.insert(WireName<Echo::SessionInfo::GetCumulativeSnapshot>());
        return config;
    }

    ICMPEchoOlderServerTest() : ICMPEchoSessionTest(WithoutSnapshot()) {}
};

TEST_F(ICMPEchoOlderServerTest, TheCountersAreReadThroughTheOlderCommandWithoutATimestamp)
{
    ICMPEchoSessionInfo* info = pinger->SessionInfoGet();
    EXPECT_EQ(info->RefreshTimestampGet(), 0);
    pinger->RemoteAddressSet("10.0.0.2");
    pinger->EchoRequestSend();
    // Moves the clock on, so that a timestamp taken from it would differ from the expected 0.
    sim.advanceClock(kEchoSecondNs);
    sim.clearJournal();
    info->Refresh();
    EXPECT_EQ(journal().count<Echo::GetStats>(), 1u);
    EXPECT_EQ(info->TxEchoRequestsGet(), 1);
    EXPECT_EQ(info->RefreshTimestampGet(), 0);
}

TEST_F(ICMPEchoSessionTest, ABatchedRefreshAsksOnceForEverySessionInOrder)
{
    ICMPEchoSession* second = a->ProtocolIcmpGet()->SessionAdd();
    second->RemoteAddressSet("10.0.0.2");
    second->EchoRequestSend();
    // Deliberately newest first: the batch must follow the order of this list, not that of
    // creation. Creating the infos fetches a snapshot for each, so it has to happen before the
    // journal is cleared.
    std::vector<AbstractRefreshableResult*> infos{second->SessionInfoGet(), pinger->SessionInfoGet()};
    sim.clearJournal();
    // The info was made after one request and holds 1; only the batched refresh can raise it to
    // the 2 expected below.
    second->EchoRequestSend();
    for (auto& pending : Detail::RefreshResults(pinger->getClient(), infos)) {
        pending->AcceptResults();
    }
    const auto batches = journal().requests(WireName<Echo::SessionInfo::GetCumulativeSnapshot>() + "/Batch");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(BurstmillTesting::Ids(batches[0]),
              (std::vector<Korbalux::RPC::RemoteId>{second->getRemoteId(), pinger->getRemoteId()}));
    EXPECT_EQ(second->SessionInfoGet()->TxEchoRequestsGet(), 2);
    EXPECT_EQ(pinger->SessionInfoGet()->TxEchoRequestsGet(), 0);
}

TEST_F(ICMPEchoSessionTest, DestroyingRemovesSessionsOnTheServerOldestFirst)
{
    ICMPProtocol* protocol = a->ProtocolIcmpGet();
    ICMPEchoSession* second = protocol->SessionAdd();
    ICMPEchoSession* third = protocol->SessionAdd();
    // The ids are copied now because the session objects are gone once the port is destroyed.
    const auto firstId = pinger->getRemoteId();
    const auto thirdId = third->getRemoteId();
    third->SessionInfoGet();
    protocol->SessionDestroy(*second);
    EXPECT_EQ(protocol->SessionGet(), (std::vector<ICMPEchoSession*>{pinger, third}));

    ICMPProtocol* other = b->ProtocolIcmpGet();
    other->SessionDestroy(*pinger); // not its session: nothing happens
    EXPECT_EQ(protocol->SessionGet().size(), 2u);

    // Without this wait the pending destroy could land in the journal after it is cleared and be
    // counted as a third one.
    Sync(); // the destroy of the second is not awaited
    sim.clearJournal();
    // The stand-in connection has no BurstmillServer: the port goes through its interface.
    a->PortGet().GetBurstmillInterface().PortDestroy(&a->PortGet());
    const auto destroyed = journal().calls<Echo::DestroySession>();
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(std::get<0>(destroyed[0]), firstId);
    EXPECT_EQ(std::get<0>(destroyed[1]), thirdId);
    EXPECT_EQ(ServerCount<sim::EchoSessionObject>(), 0u);
}

} // namespace
} // namespace API::Testing
