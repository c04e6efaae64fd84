/*
 * Runs IPv6 echo sessions between two simulated hosts, checking the commands the client sends
 * against the journal and the traffic against counters refreshed from the server. The fixture
 * gives both hosts an address on the same /64 and sets no gateway, so destinations elsewhere stay
 * silent. Several expectations differ from those for IPv4 sessions: a refused data size is not
 * kept, an address is read back as it was written, and destroying a session waits for the server.
 * Tests that compare commands clear the journal first, since creating sessions and counter objects
 * sends commands too.
 */
#include "api/icmp/ICMPv6EchoSession.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/icmp/ICMPv6EchoSessionInfo.h"
#include "api/icmp/ICMPv6Protocol.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServer.h"
#include "communication/commands/ICMPv6.h"
#include "sim/Fault.h"
#include "sim/icmp/EchoSessionObject.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

namespace Echo6 = Wire::ICMPv6;
constexpr long long kEcho6SecondNs = 1'000'000'000;

// Hosts a (2001:db8::1) and b (2001:db8::2) on one segment; a pings.
class ICMPv6EchoSessionTest : public TwoHosts<IPv6Configuration> {
protected:
    ICMPv6EchoSessionTest()
    {
        a->IpManualAdd("2001:db8::1/64");
        b->IpManualAdd("2001:db8::2/64");
        pinger = a->ProtocolIcmpGet()->SessionAdd();
        // Must stay after the SessionAdd, whose five commands would otherwise head the exact list
        // that the first test compares.
        sim.clearJournal();
    }

    // The four counters as the server has them now: rx requests, rx replies,
    // tx requests, tx replies.
    static std::vector<long long> CountersOf(ICMPv6EchoSession& session)
    {
        // Fetches before reading, because the getters only return what the last fetch brought.
        ICMPv6EchoSessionInfo* info = session.SessionInfoGet();
        info->Refresh();
        return {info->RxEchoRequestsGet(), info->RxEchoRepliesGet(), info->TxEchoRequestsGet(),
                info->TxEchoRepliesGet()};
    }

    ICMPv6EchoSession* pinger = nullptr;
};

