/*
 * Runs the DHCPv4 client of two simulated hosts against the simulator's DHCP server and checks the
 * leases, counters, retransmissions and commands that result. A test gets a client with
 * ProtocolDhcpGet, starts an exchange with Perform or PerformAsync, then reads the outcome from
 * the host, the session information or the journal of commands. The fixture sets the pool size:
 * 100 addresses where the hosts must not compete, one where a second client has to fail. Session
 * counters are a cached snapshot, so a test that already holds the session object calls Refresh
 * before reading new values. The tests move the clock themselves, which lets them compare time
 * stamps exactly.
 */
#include "api/dhcp/DHCPv4Protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv4SessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "common/Duration.h"
#include "communication/commands/DHCPv4.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpClients.h"
#include "tests/support/TwoHosts.h"
#include "sim/dhcp/DhcpSettings.h"

namespace API::Testing {
namespace {

namespace Dhcp4Wire = Wire::DHCPv4;

constexpr long long kDhcp4SecondNs = 1'000'000'000LL;

// A server whose segment has `poolSize` DHCPv4 addresses, the default lease.
sim::SimConfig Dhcp4Pool(long long poolSize)
{
    sim::SimConfig config = ManualClockConfig();
    config.settings<sim::DHCPSettings>().v4.poolSize = poolSize;
    return config;
}

class DHCPv4ProtocolTest : public TwoHosts<IPv4Configuration> {
protected:
    // Derived fixtures hand in their own finished configuration. The default of 100 addresses
    // keeps the two hosts from competing for one.
    explicit DHCPv4ProtocolTest(sim::SimConfig config = Dhcp4Pool(100)) : TwoHosts(std::move(config)) {}

    // Telling a collected asynchronous result from a new exchange needs this count: both look the
    // same on the host, but only a new exchange adds a Perform command to the journal.
    std::size_t Performs() { return journal().count<Dhcp4Wire::Perform>(); }

