// The DHCP session informations: what both families do alike as one typed
// suite, then what only the DHCPv4 one has.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "tests/api/dhcp/DhcpFamilies.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

// Holds a's client ready for each test. The session information is left to the test, since its
// creation is part of what is checked.
template <typename Family>
class DhcpSessionInfoTest : public TwoHosts<typename Family::Layer3> {
protected:
    using Wire = typename Family::Wire;

    // Creating the client sends a request, so the journal is cleared afterwards and starts with
    // the session's own requests.
    DhcpSessionInfoTest() : dhcp(this->a->ProtocolDhcpGet()) { this->sim.clearJournal(); }

    typename Family::SessionInfo* Session() { return (dhcp->*Family::kSessionInfoGet)(); }

    // Makes the next counter request answer `counters` at time stamp 5.
    void NextStats(const std::map<std::string, long long>& counters)
    {
        // The packed snapshot takes the place of the server's answer to one request. Later
        // requests see the simulator's real counters again.
        this->sim.addFault(sim::Fault::Code(WireName<typename Wire::GetCurrentStats>(), 100,
                                            Korbalux::RPC::Pack(typename Wire::Snapshot(5, counters))));
    }

    typename Family::Protocol* dhcp;
};

TYPED_TEST_SUITE(DhcpSessionInfoTest, DhcpFamilies, DhcpFamilyNames);

TYPED_TEST(DhcpSessionInfoTest, ItIsCreatedOnceWithItsFirstCountersAndReadsThemWithoutAsking)
{
    using Wire = typename TypeParam::Wire;
    auto* session = this->Session();
    EXPECT_EQ(this->Session(), session);
    // The second call added nothing: the journal has the creation and the first fetch of the
    // counters, in that order.
    EXPECT_EQ(this->journal().names(), (std::vector<std::string>{WireName<typename Wire::CreateSessionInfo>(),
                                                                 WireName<typename Wire::GetCurrentStats>()}));
    EXPECT_EQ(std::get<0>(this->journal().template last<typename Wire::CreateSessionInfo>()),
              this->dhcp->getRemoteId());

    this->sim.clearJournal();
    this->dhcp->Perform();
    EXPECT_EQ(session->TxGet(), 0); // cached until refreshed
    EXPECT_EQ(session->RxGet(), 0);
    // The stamp is that of the fetch at creation; it equals the current time because the clock has
    // not moved.
    EXPECT_EQ(session->RefreshTimestampGet(), this->sim.clockNs());
    // Apart from the Perform itself nothing was sent, so the three getters above answered from the
    // snapshot.
    EXPECT_EQ(this->journal().template without<typename Wire::Perform>().entries().size(), 0u);
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 2);
}

TYPED_TEST(DhcpSessionInfoTest, AFailureAtEitherStepOfTheCreationLeavesNothingAndTheNextCallTriesAgain)
{
    using Wire = typename TypeParam::Wire;
    // The first round fails the creation itself. In the second the creation succeeds and the fetch
    // of the first counters fails, so a half-made object has to be discarded.
    for (const std::string& failing :
         {WireName<typename Wire::CreateSessionInfo>(), WireName<typename Wire::GetCurrentStats>()}) {
        SCOPED_TRACE(failing);
        this->sim.addFault(sim::Fault::Throw(failing, {"ConfigError"}, "refused"));
        EXPECT_THROW(this->Session(), ConfigError);
    }
    this->sim.clearJournal();
    auto* session = this->Session();
    // A new creation request shows that the object from the second round was not kept for reuse.
    EXPECT_EQ(this->journal().template count<typename Wire::CreateSessionInfo>(), 1u);
    EXPECT_EQ(session->TxGet(), 0);
    // Only the object the last call made hangs under the protocol.
    const std::string name = std::string(Wire::kName) + "SessionInfo";
    const std::string description = this->dhcp->DescriptionGet();
    // First and last occurrence coincide when the name is printed once. A leftover from a failed
    // attempt would be printed as a second child.
    EXPECT_EQ(description.find(name), description.rfind(name)) << description;
}

TYPED_TEST(DhcpSessionInfoTest, ACounterTheLastRefreshLackedIsUnavailable)
{
    auto* session = this->Session();
    const auto lastAnswer = TypeParam::kMessages[3];
    const std::string answerName = TypeParam::kLastAnswer;
    EXPECT_THROW((session->*lastAnswer)(), PrivateExceptions::CounterUnavailable); // before any exchange

    // A counter whose name differs only in case must not be taken for the wanted one.
    std::string lowerCase = answerName;
    for (char& c : lowerCase) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The snapshot has Tx and Rx, but the answer's stamp only under its lower-case name.
    this->NextStats({{"Tx", 4}, {"Rx", 3}, {lowerCase, 9}});
    session->Refresh();
    EXPECT_EQ(session->TxGet(), 4);
    EXPECT_EQ(session->RefreshTimestampGet(), 5);
    try {
        (session->*lastAnswer)();
        ADD_FAILURE() << "no exception";
    } catch (const PrivateExceptions::CounterUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find(answerName), std::string::npos) << error.what();
    }
    // Fetches a new snapshot itself. The prepared answer is used up, so the server's own counters
    // appear and Tx falls from 4 to 0.
    const std::string description = session->DescriptionGet();
    EXPECT_NE(description.find(answerName + ": (unavailable)"), std::string::npos) << description;
    EXPECT_NE(description.find("Tx: 0"), std::string::npos) << description; // the description refreshed

    // This time Rx is left out. A refresh replaces the whole snapshot and does not merge it, so
    // the 3 read earlier must not survive.
    this->NextStats({{"Tx", 4}, {answerName, 9}});
    session->Refresh();
    EXPECT_EQ((session->*lastAnswer)(), 9);
    EXPECT_THROW(session->RxGet(), PrivateExceptions::CounterUnavailable);
}

