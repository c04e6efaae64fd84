/*
 * Runs the DHCPv6 client of two simulated hosts against the simulator's server and checks
 * addresses, renewal, retransmission limits and settings. An exchange started by Perform or
 * PerformAsync gives the host a /128 address, and the session information counts its messages from
 * a snapshot that Refresh renews. A pool of 100 addresses keeps the hosts apart, while a pool of
 * one makes the second client fail until the first releases its address. The settings tests read
 * the journal to see what was really sent.
 */
#include "api/dhcp/DHCPv6Protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv6SessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "common/Duration.h"
#include "communication/commands/DHCPv6.h"
#include "sim/Fault.h"
#include "tests/support/TwoHosts.h"
#include "sim/dhcp/DhcpSettings.h"

namespace API::Testing {
namespace {

namespace Dhcp6Wire = Wire::DHCPv6;

constexpr long long kDhcp6SecondNs = 1'000'000'000LL;
// The first two addresses of the default pool, as the server writes them.
constexpr const char* kDhcp6First = "2001:0db8:0002:0000:0000:0000:0000:0100";
constexpr const char* kDhcp6Second = "2001:0db8:0002:0000:0000:0000:0000:0101";

sim::SimConfig Dhcp6Pool(long long poolSize)
{
    // Only the DHCPv6 pool is resized; the rest of the manual-clock configuration stays as it is.
    sim::SimConfig config = ManualClockConfig();
    config.settings<sim::DHCPSettings>().v6.poolSize = poolSize;
    return config;
}

class DHCPv6ProtocolTest : public TwoHosts<IPv6Configuration> {
protected:
    explicit DHCPv6ProtocolTest(sim::SimConfig config = Dhcp6Pool(100)) : TwoHosts(std::move(config)) {}

    // As the journal grows by one Perform command per new exchange, this count shows whether a
    // call collected a pending result or started another exchange.
    std::size_t Performs() { return journal().count<Dhcp6Wire::Perform>(); }
};

class DHCPv6ExhaustedPoolTest : public DHCPv6ProtocolTest {
protected:
    // One address is enough for a single client, so once a is bound b gets no Advertise.
    DHCPv6ExhaustedPoolTest() : DHCPv6ProtocolTest(Dhcp6Pool(1)) {}
};

TEST_F(DHCPv6ProtocolTest, TheBoundAddressIsTheHostsDhcpAddress)
{
    a->ProtocolDhcpGet()->Perform();
    b->ProtocolDhcpGet()->Perform();
    // The host reports its DHCP addresses as a list with prefix lengths, whereas Resolve below
    // takes the bare address.
    EXPECT_EQ(a->IpDhcpGet(), std::vector<std::string>{std::string(kDhcp6First) + "/128"});
    EXPECT_EQ(b->IpDhcpGet(), std::vector<std::string>{std::string(kDhcp6Second) + "/128"});
    // Resolving to a's MAC shows that the leased address is in use on the segment and not merely
    // recorded.
    EXPECT_EQ(b->Resolve(kDhcp6First), kMacA);

    // The session is created after the exchange, so its first counters already include all four
    // messages.
    DHCPv6SessionInfo* session = a->ProtocolDhcpGet()->DHCPv6SessionInfoGet();
    const long long now = sim.clockNs();
    EXPECT_EQ(session->TxGet(), 2); // Solicit, Request
    EXPECT_EQ(session->RxGet(), 2); // Advertise, Reply
    EXPECT_EQ(session->SolicitTimestampLastGet(), now);
    EXPECT_EQ(session->AdvertiseTimestampLastGet(), now);
    EXPECT_EQ(session->RequestTimestampLastGet(), now);
    EXPECT_EQ(session->ReplyTimestampLastGet(), now);
    EXPECT_EQ(session->RefreshTimestampGet(), now);
}

TEST_F(DHCPv6ProtocolTest, TheClientIsCreatedOnceWithTheConfigurationsId)
{
    DHCPv6Protocol* first = a->ProtocolDhcpGet();
    EXPECT_EQ(a->ProtocolDhcpGet(), first);
    const Journal sent = journal();
    ASSERT_EQ(sent.count<Dhcp6Wire::Create>(), 1u);
    EXPECT_EQ(std::get<0>(sent.last<Dhcp6Wire::Create>()), a->getRemoteId());
    EXPECT_EQ(sent.entries().size(), 1u);
}

TEST_F(DHCPv6ProtocolTest, ABoundAddressRenewsAtHalfItsPreferredLifetime)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    const long long start = sim.clockNs();
    DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
    // The preferred lifetime is 1800 s, so the renewal falls due after 900 s. It counts in Tx and
    // Rx and moves the Reply stamp, but a Renew is a message of its own: the Request stamp stays
    // at the start, unlike in DHCPv4, where a renewal is another Request.
    sim.advanceClock(900 * kDhcp6SecondNs);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 3); // one Renew
    EXPECT_EQ(session->RxGet(), 3);
    EXPECT_EQ(session->ReplyTimestampLastGet(), start + 900 * kDhcp6SecondNs);
    EXPECT_EQ(session->RequestTimestampLastGet(), start);
}