    // Destroys the host's port as a script does, with its layers and their DHCP client.
    void DestroyPort(IPv4Configuration*& host)
    {
        // The port has to be fetched before the configuration goes away with it. The parameter is
        // a reference to the pointer, so the caller's own pointer becomes null and cannot be used
        // by mistake afterwards.
        BurstmillPort& port = host->PortGet();
        port.GetBurstmillInterface().PortDestroy(&port);
        host = nullptr;
    }
};

class DHCPv4ExhaustedPoolTest : public DHCPv4ProtocolTest {
protected:
    // With a single address the first client to bind holds it, and another client's Perform throws
    // DHCPFailed until the lease is released or runs out.
    DHCPv4ExhaustedPoolTest() : DHCPv4ProtocolTest(Dhcp4Pool(1)) {}
};

TEST_F(DHCPv4ProtocolTest, ALeaseConfiguresTheHostWithWhatTheServerHandedOut)
{
    // The order decides the addresses: a asks first and gets .100, b gets the next one, .101.
    a->ProtocolDhcpGet()->Perform();
    b->ProtocolDhcpGet()->Perform();

    EXPECT_EQ(a->IpGet(), "192.0.2.100");
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.0");
    EXPECT_EQ(a->GatewayGet(), "192.0.2.1");
    EXPECT_EQ(b->IpGet(), "192.0.2.101");
    // The other hosts of the segment find the leased address.
    EXPECT_EQ(b->Resolve("192.0.2.100"), kMacA);

    // The session information is first fetched after the exchange, so its initial counters already
    // include it and no Refresh is needed.
    DHCPv4SessionInfo* session = a->ProtocolDhcpGet()->DHCPv4SessionInfoGet();
    EXPECT_EQ(session->DHCPServerAddrGet(), "192.0.2.1");
    EXPECT_EQ(session->SiAddrGet(), "0.0.0.0");
    EXPECT_EQ(session->GiAddrGet(), "0.0.0.0");
    EXPECT_EQ(session->LeaseTimeGet(), 3600 * kDhcp4SecondNs);
    EXPECT_NE(session->TransactionIDGet(), 0);
    // The keys are the standard DHCP option codes, among them 1 for the subnet mask, 3 for the
    // router and 51 for the lease time. Options 58 and 59 are the renewal and rebinding times,
    // derived from the lease: 3600 / 2 = 1800 and 3600 * 7 / 8 = 3150.
    const std::map<long long, std::string> options{{1, "255.255.255.0"}, {3, "192.0.2.1"}, {6, "192.0.2.53"},
                                                   {15, "sim.test"},     {51, "3600"},     {54, "192.0.2.1"},
                                                   {58, "1800"},         {59, "3150"}};
    EXPECT_EQ(session->DHCPOptionGet(), options);
    // The exchange takes no simulated time, so the stamps of all four messages and of the refresh
    // equal this one reading.
    const long long now = sim.clockNs();
    EXPECT_EQ(session->TxGet(), 2); // Discover, Request
    EXPECT_EQ(session->RxGet(), 2); // Offer, Ack
    EXPECT_EQ(session->DiscoverTimestampLastGet(), now);
    EXPECT_EQ(session->OfferTimestampLastGet(), now);
    EXPECT_EQ(session->RequestTimestampLastGet(), now);
    EXPECT_EQ(session->AckTimestampLastGet(), now);
    EXPECT_EQ(session->RefreshTimestampGet(), now);
}

TEST_F(DHCPv4ExhaustedPoolTest, EverySegmentHasAServerWithAPoolOfItsOwn)
{
    // VLAN 7 puts b on a segment of its own. Both hosts can then bind .100 although each pool has
    // one address; with a shared pool b's Perform would throw.
    SetVlanIds(*b, {7});
    a->ProtocolDhcpGet()->Perform();
    b->ProtocolDhcpGet()->Perform();
    EXPECT_EQ(a->IpGet(), "192.0.2.100");
    EXPECT_EQ(b->IpGet(), "192.0.2.100");
}

class DHCPv4WithoutServerTest : public DHCPv4ProtocolTest {
protected:
    // The base fixture takes a finished configuration when it is constructed, so the server is
    // switched off inside a lambda that runs before it.
    DHCPv4WithoutServerTest()
        : DHCPv4ProtocolTest([] {
              sim::SimConfig config = Dhcp4Pool(100);
              config.settings<sim::DHCPSettings>().v4.enabled = false;
              return config;
          }())
    {
    }
};

TEST_F(DHCPv4WithoutServerTest, WithoutAServerEveryDiscoverGoesUnanswered)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    EXPECT_THROW(dhcp->Perform(), DHCPFailed);
    // A failed exchange still leaves a session that can be read: the server address is all zeros
    // and the options are empty, and neither getter throws.
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    EXPECT_EQ(session->TxGet(), 5); // the default: four retransmissions
    EXPECT_EQ(session->RxGet(), 0);
    EXPECT_EQ(session->DHCPServerAddrGet(), "0.0.0.0");
    EXPECT_TRUE(session->DHCPOptionGet().empty());
    EXPECT_EQ(a->IpGet(), "0.0.0.0");
}

TEST_F(DHCPv4ProtocolTest, TheClientIsCreatedOnceWithTheConfigurationsId)
{
    DHCPv4Protocol* first = a->ProtocolDhcpGet();
    EXPECT_EQ(a->ProtocolDhcpGet(), first);
    // One copy of the journal serves the checks below, so they all judge the same moment.
    const Journal sent = journal();
    ASSERT_EQ(sent.count<Dhcp4Wire::Create>(), 1u);
    EXPECT_EQ(std::get<0>(sent.last<Dhcp4Wire::Create>()), a->getRemoteId());
    // Creating the client sends nothing else.
    EXPECT_EQ(sent.entries().size(), 1u);
}

TEST_F(DHCPv4ProtocolTest, ABoundLeaseRenewsAtHalfItsTimeAsTheClockMoves)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    const long long start = sim.clockNs();
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();

    // This stops one second short of 1800 s, half of the 3600 s lease, so Tx still counts just the
    // Discover and the Request.
    sim.advanceClock(1799 * kDhcp4SecondNs);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 2);

    // The last second reaches 1800 s. One Request and one Ack are exchanged, which takes Tx and Rx
    // from 2 to 3.
    sim.advanceClock(1 * kDhcp4SecondNs);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 3);
    EXPECT_EQ(session->RxGet(), 3);
    EXPECT_EQ(session->RequestTimestampLastGet(), start + 1800 * kDhcp4SecondNs);
    EXPECT_EQ(session->AckTimestampLastGet(), start + 1800 * kDhcp4SecondNs);
    // The discover is not repeated.
    EXPECT_EQ(session->DiscoverTimestampLastGet(), start);

    // The jump ends 5400 s after the start and crosses two renewals, at 3600 s and at 5400 s,
    // because each Ack starts a new lease with its own half time. Tx goes from 3 to 5, and the
    // last Request carries the stamp of the second renewal, not of the first.
    sim.advanceClock(3600 * kDhcp4SecondNs);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 5);
    EXPECT_EQ(session->RequestTimestampLastGet(), start + 5400 * kDhcp4SecondNs);
    EXPECT_EQ(a->IpGet(), "192.0.2.100");
}