TEST_F(ICMPv6EchoSessionTest, ANewSessionCreatesItselfSendsItsDefaultsAndReadsThemWithoutAsking)
{
    ICMPv6EchoSession* session = a->ProtocolIcmpGet()->SessionAdd(70000);
    // Type and order are both fixed here. The traffic class has a readable default of 0 but no
    // command in the list, so the client does not send it on creation.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<Echo6::CreateSession>(), WireName<Echo6::SetDataSize>(),
                                        WireName<Echo6::SetEchoLoopCount>(), WireName<Echo6::SetEchoLoopInterval>(),
                                        WireName<Echo6::SetHopLimit>()}));
    EXPECT_EQ(std::get<1>(journal().last<Echo6::CreateSession>()), 70000);
    EXPECT_EQ(std::get<1>(journal().last<Echo6::SetHopLimit>()), 128);
    sim.clearJournal();
    EXPECT_EQ(session->IdentifierGet(), 70000);
    EXPECT_EQ(session->RemoteAddressGet(), "");
    EXPECT_EQ(session->HopLimitGet(), 128);
    EXPECT_EQ(session->TrafficClassGet(), 0);
    EXPECT_EQ(session->DataSizeGet(), 56);
    EXPECT_EQ(session->EchoLoopIntervalGet(), kEcho6SecondNs);
    EXPECT_EQ(session->EchoLoopCountGet(), std::numeric_limits<long long>::max());
    EXPECT_EQ(session->GetICMPv6Protocol(), a->ProtocolIcmpGet());
    // The list keeps the order of creation, with the fixture's session first.
    EXPECT_EQ(a->ProtocolIcmpGet()->SessionGet(), (std::vector<ICMPv6EchoSession*>{pinger, session}));
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(ICMPv6EchoSessionTest, ARefusedCreationAddsNothingAndStillUsesUpItsIdentifier)
{
    // The fault hits the creation itself, so there is no session on the server to remove, unlike a
    // fault in one of the later settings.
    sim.addFault(sim::Fault::Throw(WireName<Echo6::CreateSession>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(a->ProtocolIcmpGet()->SessionAdd(), ConfigError);
    EXPECT_EQ(a->ProtocolIcmpGet()->SessionGet(), (std::vector<ICMPv6EchoSession*>{pinger}));
    const int next = a->ProtocolIcmpGet()->SessionAdd()->IdentifierGet();
    // The identifier is taken before the command is sent and is not given back. If the pinger has
    // 41, the refused session used 42 and the next gets 43; the modulo covers the wrap, where
    // 65535 is followed by 0 and then 1.
    EXPECT_EQ(next, (pinger->IdentifierGet() + 2) % 65536);
}

TEST_F(ICMPv6EchoSessionTest, EchoesBetweenTwoPortsAreCountedAtBothEnds)
{
    ICMPv6EchoSession* answering = b->ProtocolIcmpGet()->SessionAdd();
    pinger->RemoteAddressSet("2001:db8::2");
    pinger->EchoRequestSend();

    // The interval is left at its default of one second, which the clock steps below rely on.
    // Three loop requests and the single one before them make the final 4.
    pinger->EchoLoopCountSet(3);
    pinger->EchoLoopStart(); // the first request goes at once
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 2, 2, 0}));
    sim.advanceClock(kEcho6SecondNs);
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 3, 3, 0}));
    sim.advanceClock(10 * kEcho6SecondNs); // the loop ends at its count
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 4, 4, 0}));
    EXPECT_EQ(CountersOf(*answering), (std::vector<long long>{4, 0, 0, 4}));

    pinger->EchoStatisticsClear();
    EXPECT_EQ(CountersOf(*pinger), (std::vector<long long>{0, 0, 0, 0}));
}

TEST_F(ICMPv6EchoSessionTest, OnlyAnAddressSomeoneOnTheSegmentHoldsAnswers)
{
    struct Case {
        // A std::string that owns its text, because one row takes its address from host b at run
        // time.
        std::string destination;
        std::vector<long long> counters;
    };
    const Case cases[] = {
        {"2001:db8:0:0::2", {0, 1, 1, 0}},   // the other port, written longer; kept as written
        {b->IpLinkLocalGet(), {0, 1, 1, 0}}, // the other port's link-local address
        {"2001:db8::1", {1, 1, 1, 1}},       // the sender itself, which also answers
        {"2001:db8::99", {0, 0, 1, 0}},      // nobody
        {"2001:db9::2", {0, 0, 1, 0}},       // elsewhere: nothing is routed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        pinger->EchoStatisticsClear();
        pinger->RemoteAddressSet(c.destination);
        // The first row is another spelling of 2001:db8::2. It must reach the same host and still
        // be read back with its extra zeros, so the client may parse the text but must not store a
        // normalised form.
        EXPECT_EQ(pinger->RemoteAddressGet(), c.destination);
        pinger->EchoRequestSend();
        EXPECT_EQ(CountersOf(*pinger), c.counters);
    }
}

