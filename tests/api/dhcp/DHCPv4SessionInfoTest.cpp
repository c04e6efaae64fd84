/*
 * Checks how the session information of a DHCPv4 client is created, cached, refreshed and
 * described. The object is made on first demand from the protocol together with a first snapshot
 * of counters, and the counter getters read that snapshot without asking the server. Refresh
 * replaces the snapshot as a whole or, when it fails, leaves the old one in place. Details such as
 * the transaction id or the lease time are requested from the server when they are read. The tests
 * inject faults to shape single answers and read the journal to see which commands were sent.
 */
#include "api/dhcp/DHCPv4SessionInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "communication/commands/DHCPv4.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

namespace Session4Wire = Wire::DHCPv4::SessionInfo;

class DHCPv4SessionInfoTest : public TwoHosts<IPv4Configuration> {
protected:
    // The client is created here and its Create command dropped from the journal, so the tests see
    // just what follows.
    DHCPv4SessionInfoTest() : dhcp(a->ProtocolDhcpGet()) { sim.clearJournal(); }

    // Makes the next counter request answer `counters` at time stamp 5.
    void NextStats(const std::map<std::string, long long>& counters)
    {
        sim.addFault(sim::Fault::Code(WireName<Session4Wire::GetCurrentStats>(), 100,
                                      Korbalux::RPC::Pack(Session4Wire::Snapshot(5, counters))));
    }

    DHCPv4Protocol* dhcp;
};

TEST_F(DHCPv4SessionInfoTest, ItIsCreatedOnceWithItsFirstCountersAndReadsThemWithoutAsking)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    EXPECT_EQ(dhcp->DHCPv4SessionInfoGet(), session);
    // Creation takes two requests in this order: the object first, then its counters. This is why
    // the getters have values before any Refresh.
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Session4Wire::CreateSessionInfo>(),
                                                           WireName<Session4Wire::GetCurrentStats>()}));
    EXPECT_EQ(std::get<0>(journal().last<Session4Wire::CreateSessionInfo>()), dhcp->getRemoteId());

    sim.clearJournal();
    // The exchange runs after the snapshot was taken, so the server's counters move on while the
    // session still shows zeros.
    dhcp->Perform();
    EXPECT_EQ(session->TxGet(), 0); // cached until refreshed
    EXPECT_EQ(session->RxGet(), 0);
    EXPECT_EQ(session->RefreshTimestampGet(), sim.clockNs());
    EXPECT_EQ(journal().without<Wire::DHCPv4::Perform>().entries().size(), 0u);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 2);
}

TEST_F(DHCPv4SessionInfoTest, AFailureAtEitherStepOfTheCreationLeavesNothingAndTheNextCallTriesAgain)
{
    // The first pass fails before the object exists on the server. The second lets it be created
    // and fails on its first counters, so a half-made object has to be discarded.
    for (const std::string& failing :
         {WireName<Session4Wire::CreateSessionInfo>(), WireName<Session4Wire::GetCurrentStats>()}) {
        SCOPED_TRACE(failing);
        sim.addFault(sim::Fault::Throw(failing, {"ConfigError"}, "refused"));
        EXPECT_THROW(dhcp->DHCPv4SessionInfoGet(), ConfigError);
    }
    sim.clearJournal();
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // The retry starts with a new CreateSessionInfo and does not resume with the object left from
    // the failed attempt.
    EXPECT_EQ(journal().count<Session4Wire::CreateSessionInfo>(), 1u);
    EXPECT_EQ(session->TxGet(), 0);
    // Only the object the last call made hangs under the protocol.
    const std::string description = dhcp->DescriptionGet();
    // The first and the last occurrence being the same means that the name is printed once.
    EXPECT_EQ(description.find("DHCPv4SessionInfo"), description.rfind("DHCPv4SessionInfo")) << description;
}

TEST_F(DHCPv4SessionInfoTest, ACounterTheLastRefreshLackedIsUnavailable)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // The third name is deliberately in lower case. Counter names are matched with their case, so
    // this entry does not supply Ack.Timestamp.Last.
    NextStats({{"Tx", 4}, {"Rx", 3}, {"ack.timestamp.last", 9}});
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 4);
    EXPECT_EQ(session->RefreshTimestampGet(), 5);
    try {
        session->AckTimestampLastGet();
        ADD_FAILURE() << "no exception";
    } catch (const PrivateExceptions::CounterUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("Ack.Timestamp.Last"), std::string::npos) << error.what();
    }
    // Describing the session refreshes it first. The prepared answer is used up by then, so the
    // server's real counters, with Tx at 0, replace the 4.
    const std::string description = session->DescriptionGet();
    EXPECT_NE(description.find("Ack.Timestamp.Last: (unavailable)"), std::string::npos) << description;
    EXPECT_NE(description.find("Tx: 0"), std::string::npos) << description; // the description refreshed

    // Rx is left out this time. Snapshots are not merged, so the value from an earlier refresh is
    // gone and the getter throws.
    NextStats({{"Tx", 4}, {"Ack.Timestamp.Last", 9}});
    session->Refresh();
    EXPECT_EQ(session->AckTimestampLastGet(), 9);
    EXPECT_THROW(session->RxGet(), PrivateExceptions::CounterUnavailable);
}

TEST_F(DHCPv4SessionInfoTest, AFailedRefreshKeepsTheCountersItHad)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    dhcp->Perform();
    session->Refresh();
    const long long stamp = session->RefreshTimestampGet();
    // With the clock moved, a refresh that went through would carry a later stamp. The unchanged
    // stamp shows that the old snapshot was kept.
    sim.advanceClock(kMs);
    sim.addFault(sim::Fault::Throw(WireName<Session4Wire::GetCurrentStats>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(session->Refresh(), ConfigError);
    EXPECT_EQ(session->TxGet(), 2);
    EXPECT_EQ(session->RefreshTimestampGet(), stamp);
}

TEST_F(DHCPv4SessionInfoTest, TheTransactionIdKeepsItsSign)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // All 32 bits are set in this reply. Widening it as unsigned would give 4294967295 instead of
    // -1.
    sim.addFault(
        sim::Fault::Code(WireName<Session4Wire::GetTransactionID>(), 100, Korbalux::RPC::Pack(std::int32_t{-1})));
    EXPECT_EQ(session->TransactionIDGet(), -1);
}

TEST_F(DHCPv4SessionInfoTest, TheDescriptionRefreshesOnceAndAsksForTheExchangesDetails)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // The snapshot predates this exchange, so the "Tx: 2" expected below can only come from a
    // refresh made by the description itself.
    dhcp->Perform();
    sim.clearJournal();
    const std::string description = session->DescriptionGet();
    // The counters come from a single request, sent before the others. Each remaining detail costs
    // one request, in name order.
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{
                  WireName<Session4Wire::GetCurrentStats>(), WireName<Session4Wire::GetDHCPServerAddr>(),
                  WireName<Session4Wire::GetGiAddr>(), WireName<Session4Wire::GetLeaseTime>(),
                  WireName<Session4Wire::GetSiAddr>(), WireName<Session4Wire::GetTransactionID>()}));
    for (const char* line : {"DHCPServer: 192.0.2.1", "GiAddr: 0.0.0.0", "Rx: 2", "Tx: 2"}) {
        EXPECT_NE(description.find(line), std::string::npos) << line << " in\n" << description;
    }
    // The protocol's description prints its session information below its own settings.
    const std::string protocol = dhcp->DescriptionGet();
    EXPECT_LT(protocol.find("RetransmissionPolicy"), protocol.find("DHCPv4SessionInfo")) << protocol;
}

} // namespace
} // namespace API::Testing