TEST_F(DHCPv4ExhaustedPoolTest, AnExhaustedPoolFailsTheExchangeUntilTheLeaseIsReleased)
{
    a->ProtocolDhcpGet()->Perform();
    DHCPv4Protocol* late = b->ProtocolDhcpGet();
    EXPECT_THROW(late->Perform(), DHCPFailed);
    EXPECT_EQ(b->IpGet(), "0.0.0.0");

    // Release clears the host's address and gateway and also returns the address to the server's
    // pool. The client that failed above can then bind it without being created anew.
    a->ProtocolDhcpGet()->Release();
    EXPECT_EQ(a->IpGet(), "0.0.0.0");
    EXPECT_EQ(a->GatewayGet(), "0.0.0.0");
    EXPECT_EQ(a->ProtocolDhcpGet()->DHCPv4SessionInfoGet()->LeaseTimeGet(), 0);

    late->Perform();
    EXPECT_EQ(b->IpGet(), "192.0.2.100");
}

TEST_F(DHCPv4ExhaustedPoolTest, AnotherExchangeOfTheSameClientKeepsItsAddress)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    // The only address is already taken, so this succeeds just because the server recognises the
    // client and offers it the same address again. It is a full exchange, not a renewal: two
    // Discovers and two Requests make Tx 4.
    dhcp->Perform();
    EXPECT_EQ(a->IpGet(), "192.0.2.100");
    EXPECT_EQ(dhcp->DHCPv4SessionInfoGet()->TxGet(), 4);
}

TEST_F(DHCPv4ExhaustedPoolTest, AnAddressLeftBehindByANewExchangeRunsOutAtTheLeasesEnd)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    // A new MAC is a new client to the server, which keeps the old one's address.
    a->PortGet().Layer2EthIIGet()->AddressSet("00:00:5e:00:53:c4");
    // Address .100 still belongs to the old MAC, so the pool is empty both for a under its new MAC
    // and for b.
    EXPECT_THROW(dhcp->Perform(), DHCPFailed);
    EXPECT_THROW(b->ProtocolDhcpGet()->Perform(), DHCPFailed);

    // Nobody renews the old lease after the new exchange, so it ends after its full 3600 s and b
    // can bind the address.
    sim.advanceClock(3600 * kDhcp4SecondNs);
    b->ProtocolDhcpGet()->Perform();
    EXPECT_EQ(b->IpGet(), "192.0.2.100");
}