TEST_F(ICMPv6EchoSessionTest, AnIPv4OrMalformedAddressSendsNothingAndKeepsThePreviousOne)
{
    pinger->RemoteAddressSet("2001:db8::2");
    sim.clearJournal();
    // The first text is a valid address of the wrong family and the second contains a digit that
    // is not hexadecimal. Both must raise the same exception type.
    for (const std::string text : {"10.0.0.2", "2001:db8::g", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(pinger->RemoteAddressSet(text), PrivateExceptions::BadIPAddress);
        EXPECT_EQ(pinger->RemoteAddressGet(), "2001:db8::2");
    }
    // Nothing was sent for any of the texts, so the refusals come from the client itself.
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(ICMPv6EchoSessionTest, ARefusedSettingKeepsItsValue)
{
    EXPECT_THROW(pinger->HopLimitSet(300), ConfigError);
    // The journal proves that the value was sent and refused by the server; 300 exceeds the 8 bits
    // of the hop limit field.
    EXPECT_EQ(std::get<1>(journal().last<Echo6::SetHopLimit>()), 300);
    EXPECT_EQ(pinger->HopLimitGet(), 128);
    EXPECT_THROW(pinger->TrafficClassSet(-1), ConfigError);
    EXPECT_EQ(pinger->TrafficClassGet(), 0);
    pinger->TrafficClassSet(16);
    EXPECT_EQ(pinger->TrafficClassGet(), 16);
    EXPECT_THROW(pinger->DataSizeSet(70000), ConfigError);
    // The old size survives because it is replaced only after the server accepts, whereas an IPv4
    // session would now report 70000.
    EXPECT_EQ(pinger->DataSizeGet(), 56);
    EXPECT_THROW(pinger->EchoRequestSend(), ConfigError); // no destination yet
}

TEST_F(ICMPv6EchoSessionTest, DescriptionsShowTheSettingsAndTheCountersByName)
{
    const std::string fresh = pinger->DescriptionGet();
    EXPECT_NE(fresh.find("ICMPv6EchoSession"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("Remote Address: (empty)"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("PacketSize: 56"), std::string::npos) << fresh;

    pinger->RemoteAddressSet("2001:db8::2");
    pinger->EchoRequestSend();
    pinger->EchoRequestSend();
    // Creating the counters here, after the two requests, fetches a snapshot that already includes
    // them.
    const std::string counters = pinger->SessionInfoGet()->DescriptionGet();
    EXPECT_NE(counters.find("ICMPv6EchoSessionInfo"), std::string::npos) << counters;
    EXPECT_NE(counters.find("RxEchoReplies: 2"), std::string::npos) << counters;
    EXPECT_NE(counters.find("TxEchoRequests: 2"), std::string::npos) << counters;
    // Leaving out the first letter catches the word in either capitalisation.
    EXPECT_EQ(counters.find("imestamp"), std::string::npos) << counters;
}

TEST_F(ICMPv6EchoSessionTest, DestroyingWaitsForTheServerAndARefusalIsNotRaised)
{
    ICMPv6Protocol* protocol = a->ProtocolIcmpGet();
    ICMPv6EchoSession* second = protocol->SessionAdd();
    second->SessionInfoGet();
    protocol->SessionDestroy(*second);
    // Read without any synchronising step: the call returns only after the server has removed the
    // session. The one left is the pinger.
    EXPECT_EQ(ServerCount<sim::EchoV6SessionObject>(), 1u); // awaited: gone already

    sim.addFault(sim::Fault::Throw(WireName<Echo6::DestroySession>(), {"ConfigError"}, "refused"));
    // An exception escaping from this call would fail the test. The client drops the session from
    // its list even though the server refused to destroy it, so callers get no sign of the
    // refusal.
    protocol->SessionDestroy(*pinger);
    EXPECT_TRUE(protocol->SessionGet().empty());
}

TEST_F(ICMPv6EchoSessionTest, DestroyingThePortRemovesItsSessionsOldestFirst)
{
    ICMPv6EchoSession* second = a->ProtocolIcmpGet()->SessionAdd();
    // Copied before the port goes, since the session objects do not outlive it.
    const auto firstId = pinger->getRemoteId();
    const auto secondId = second->getRemoteId();
    sim.clearJournal();
    // The stand-in connection has no BurstmillServer: the port goes through its interface.
    a->PortGet().GetBurstmillInterface().PortDestroy(&a->PortGet());
    const auto destroyed = journal().calls<Echo6::DestroySession>();
    // Stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(std::get<0>(destroyed[0]), firstId);
    EXPECT_EQ(std::get<0>(destroyed[1]), secondId);
    EXPECT_EQ(ServerCount<sim::EchoV6SessionObject>(), 0u);
}

} // namespace
} // namespace API::Testing