TEST_F(DHCPv6ExhaustedPoolTest, AReleasedAddressGoesToTheNextClient)
{
    a->ProtocolDhcpGet()->Perform();
    DHCPv6Protocol* late = b->ProtocolDhcpGet();
    EXPECT_THROW(late->Perform(), DHCPFailed);

    // After the release a has no DHCP address left, and the client that was refused before binds
    // the same one.
    a->ProtocolDhcpGet()->Release();
    EXPECT_TRUE(a->IpDhcpGet().empty());
    late->Perform();
    EXPECT_EQ(b->IpDhcpGet(), std::vector<std::string>{std::string(kDhcp6First) + "/128"});
}

TEST_F(DHCPv6ExhaustedPoolTest, AnUnansweredSolicitStopsAtItsRetriesOrItsDuration)
{
    a->ProtocolDhcpGet()->Perform();
    DHCPv6Protocol* dhcp = b->ProtocolDhcpGet();
    // A zero in a limit means that this limit does not apply, so zero retries here do not stop the
    // client after one Solicit as they do in DHCPv4. In the duration row the Solicits go out at 0,
    // 1, 3 and 7 s; the next would fall at 15 s, beyond the 10 s allowed, so four are sent. In the
    // maximum timeout row the gaps are 1, 2, 2 and 2 s, so the fifth goes out at 7 s.
    struct Row {
        const char* name;
        RetransmissionPolicy policy;
        long long maxTimeoutSeconds;
        int maxRetries;
        long long maxDurationSeconds;
        long long transmissions;
        long long lastSolicitSeconds;
    };
    // Retransmissions after 1, 2, 4, 8 s (doubling), capped by the maximum timeout.
    const Row rows[] = {
        {"retries", RetransmissionPolicy::RfcSuggested, 0, 3, 0, 4, 1 + 2 + 4},
        {"maximum timeout", RetransmissionPolicy::RfcSuggested, 2, 4, 0, 5, 1 + 2 + 2 + 2},
        {"fixed", RetransmissionPolicy::FixedTiming, 0, 2, 0, 3, 2},
        {"duration", RetransmissionPolicy::RfcSuggested, 0, 0, 10, 4, 7},
    };
    dhcp->SolicitInitialTimeoutSet(1 * kDhcp6SecondNs);
    // The counters of one client add up over the rows: 4, 9, 12 and 16 Solicits.
    long long sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets the policy and all three limits, since a limit left from the previous row
        // would end the exchange at the wrong point.
        dhcp->RetransmissionPolicySet(row.policy);
        dhcp->SolicitMaxTimeoutSet(row.maxTimeoutSeconds * kDhcp6SecondNs);
        dhcp->SolicitMaxRetriesSet(row.maxRetries);
        dhcp->SolicitMaxDurationSet(row.maxDurationSeconds * kDhcp6SecondNs);
        EXPECT_THROW(dhcp->Perform(), DHCPFailed);
        DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
        session->Refresh();
        sent += row.transmissions;
        EXPECT_EQ(session->TxGet(), sent);
        // The clock stands still during the exchange, and the last Solicit is stamped with the
        // time it falls due, ahead of the clock.
        EXPECT_EQ(session->SolicitTimestampLastGet(), sim.clockNs() + row.lastSolicitSeconds * kDhcp6SecondNs);
        EXPECT_THROW(session->AdvertiseTimestampLastGet(), PrivateExceptions::CounterUnavailable);
    }
}

TEST_F(DHCPv6ExhaustedPoolTest, ASecondAsynchronousPerformNeverHidesTheFirstOnesFailure)
{
    a->ProtocolDhcpGet()->Perform();
    DHCPv6Protocol* dhcp = b->ProtocolDhcpGet();
    dhcp->PerformAsync();
    // The call joins the exchange already pending, so its failure is neither lost nor replaced
    // before Perform throws it.
    dhcp->PerformAsync();
    EXPECT_THROW(dhcp->Perform(), DHCPFailed);
    EXPECT_EQ(Performs(), 2u); // a's and b's first

    a->ProtocolDhcpGet()->Release();
    // The failure was used up by the throw above, so this Perform sends a new exchange, which
    // finds the released address.
    dhcp->Perform();
    EXPECT_EQ(Performs(), 3u);
}