TEST_F(DHCPv4ProtocolTest, AFailedCreationLeavesNothingAndTheNextCallTriesAgain)
{
    // The fault hits one Create request. The error name it carries comes back to the caller as the
    // ConfigError exception, and the second ProtocolDhcpGet goes through.
    sim.addFault(sim::Fault::Throw(WireName<Dhcp4Wire::Create>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(a->ProtocolDhcpGet(), ConfigError);
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    // The refused request is journaled too, hence two Create commands, while the simulator holds a
    // single client object.
    EXPECT_EQ(journal().count<Dhcp4Wire::Create>(), 2u);
    EXPECT_EQ(sim.withState([](sim::SimState& state) { return state.objects().all<sim::DHCPv4ClientObject>().size(); }),
              1u);
    dhcp->Perform();
}

TEST_F(DHCPv4ExhaustedPoolTest, AnAddressSetByHandAfterTheLeaseStaysOnRelease)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    a->IpSet("10.0.0.1/24");
    dhcp->Release();
    EXPECT_EQ(a->IpGet(), "10.0.0.1");
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.0");
}

TEST_F(DHCPv4ExhaustedPoolTest, APortThatGoesReleasesItsLeaseOnlyWhenReleaseIsEnabled)
{
    struct Row {
        const char* name;
        bool releaseEnabled;
        bool freeAtOnce;
    };
    const Row rows[] = {{"release enabled", true, true}, {"release disabled", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh host, because DestroyPort takes the previous one away. The MAC
        // can be reused for the same reason.
        IPv4Configuration* holder = AddHost("00:00:5e:00:53:c3");
        holder->ProtocolDhcpGet()->ReleaseEnable(row.releaseEnabled);
        holder->ProtocolDhcpGet()->Perform();
        DestroyPort(holder);

        DHCPv4Protocol* next = b->ProtocolDhcpGet();
        if (row.freeAtOnce) {
            next->Perform();
        } else {
            // Without a release the server still counts the address as leased after the port has
            // gone.
            EXPECT_THROW(next->Perform(), DHCPFailed);
            // Until the lease runs out.
            sim.advanceClock(3600 * kDhcp4SecondNs);
            next->Perform();
        }
        EXPECT_EQ(b->IpGet(), "192.0.2.100");
        // The next row's holder needs the single address, so b has to give it back here; otherwise
        // the holder's Perform would throw.
        next->Release();
    }
}

TEST_F(DHCPv4ExhaustedPoolTest, AnUnansweredDiscoverIsRetransmittedAsThePolicySays)
{
    // Host a takes the only address, which leaves b's Discovers without an Offer.
    a->ProtocolDhcpGet()->Perform();
    DHCPv4Protocol* dhcp = b->ProtocolDhcpGet();
    struct Row {
        const char* name;
        RetransmissionPolicy policy;
        int retries;
        long long lastDiscoverSeconds;
    };
    // First discover at 0, then after 1, 2, 4, ... s (the standard's doubling) or every 1 s.
    const Row rows[] = {
        {"doubling", RetransmissionPolicy::RfcSuggested, 3, 1 + 2 + 4},
        {"fixed", RetransmissionPolicy::FixedTiming, 3, 3},
        {"no retries", RetransmissionPolicy::RfcSuggested, 0, 0},
        {"doubling capped at 64 s", RetransmissionPolicy::RfcSuggested, 8, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 64},
    };
    dhcp->DiscoverInitialTimeoutSet(1 * kDhcp4SecondNs);
    // Tx adds up over the exchanges of one client, so the expected value is a running sum. Each
    // row adds its first Discover and its retries, giving 4, 8, 9 and 18.
    long long sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dhcp->RetransmissionPolicySet(row.policy);
        dhcp->DiscoverMaxRetriesSet(row.retries);
        EXPECT_THROW(dhcp->Perform(), DHCPFailed);
        DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
        // From the second row on the session object already exists and holds the previous row's
        // counters, so it has to be refreshed.
        session->Refresh();
        sent += 1 + row.retries;
        EXPECT_EQ(session->TxGet(), sent);
        EXPECT_EQ(session->RxGet(), 0);
        // The clock does not move during the failed exchange, yet the retransmissions are stamped
        // with the times they fall due. The last stamp therefore lies ahead of the clock: by 7 s
        // in the first row and by 191 s in the capped one.
        EXPECT_EQ(session->DiscoverTimestampLastGet(), sim.clockNs() + row.lastDiscoverSeconds * kDhcp4SecondNs);
        EXPECT_THROW(session->OfferTimestampLastGet(), PrivateExceptions::CounterUnavailable);
    }
}

TEST_F(DHCPv4ProtocolTest, TwoAsynchronousPerformsSendOneRequestWhichTheNextPerformCollects)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->PerformAsync();
    // A call made while an exchange is pending joins it and sends nothing. The Perform that
    // follows collects that result instead of starting its own exchange, so the journal shows one
    // command.
    dhcp->PerformAsync();
    dhcp->Perform();
    EXPECT_EQ(Performs(), 1u);
    EXPECT_EQ(a->IpGet(), "192.0.2.100");

    // Nothing is pending any more, so this Perform sends a command of its own.
    dhcp->Perform();
    EXPECT_EQ(Performs(), 2u);
}

TEST_F(DHCPv4ExhaustedPoolTest, AnAsynchronousFailureIsRaisedOnceByTheNextPerform)
{
    a->ProtocolDhcpGet()->Perform();
    DHCPv4Protocol* dhcp = b->ProtocolDhcpGet();
    dhcp->PerformAsync();
    // This joins the pending exchange and does not replace it, so the failure of the first call is
    // still there for Perform to throw.
    dhcp->PerformAsync();
    EXPECT_THROW(dhcp->Perform(), DHCPFailed);
    EXPECT_EQ(Performs(), 2u); // a's and b's first

    a->ProtocolDhcpGet()->Release();
    dhcp->Perform(); // a new exchange, not the failed one again
    EXPECT_EQ(Performs(), 3u);
    EXPECT_EQ(b->IpGet(), "192.0.2.100");
}