TYPED_TEST(DhcpSessionInfoTest, AFailedRefreshKeepsTheCountersItHad)
{
    auto* session = this->Session();
    this->dhcp->Perform();
    session->Refresh();
    const long long stamp = session->RefreshTimestampGet();
    // Moves the clock so that a stamp wrongly updated by the failed refresh would differ from the
    // saved one.
    this->sim.advanceClock(kMs);
    this->sim.addFault(
        sim::Fault::Throw(WireName<typename TypeParam::Wire::GetCurrentStats>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(session->Refresh(), ConfigError);
    // Both the counters and their stamp stay those of the last successful refresh.
    EXPECT_EQ(session->TxGet(), 2);
    EXPECT_EQ(session->RefreshTimestampGet(), stamp);
}

TYPED_TEST(DhcpSessionInfoTest, TheProtocolsDescriptionPrintsItsSessionInformationBelowItsOwnSettings)
{
    this->Session();
    const std::string protocol = this->dhcp->DescriptionGet();
    // Compares positions in the text: the protocol's own setting has to come before the heading of
    // the session information.
    EXPECT_LT(protocol.find("RetransmissionPolicy"), protocol.find(std::string(TypeParam::Wire::kName) + "SessionInfo"))
        << protocol;
}

// ---- What each family's description asks and prints -------------------------

using DHCPv4SessionInfoTest = DhcpSessionInfoTest<DHCPv4>;
using DHCPv6SessionInfoTest = DhcpSessionInfoTest<DHCPv6>;
namespace Session4Wire = Wire::DHCPv4::SessionInfo;

TEST_F(DHCPv4SessionInfoTest, TheDescriptionRefreshesOnceAndAsksForTheExchangesDetails)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    dhcp->Perform();
    sim.clearJournal();
    const std::string description = session->DescriptionGet();
    // One request supplies Tx, Rx and all time stamps; the other five details are not part of the
    // snapshot and cost a request each.
    EXPECT_EQ(journal().names(), (std::vector<std::string>{
                                     WireName<Wire::GetCurrentStats>(), WireName<Session4Wire::GetDHCPServerAddr>(),
                                     WireName<Session4Wire::GetGiAddr>(), WireName<Session4Wire::GetLeaseTime>(),
                                     WireName<Session4Wire::GetSiAddr>(), WireName<Session4Wire::GetTransactionID>()}));
    for (const char* line : {"DHCPServer: 192.0.2.1", "GiAddr: 0.0.0.0", "Rx: 2", "Tx: 2"}) {
        EXPECT_NE(description.find(line), std::string::npos) << line << " in\n" << description;
    }
}

TEST_F(DHCPv4SessionInfoTest, TheTransactionIdKeepsItsSign)
{
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // The id travels as a signed 32-bit value. Widened without its sign, -1 would read as
    // 4294967295.
    sim.addFault(
        sim::Fault::Code(WireName<Session4Wire::GetTransactionID>(), 100, Korbalux::RPC::Pack(std::int32_t{-1})));
    EXPECT_EQ(session->TransactionIDGet(), -1);
}

TEST_F(DHCPv6SessionInfoTest, TheDescriptionCostsOneRequestAndPrintsEveryCounter)
{
    DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
    dhcp->Perform();
    sim.clearJournal();
    const std::string description = session->DescriptionGet();
    // Unlike DHCPv4, this family has no details outside the snapshot, so a single request covers
    // the whole description.
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::GetCurrentStats>()});
    const std::string stamp = std::to_string(sim.clockNs());
    // The two sent messages are Solicit and Request, the two received ones Advertise and Reply.
    for (const std::string& line : {"Advertise.Timestamp.Last: " + stamp, "Refresh timestamp: " + stamp,
                                    "Reply.Timestamp.Last: " + stamp, "Request.Timestamp.Last: " + stamp,
                                    std::string("Rx: 2"), "Solicit.Timestamp.Last: " + stamp, std::string("Tx: 2")}) {
        EXPECT_NE(description.find(line), std::string::npos) << line << " in\n" << description;
    }
}

} // namespace
} // namespace API::Testing
