/*
 * Exercises the session information of host a's DHCPv6 client against the simulated server. The
 * fixture creates the client and empties the journal, so the first test can compare exact request
 * names. Counters come from a snapshot fetched on creation and again by the description, and a
 * time stamp missing from that snapshot raises an exception, where Tx and Rx read zero.
 */
#include "api/dhcp/DHCPv6SessionInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/dhcp/DHCPv6Protocol.h"
#include "communication/commands/DHCPv6.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

namespace Session6Wire = Wire::DHCPv6::SessionInfo;

class DHCPv6SessionInfoTest : public TwoHosts<IPv6Configuration> {
protected:
    DHCPv6SessionInfoTest() : dhcp(a->ProtocolDhcpGet()) { sim.clearJournal(); }

    DHCPv6Protocol* dhcp;
};

TEST_F(DHCPv6SessionInfoTest, ItIsCreatedOnceAndItsDescriptionCostsOneRequest)
{
    DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
    EXPECT_EQ(dhcp->DHCPv6SessionInfoGet(), session);
    // The second getter call adds nothing here: creation sends one create request and one for the
    // first counters.
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Session6Wire::CreateSessionInfo>(),
                                                           WireName<Session6Wire::GetCurrentStats>()}));
    dhcp->Perform();
    sim.clearJournal();
    const std::string description = session->DescriptionGet();
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Session6Wire::GetCurrentStats>()});
    // The exchange does not move the simulated clock, so every stamp equals the current time.
    const std::string stamp = std::to_string(sim.clockNs());
    for (const std::string& line : {"Advertise.Timestamp.Last: " + stamp, "Refresh timestamp: " + stamp,
                                    "Reply.Timestamp.Last: " + stamp, "Request.Timestamp.Last: " + stamp,
                                    std::string("Rx: 2"), "Solicit.Timestamp.Last: " + stamp, std::string("Tx: 2")}) {
        EXPECT_NE(description.find(line), std::string::npos) << line << " in\n" << description;
    }
}

TEST_F(DHCPv6SessionInfoTest, BeforeAnyExchangeOnlyTheCountsAreAvailable)
{
    DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
    EXPECT_EQ(session->TxGet(), 0);
    EXPECT_EQ(session->RxGet(), 0);
    try {
        // Before any Reply the counter is absent, not zero, so the getter throws and names it.
        session->ReplyTimestampLastGet();
        ADD_FAILURE() << "no exception";
    } catch (const PrivateExceptions::CounterUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("Reply.Timestamp.Last"), std::string::npos) << error.what();
    }
    EXPECT_NE(session->DescriptionGet().find("Reply.Timestamp.Last: (unavailable)"), std::string::npos);
}

} // namespace
} // namespace API::Testing