TEST_F(DHCPv4ProtocolTest, ReleaseWhileAPerformIsPendingLeavesItToTheNextPerform)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    // Holding back the answer keeps the exchange pending until releaseHeld, so Release is sure to
    // run in between.
    sim.addFault(sim::Fault::Hold(WireName<Dhcp4Wire::Perform>(), 0));
    dhcp->PerformAsync();
    Sync();
    // Release must neither wait for the pending exchange nor use up its result. If it waited, the
    // test would hang here, because the answer is let go only afterwards.
    dhcp->Release();
    EXPECT_EQ(journal().count<Dhcp4Wire::Release>(), 1u);
    sim.releaseHeld();
    dhcp->Perform();
    EXPECT_EQ(Performs(), 1u);
}

TEST_F(DHCPv4ProtocolTest, DroppingTheClientWithAPerformPendingNeitherWaitsNorRaises)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    sim.addFault(sim::Fault::Hold(WireName<Dhcp4Wire::Perform>(), 0));
    dhcp->PerformAsync();
    Sync();
    // The answer is still held, so a client that waited for it on destruction would never get to
    // releaseHeld. The client goes with the port, and dhcp must not be used after this line.
    DestroyPort(a);
    sim.releaseHeld();
    EXPECT_EQ(Performs(), 1u);
}

TEST_F(DHCPv4ProtocolTest, AnUnknownPolicyIsRefusedBeforeAnythingIsSent)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    // Creating the client has already filled the journal. Clearing it lets the empty journal at
    // the end prove that a refused policy sends nothing.
    sim.clearJournal();
    struct Row {
        RetransmissionPolicy policy;
        const char* text;
    };
    // There are two kinds of refusal with different texts: the named value Unknown, and numbers
    // outside the enumeration such as 3 and -1.
    const Row rows[] = {
        {RetransmissionPolicy::Unknown, "Unknown policy cannot be set"},
        {static_cast<RetransmissionPolicy>(3), "Unknown policy!"},
        {static_cast<RetransmissionPolicy>(-1), "Unknown policy!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            dhcp->RetransmissionPolicySet(row.policy);
            // A setter that returned normally would skip the catch block, and the row would pass
            // without this line.
            ADD_FAILURE() << "no exception";
        } catch (const PrivateExceptions::InvalidArgumentException& error) {
            EXPECT_NE(std::string(error.what()).find(row.text), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(journal().entries().empty());
}

TEST_F(DHCPv4ProtocolTest, ThePolicyTravelsAsItsWireValueAndReadsBack)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    EXPECT_EQ(dhcp->RetransmissionPolicyGet(), RetransmissionPolicy::RfcSuggested);
    dhcp->RetransmissionPolicySet(RetransmissionPolicy::FixedTiming);
    EXPECT_EQ(static_cast<int>(std::get<1>(journal().last<Dhcp4Wire::SetRetransmissionPolicy>())), 120);
    EXPECT_EQ(dhcp->RetransmissionPolicyGet(), RetransmissionPolicy::FixedTiming);

    // Apart from 110 and 120, replies read back as Unknown and do not throw. The rows try values
    // below, between and above the two known ones.
    const std::pair<std::int32_t, RetransmissionPolicy> replies[] = {
        {110, RetransmissionPolicy::RfcSuggested}, {120, RetransmissionPolicy::FixedTiming},
        {100, RetransmissionPolicy::Unknown},      {115, RetransmissionPolicy::Unknown},
        {130, RetransmissionPolicy::Unknown},      {-1, RetransmissionPolicy::Unknown},
    };
    for (const auto& [wire, policy] : replies) {
        SCOPED_TRACE(wire);
        // The fault replaces the server's answer with the given number, so the policy set above,
        // still FixedTiming there, does not influence the result.
        sim.addFault(sim::Fault::Code(WireName<Dhcp4Wire::GetRetransmissionPolicy>(), 100, Korbalux::RPC::Pack(wire)));
        EXPECT_EQ(dhcp->RetransmissionPolicyGet(), policy);
    }
}

TEST_F(DHCPv4ProtocolTest, SettingsGoToTheServerUnchangedAndTheServerJudgesThem)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    // Each value differs from the client's default, such as 7 against 4 retries, so a setter that
    // did nothing would be noticed when it is read back.
    dhcp->DiscoverInitialTimeoutSet(2000000000);
    dhcp->DiscoverMaxRetriesSet(7);
    dhcp->RequestInitialTimeoutSet(0);
    dhcp->RequestMaxRetriesSet(1);
    dhcp->ReleaseEnable(false);
    dhcp->BroadcastFlagEnable(true);
    EXPECT_EQ(dhcp->DiscoverInitialTimeoutGet(), 2000000000);
    EXPECT_EQ(dhcp->DiscoverMaxRetriesGet(), 7);
    EXPECT_EQ(dhcp->RequestInitialTimeoutGet(), 0);
    EXPECT_EQ(dhcp->RequestMaxRetriesGet(), 1);
    EXPECT_FALSE(dhcp->ReleaseIsEnabled());
    EXPECT_TRUE(dhcp->BroadcastFlagIsEnabled());

    // Sent as given; the simulated server refuses negative values.
    EXPECT_THROW(dhcp->DiscoverMaxRetriesSet(-1), ConfigError);
    // The journal holds the -1, so the refusal came from the server and not from a check in the
    // client. The last accepted value, 7, stays in force.
    EXPECT_EQ(std::get<1>(journal().last<Dhcp4Wire::SetMaximumDiscoverRetries>()), -1);
    EXPECT_EQ(dhcp->DiscoverMaxRetriesGet(), 7);
}