TEST_F(DHCPv6ProtocolTest, AnUnknownPolicyIsRefusedAsTheDHCPv4ClientRefusesIt)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    // The Create command has to leave the journal first, or the check that the refused policies
    // sent nothing could not hold.
    sim.clearJournal();
    EXPECT_THROW(dhcp->RetransmissionPolicySet(RetransmissionPolicy::Unknown),
                 PrivateExceptions::InvalidArgumentException);
    // The number 7 lies outside the enumeration and is refused with the same exception type as the
    // named value Unknown.
    EXPECT_THROW(dhcp->RetransmissionPolicySet(static_cast<RetransmissionPolicy>(7)),
                 PrivateExceptions::InvalidArgumentException);
    EXPECT_TRUE(journal().entries().empty());

    dhcp->RetransmissionPolicySet(RetransmissionPolicy::FixedTiming);
    EXPECT_EQ(static_cast<int>(std::get<1>(journal().last<Dhcp6Wire::SetRetransmissionPolicy>())), 120);
    EXPECT_EQ(dhcp->RetransmissionPolicyGet(), RetransmissionPolicy::FixedTiming);
}

TEST_F(DHCPv6ProtocolTest, EachStageParameterTravelsUnchangedAndReadsBack)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    // The four values belong to different stages and cover each kind of parameter, so a setter
    // tied to another stage's command would show when read back.
    dhcp->RenewMaxTimeoutSet(0);
    dhcp->InformMaxRetriesSet(9);
    dhcp->ConfirmMaxDurationSet(12 * kDhcp6SecondNs);
    dhcp->RequestInitialTimeoutSet(3);
    EXPECT_EQ(dhcp->RenewMaxTimeoutGet(), 0);
    EXPECT_EQ(dhcp->InformMaxRetriesGet(), 9);
    EXPECT_EQ(dhcp->ConfirmMaxDurationGet(), 12 * kDhcp6SecondNs);
    EXPECT_EQ(dhcp->RequestInitialTimeoutGet(), 3);
    // Untouched stages keep their own values.
    EXPECT_EQ(dhcp->SolicitMaxRetriesGet(), 4);

    EXPECT_THROW(dhcp->SolicitMaxRetriesSet(-1), ConfigError);
    // The negative value reached the journal, so it was the server that refused it; the client
    // passes it on unchecked.
    EXPECT_EQ(std::get<1>(journal().last<Dhcp6Wire::SetSolicitMaxRetries>()), -1);
}

TEST_F(DHCPv6ProtocolTest, TheDescriptionListsTwentyOneSettingsInNameOrder)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    sim.clearJournal();
    const std::string description = dhcp->DescriptionGet();
    const std::vector<std::string> names = {
        "ConfirmInitialTimeout", "ConfirmMaxDuration",    "ConfirmMaxRetries",  "ConfirmMaxTimeout",
        "InformInitialTimeout",  "InformMaxDuration",     "InformMaxRetries",   "InformMaxTimeout",
        "RenewInitialTimeout",   "RenewMaxDuration",      "RenewMaxRetries",    "RenewMaxTimeout",
        "RequestInitialTimeout", "RequestMaxDuration",    "RequestMaxRetries",  "RequestMaxTimeout",
        "RetransmissionPolicy",  "SolicitInitialTimeout", "SolicitMaxDuration", "SolicitMaxRetries",
        "SolicitMaxTimeout",
    };
    // Each name must be found beyond the previous one, so a missing setting and a wrong order both
    // fail. The colon added to the search ties it to the setting's own line.
    std::size_t previous = 0;
    for (const std::string& name : names) {
        const std::size_t at = description.find(name + ": ");
        ASSERT_NE(at, std::string::npos) << name << " in\n" << description;
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    EXPECT_NE(description.find("SolicitInitialTimeout: " + Duration(kDhcp6SecondNs).toString()), std::string::npos);
    EXPECT_NE(description.find("SolicitMaxRetries: 4"), std::string::npos);
    EXPECT_NE(description.find("RetransmissionPolicy: RfcSuggested"), std::string::npos);
    // Five stages with four parameters each and the policy make 21 settings, each read with one
    // request.
    EXPECT_EQ(journal().entries().size(), 21u);
}

} // namespace
} // namespace API::Testing