class DHCPv4OlderServerTest : public DHCPv4ProtocolTest {
protected:
    DHCPv4OlderServerTest()
        : DHCPv4ProtocolTest([] {
              sim::SimConfig config = Dhcp4Pool(100);
              // Both commands are hidden, so neither the setter nor the getter has a counterpart
              // on this server.
              config.hiddenCommands = {WireName<Dhcp4Wire::SetBroadcastFlag>(),
                                       WireName<Dhcp4Wire::GetBroadcastFlag>()};
              return config;
          }())
    {
    }
};

TEST_F(DHCPv4OlderServerTest, AServerWithoutTheBroadcastFlagIsNeverAskedAboutIt)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    sim.clearJournal();
    // The getter answers true by itself, whereas a server that knows the flag reports false by
    // default. The setter cannot be answered locally and throws.
    EXPECT_TRUE(dhcp->BroadcastFlagIsEnabled());
    try {
        dhcp->BroadcastFlagEnable(false);
        ADD_FAILURE() << "no exception";
    } catch (const UnsupportedFeature& error) {
        EXPECT_NE(std::string(error.what())
                      .find("Unable to configure the Broadcast flag in DHCP.  Please update "
                            "your server."),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(journal().entries().empty());
    // The description prints it without asking.
    EXPECT_NE(dhcp->DescriptionGet().find("BroadcastFlag.Enabled: 1"), std::string::npos);
}

TEST_F(DHCPv4ProtocolTest, TheDescriptionAsksForEverySettingInNameOrder)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    sim.clearJournal();
    const std::string description = dhcp->DescriptionGet();
    // Rendering the expected time with Duration keeps the test independent of how that class
    // formats it.
    const std::string fourSeconds = Duration(4 * kDhcp4SecondNs).toString();
    const std::vector<std::string> lines = {
        "BroadcastFlag.Enabled: 0",
        "InitialDiscoverTimeout: " + fourSeconds,
        "InitialRequestTimeout: " + fourSeconds,
        "MaximumDiscoverRetries: 4",
        "MaximumRequestRetries: 4",
        "Release.Enabled: 1",
        "RetransmissionPolicy: RfcSuggested",
    };
    // The search starts from the heading, and each line must be found beyond the one before it,
    // which checks presence and order together.
    std::size_t previous = description.find("DHCPv4");
    ASSERT_NE(previous, std::string::npos) << description;
    for (const std::string& line : lines) {
        const std::size_t at = description.find(line);
        ASSERT_NE(at, std::string::npos) << line << " in\n" << description;
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    // One request per setting makes seven. No session information has been created yet, so none
    // adds requests of its own.
    EXPECT_EQ(journal().entries().size(), 7u);
}

} // namespace
} // namespace API::Testing
