// The DHCP clients end to end against the simulated server: what both
// families do alike as one typed suite, then what only one of them does.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "common/Duration.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "sim/SimState.h"
#include "tests/api/dhcp/DhcpFamilies.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

// Base of the typed suites: hosts a and b of TwoHosts on the family's layer 3. The base class
// depends on Family, so tests have to reach inherited members through `this->`.
template <typename Family>
class DhcpProtocolTest : public TwoHosts<typename Family::Layer3> {
protected:
    using Layer3 = typename Family::Layer3;
    using Protocol = typename Family::Protocol;
    using SessionInfo = typename Family::SessionInfo;
    using Wire = typename Family::Wire;

    // The default pool of 100 addresses lets both hosts bind. Derived fixtures pass their own
    // configuration, which has to be complete before TwoHosts is constructed.
    explicit DhcpProtocolTest(sim::SimConfig config = DhcpPool<Family>(100)) : TwoHosts<Layer3>(std::move(config)) {}

    // The first call for a host creates its client on the server and so adds a Create request to
    // the journal; later calls return the same object.
    Protocol& Dhcp(Layer3* host) { return *host->ProtocolDhcpGet(); }
    // The first call creates the session information and fetches its counters. Called after an
    // exchange it already shows that exchange; an object obtained earlier needs Refresh() to see
    // it.
    SessionInfo& Session(Layer3* host) { return *(Dhcp(host).*Family::kSessionInfoGet)(); }
    std::string Address(Layer3* host) { return Family::Address(*host); }
    // Counts the Perform requests of both hosts together, so a test that binds a first has to
    // include that one.
    std::size_t Performs() { return this->journal().template count<typename Wire::Perform>(); }

    // Destroys the host's port as a script does, with its layers and their DHCP client.
    void DestroyPort(Layer3*& host)
    {
        // The interface is reached through the port, so the port is looked up while the host still
        // exists. The caller's pointer is passed by reference and nulled because its object goes
        // with the port.
        BurstmillPort& port = host->PortGet();
        port.GetBurstmillInterface().PortDestroy(&port);
        host = nullptr;
    }
};

// With a single address in the pool, whether a second client can bind shows whether the first
// one's lease is still held.
template <typename Family>
class DhcpExhaustedPoolTest : public DhcpProtocolTest<Family> {
protected:
    DhcpExhaustedPoolTest() : DhcpProtocolTest<Family>(DhcpPool<Family>(1)) {}
};

template <typename Family>
class DhcpWithoutServerTest : public DhcpProtocolTest<Family> {
protected:
    DhcpWithoutServerTest()
        : DhcpProtocolTest<Family>([] {
              // The lambda is called on the spot because the base constructor needs the finished
              // configuration; the constructor's body would run too late to change it.
              sim::SimConfig config = DhcpPool<Family>(100);
              (config.settings<sim::DHCPSettings>().*Family::kServer).enabled = false;
              return config;
          }())
    {
    }
};

TYPED_TEST_SUITE(DhcpProtocolTest, DhcpFamilies, DhcpFamilyNames);
TYPED_TEST_SUITE(DhcpExhaustedPoolTest, DhcpFamilies, DhcpFamilyNames);
TYPED_TEST_SUITE(DhcpWithoutServerTest, DhcpFamilies, DhcpFamilyNames);

TYPED_TEST(DhcpProtocolTest, TheBoundAddressIsTheHostsAndTheExchangeIsCounted)
{
    // The order matters: the pool hands out its addresses in sequence, so a gets the first and b
    // the second.
    this->Dhcp(this->a).Perform();
    this->Dhcp(this->b).Perform();
    EXPECT_EQ(this->Address(this->a), TypeParam::kFirst);
    EXPECT_EQ(this->Address(this->b), TypeParam::kSecond);
    // The other hosts of the segment find the leased address.
    EXPECT_EQ(this->b->Resolve(TypeParam::kFirst), kMacA);

    // Created only after the exchange, so the first snapshot already holds its counts and no
    // Refresh() is needed.
    auto& session = this->Session(this->a);
    const long long now = this->sim.clockNs();
    EXPECT_EQ(session.TxGet(), 2); // the first message and the request
    EXPECT_EQ(session.RxGet(), 2); // their answers
    // The manual clock stands still during Perform(), so all four messages carry the same time
    // stamp.
    for (const auto message : TypeParam::kMessages) {
        EXPECT_EQ((session.*message)(), now);
    }
    EXPECT_EQ(session.RefreshTimestampGet(), now);
}

TYPED_TEST(DhcpExhaustedPoolTest, EverySegmentHasAServerWithAPoolOfItsOwn)
{
    // VLAN 7 moves b to another segment. If the two segments shared the one-address pool, b's
    // Perform() would throw instead of yielding the same first address.
    this->SetVlanIds(*this->b, {7});
    this->Dhcp(this->a).Perform();
    this->Dhcp(this->b).Perform();
    EXPECT_EQ(this->Address(this->a), TypeParam::kFirst);
    EXPECT_EQ(this->Address(this->b), TypeParam::kFirst);
}

TYPED_TEST(DhcpWithoutServerTest, WithoutAServerTheFirstMessageGoesUnanswered)
{
    EXPECT_THROW(this->Dhcp(this->a).Perform(), DHCPFailed);
    // A failed exchange still leaves a usable client whose session can be read.
    auto& session = this->Session(this->a);
    EXPECT_EQ(session.TxGet(), 5); // the default: four retransmissions
    EXPECT_EQ(session.RxGet(), 0);
    EXPECT_EQ(this->Address(this->a), TypeParam::kUnbound);
}

TYPED_TEST(DhcpProtocolTest, TheClientIsCreatedOnceWithTheConfigurationsId)
{
    auto* first = this->a->ProtocolDhcpGet();
    EXPECT_EQ(this->a->ProtocolDhcpGet(), first);
    const Journal sent = this->journal();
    using Create = typename TypeParam::Wire::Create;
    // An assertion rather than an expectation, since the next line reads the last Create and needs
    // one to exist.
    ASSERT_EQ(sent.count<Create>(), 1u);
    EXPECT_EQ(std::get<0>(sent.last<Create>()), this->a->getRemoteId());
    // Creating the client sends nothing else.
    EXPECT_EQ(sent.entries().size(), 1u);
}

TYPED_TEST(DhcpProtocolTest, ABoundClientRenewsAtHalfItsTimeAsTheClockMoves)
{
    auto& dhcp = this->Dhcp(this->a);
    dhcp.Perform();
    const long long start = this->sim.clockNs();
    auto& session = *(dhcp.*TypeParam::kSessionInfoGet)();
    // Half the time in nanoseconds: 1800 s for DHCPv4 and 900 s for DHCPv6.
    const long long half = TypeParam::kRenewSeconds * kDhcpSecondNs;
    const auto first = TypeParam::kMessages[0];
    const auto answer = TypeParam::kMessages[3];

    // One second short of the renewal. The refresh is needed because the getters read the cached
    // snapshot; without it an early renewal would go unnoticed.
    this->sim.advanceClock(half - kDhcpSecondNs);
    session.Refresh();
    EXPECT_EQ(session.TxGet(), 2);

    // The remaining second reaches the half exactly, which adds one request and one answer to the
    // two of each from the first exchange.
    this->sim.advanceClock(kDhcpSecondNs);
    session.Refresh();
    EXPECT_EQ(session.TxGet(), 3);
    EXPECT_EQ(session.RxGet(), 3);
    EXPECT_EQ((session.*answer)(), start + half);
    // A renewal does not start over.
    EXPECT_EQ((session.*first)(), start);
    // The families differ here: DHCPv4 renews with another Request, while DHCPv6 uses a separate
    // message and leaves the Request's stamp at the first exchange.
    if constexpr (std::is_same_v<TypeParam, DHCPv4>) {
        EXPECT_EQ(session.RequestTimestampLastGet(), start + half); // the renewal's request
    } else {
        EXPECT_EQ(session.RequestTimestampLastGet(), start); // a renewal is a Renew
    }

    // A single step across two renewals. Each one restarts the half time, so they fall at 2 and 3
    // halves after the start: Tx goes from 3 to 5, and the last answer is stamped start + 3 *
    // half.
    this->sim.advanceClock(2 * half);
    session.Refresh();
    EXPECT_EQ(session.TxGet(), 5);
    EXPECT_EQ((session.*answer)(), start + 3 * half);
    EXPECT_EQ(this->Address(this->a), TypeParam::kFirst);
}

TYPED_TEST(DhcpExhaustedPoolTest, AnExhaustedPoolFailsTheExchangeUntilTheLeaseIsReleased)
{
    this->Dhcp(this->a).Perform();
    auto& late = this->Dhcp(this->b);
    // a holds the only address, so b's exchange fails and leaves b unbound.
    EXPECT_THROW(late.Perform(), DHCPFailed);
    EXPECT_EQ(this->Address(this->b), TypeParam::kUnbound);

    // Release gives the address back to the server and also removes it from the host.
    this->Dhcp(this->a).Release();
    EXPECT_EQ(this->Address(this->a), TypeParam::kUnbound);

    // The client whose exchange failed can be used again as it is; no new one has to be created.
    late.Perform();
    EXPECT_EQ(this->Address(this->b), TypeParam::kFirst);
}

TYPED_TEST(DhcpExhaustedPoolTest, AnotherExchangeOfTheSameClientKeepsItsAddress)
{
    auto& dhcp = this->Dhcp(this->a);
    dhcp.Perform();
    // The pool is full, yet this succeeds because the server recognises the client and gives it
    // the same address. The counters add up over exchanges: 2 + 2 messages sent.
    dhcp.Perform();
    EXPECT_EQ(this->Address(this->a), TypeParam::kFirst);
    EXPECT_EQ((dhcp.*TypeParam::kSessionInfoGet)()->TxGet(), 4);
}

TYPED_TEST(DhcpExhaustedPoolTest, AnAddressLeftBehindByANewExchangeRunsOutAtTheLeasesEnd)
{
    auto& dhcp = this->Dhcp(this->a);
    dhcp.Perform();
    // A new MAC is a new client to the server, which keeps the old one's address.
    this->a->PortGet().Layer2EthIIGet()->AddressSet("00:00:5e:00:53:c4");
    // Under its new MAC even a itself is refused, since the only address still belongs to the old
    // one.
    EXPECT_THROW(dhcp.Perform(), DHCPFailed);
    EXPECT_THROW(this->Dhcp(this->b).Perform(), DHCPFailed);

    // The default lease is 3600 s. The clock has not moved since a was bound, so this step reaches
    // the lease's end exactly.
    this->sim.advanceClock(3600 * kDhcpSecondNs);
    this->Dhcp(this->b).Perform();
    EXPECT_EQ(this->Address(this->b), TypeParam::kFirst);
}

TYPED_TEST(DhcpProtocolTest, AFailedCreationLeavesNothingAndTheNextCallTriesAgain)
{
    using Create = typename TypeParam::Wire::Create;
    // The fault hits one Create request only; the next one reaches the server normally.
    this->sim.addFault(sim::Fault::Throw(WireName<Create>(), {"ConfigError"}, "refused"));
    EXPECT_THROW(this->a->ProtocolDhcpGet(), ConfigError);
    auto& dhcp = this->Dhcp(this->a);
    // The journal holds the refused request as well as the successful one.
    EXPECT_EQ(this->journal().template count<Create>(), 2u);
    // Counts the client objects on the server: the refused creation must not have left a second
    // one there.
    EXPECT_EQ(this->sim.withState([](sim::SimState& state) {
        return state.objects().template all<typename TypeParam::SimClient>().size();
    }),
              1u);
    dhcp.Perform();
}

TYPED_TEST(DhcpExhaustedPoolTest, APortThatGoesReleasesItsLeaseOnlyWhenReleaseIsEnabled)
{
    struct Row {
        const char* name;
        bool releaseEnabled;
        // Whether b can bind directly after the holder's port is destroyed, without the clock
        // moving.
        bool freeAtOnce;
    };
    const Row rows[] = {{"release enabled", true, true}, {"release disabled", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh holder, because the previous one was destroyed with its port.
        auto* holder = this->AddHost("00:00:5e:00:53:c3");
        this->Dhcp(holder).ReleaseEnable(row.releaseEnabled);
        this->Dhcp(holder).Perform();
        // No Release() is called here, so an address that becomes free was released by the port's
        // destruction alone.
        this->DestroyPort(holder);

        auto& next = this->Dhcp(this->b);
        if (row.freeAtOnce) {
            next.Perform();
        } else {
            EXPECT_THROW(next.Perform(), DHCPFailed);
            // Until the lease runs out.
            this->sim.advanceClock(3600 * kDhcpSecondNs);
            next.Perform();
        }
        EXPECT_EQ(this->Address(this->b), TypeParam::kFirst);
        // Empties the pool's only lease again, so that the next row's holder can bind.
        next.Release();
    }
}

TYPED_TEST(DhcpProtocolTest, TwoAsynchronousPerformsSendOneRequestWhichTheNextPerformCollects)
{
    auto& dhcp = this->Dhcp(this->a);
    dhcp.PerformAsync();
    // An exchange is already pending, so this call sends nothing.
    dhcp.PerformAsync();
    // Takes the result of the pending exchange instead of starting another, which keeps the count
    // at one.
    dhcp.Perform();
    EXPECT_EQ(this->Performs(), 1u);
    EXPECT_EQ(this->Address(this->a), TypeParam::kFirst);

    // Nothing is pending any more, so this is an exchange of its own and the count rises to 2.
    dhcp.Perform();
    EXPECT_EQ(this->Performs(), 2u);
}

TYPED_TEST(DhcpExhaustedPoolTest, AnAsynchronousFailureIsRaisedOnceByTheNextPerform)
{
    // Uses up the only address so that b's exchange has to fail.
    this->Dhcp(this->a).Perform();
    auto& dhcp = this->Dhcp(this->b);
    dhcp.PerformAsync();
    dhcp.PerformAsync();
    // The failure surfaces here and not in PerformAsync(). Raising it also consumes it.
    EXPECT_THROW(dhcp.Perform(), DHCPFailed);
    EXPECT_EQ(this->Performs(), 2u); // a's and b's first

    this->Dhcp(this->a).Release();
    dhcp.Perform(); // a new exchange, not the failed one again
    EXPECT_EQ(this->Performs(), 3u);
    EXPECT_EQ(this->Address(this->b), TypeParam::kFirst);
}

TYPED_TEST(DhcpProtocolTest, ReleaseWhileAPerformIsPendingLeavesItToTheNextPerform)
{
    auto& dhcp = this->Dhcp(this->a);
    // Holds back the Perform request, so that the exchange is still pending when Release() is
    // called.
    this->sim.addFault(sim::Fault::Hold(WireName<typename TypeParam::Wire::Perform>(), 0));
    dhcp.PerformAsync();
    this->Sync();
    // Has to return while the exchange is held; it sends its own request and does not collect the
    // pending result.
    dhcp.Release();
    EXPECT_EQ(this->journal().template count<typename TypeParam::Wire::Release>(), 1u);
    // The hold has to end first, because the Perform() below waits for the pending exchange.
    this->sim.releaseHeld();
    dhcp.Perform();
    EXPECT_EQ(this->Performs(), 1u);
}

TYPED_TEST(DhcpProtocolTest, DroppingTheClientWithAPerformPendingNeitherWaitsNorRaises)
{
    auto& dhcp = this->Dhcp(this->a);
    this->sim.addFault(sim::Fault::Hold(WireName<typename TypeParam::Wire::Perform>(), 0));
    dhcp.PerformAsync();
    this->Sync();
    // Runs while the request is still held, so returning at all shows that destruction does not
    // wait. Lifting the hold before this line would make the test prove nothing.
    this->DestroyPort(this->a);
    this->sim.releaseHeld();
    EXPECT_EQ(this->Performs(), 1u);
}

TYPED_TEST(DhcpProtocolTest, AnUnknownPolicyIsRefusedBeforeAnythingIsSent)
{
    auto& dhcp = this->Dhcp(this->a);
    // Drops the Create request from the journal, so the final check for an empty journal covers
    // the refused calls alone.
    this->sim.clearJournal();
    struct Row {
        RetransmissionPolicy policy;
        const char* text;
    };
    // The named Unknown has a message of its own; the values made by a cast share a different one.
    const Row rows[] = {
        {RetransmissionPolicy::Unknown, "Unknown policy cannot be set"},
        {static_cast<RetransmissionPolicy>(3), "Unknown policy!"},
        {static_cast<RetransmissionPolicy>(7), "Unknown policy!"},
        {static_cast<RetransmissionPolicy>(-1), "Unknown policy!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            dhcp.RetransmissionPolicySet(row.policy);
            ADD_FAILURE() << "no exception";
        } catch (const PrivateExceptions::InvalidArgumentException& error) {
            EXPECT_NE(std::string(error.what()).find(row.text), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(this->journal().entries().empty());
}

TYPED_TEST(DhcpProtocolTest, ThePolicyTravelsAsItsWireValueAndReadsBack)
{
    using Wire = typename TypeParam::Wire;
    auto& dhcp = this->Dhcp(this->a);
    EXPECT_EQ(dhcp.RetransmissionPolicyGet(), RetransmissionPolicy::RfcSuggested);
    // Travels as 120, not as the enumerator's own number; 110 is the wire value of RfcSuggested.
    dhcp.RetransmissionPolicySet(RetransmissionPolicy::FixedTiming);
    EXPECT_EQ(static_cast<int>(std::get<1>(this->journal().template last<typename Wire::SetRetransmissionPolicy>())),
              120);
    EXPECT_EQ(dhcp.RetransmissionPolicyGet(), RetransmissionPolicy::FixedTiming);

    // Just 110 and 120 have a policy. Other answers, even one between them such as 115 or a
    // negative one, read as Unknown and raise nothing.
    const std::pair<std::int32_t, RetransmissionPolicy> replies[] = {
        {110, RetransmissionPolicy::RfcSuggested}, {120, RetransmissionPolicy::FixedTiming},
        {100, RetransmissionPolicy::Unknown},      {115, RetransmissionPolicy::Unknown},
        {130, RetransmissionPolicy::Unknown},      {-1, RetransmissionPolicy::Unknown},
    };
    for (const auto& [wire, policy] : replies) {
        SCOPED_TRACE(wire);
        // Replaces the server's answer to the next policy request, so one fault is added for each
        // getter call.
        this->sim.addFault(
            sim::Fault::Code(WireName<typename Wire::GetRetransmissionPolicy>(), 100, Korbalux::RPC::Pack(wire)));
        EXPECT_EQ(dhcp.RetransmissionPolicyGet(), policy);
    }
}

// ---- DHCPv4 only -------------------------------------------------------------

using DHCPv4ProtocolTest = DhcpProtocolTest<DHCPv4>;
using DHCPv4ExhaustedPoolTest = DhcpExhaustedPoolTest<DHCPv4>;
using DHCPv4WithoutServerTest = DhcpWithoutServerTest<DHCPv4>;
namespace Dhcp4Wire = Wire::DHCPv4;

TEST_F(DHCPv4ProtocolTest, ALeaseConfiguresTheHostWithWhatTheServerHandedOut)
{
    a->ProtocolDhcpGet()->Perform();
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.0");
    EXPECT_EQ(a->GatewayGet(), "192.0.2.1");

    DHCPv4SessionInfo* session = a->ProtocolDhcpGet()->DHCPv4SessionInfoGet();
    EXPECT_EQ(session->DHCPServerAddrGet(), "192.0.2.1");
    EXPECT_EQ(session->SiAddrGet(), "0.0.0.0");
    EXPECT_EQ(session->GiAddrGet(), "0.0.0.0");
    // The getter reports nanoseconds, while option 51 below carries the same 3600 as a text in
    // seconds.
    EXPECT_EQ(session->LeaseTimeGet(), 3600 * kDhcpSecondNs);
    // The id's value is not fixed by the test; it only has to be set.
    EXPECT_NE(session->TransactionIDGet(), 0);
    // Options 58 and 59 are the renewal and rebinding times derived from the lease in option 51:
    // 3600 / 2 = 1800 and 3600 * 7 / 8 = 3150.
    const std::map<long long, std::string> options{{1, "255.255.255.0"}, {3, "192.0.2.1"}, {6, "192.0.2.53"},
                                                   {15, "sim.test"},     {51, "3600"},     {54, "192.0.2.1"},
                                                   {58, "1800"},         {59, "3150"}};
    EXPECT_EQ(session->DHCPOptionGet(), options);
}

TEST_F(DHCPv4WithoutServerTest, WithoutAServerTheSessionReportsNoServerAndNoOptions)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    EXPECT_THROW(dhcp->Perform(), DHCPFailed);
    DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
    // A missing server reads as the zero address; unlike a missing time stamp it raises no
    // exception.
    EXPECT_EQ(session->DHCPServerAddrGet(), "0.0.0.0");
    EXPECT_TRUE(session->DHCPOptionGet().empty());
}

TEST_F(DHCPv4ExhaustedPoolTest, AReleaseTakesTheGatewayAndTheLeaseTimeBack)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    dhcp->Release();
    EXPECT_EQ(a->GatewayGet(), "0.0.0.0");
    // The lease time is asked from the server, which reports 0 once the lease is gone.
    EXPECT_EQ(dhcp->DHCPv4SessionInfoGet()->LeaseTimeGet(), 0);
}

TEST_F(DHCPv4ExhaustedPoolTest, AnAddressSetByHandAfterTheLeaseStaysOnRelease)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->Perform();
    // The prefix sets the netmask too: /24 gives 255.255.255.0. The release must then leave both
    // alone, as the address is no longer the leased one.
    a->IpSet("10.0.0.1/24");
    dhcp->Release();
    EXPECT_EQ(a->IpGet(), "10.0.0.1");
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.0");
}

TEST_F(DHCPv4ExhaustedPoolTest, AnUnansweredDiscoverIsRetransmittedAsThePolicySays)
{
    // Takes the only address, so b's Discovers get no Offer.
    a->ProtocolDhcpGet()->Perform();
    DHCPv4Protocol* dhcp = b->ProtocolDhcpGet();
    struct Row {
        const char* name;
        RetransmissionPolicy policy;
        // Retransmissions after the first Discover, so 0 still sends one message.
        int retries;
        // Seconds from the start of the exchange to its last Discover, which is the sum of the
        // waits between them.
        long long lastDiscoverSeconds;
    };
    // First discover at 0, then after 1, 2, 4, ... s (the standard's doubling) or every 1 s.
    const Row rows[] = {
        {"doubling", RetransmissionPolicy::RfcSuggested, 3, 1 + 2 + 4},
        {"fixed", RetransmissionPolicy::FixedTiming, 3, 3},
        {"no retries", RetransmissionPolicy::RfcSuggested, 0, 0},
        {"doubling capped at 64 s", RetransmissionPolicy::RfcSuggested, 8, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 64},
    };
    // The first wait under both policies: doubling starts from it and fixed timing repeats it.
    dhcp->DiscoverInitialTimeoutSet(1 * kDhcpSecondNs);
    long long sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dhcp->RetransmissionPolicySet(row.policy);
        dhcp->DiscoverMaxRetriesSet(row.retries);
        EXPECT_THROW(dhcp->Perform(), DHCPFailed);
        DHCPv4SessionInfo* session = dhcp->DHCPv4SessionInfoGet();
        // The session object is the same in every row, so from the second row on its snapshot
        // would be the previous row's.
        session->Refresh();
        // The counter runs on over the rows: 4, 8, 9 and finally 18 Discovers.
        sent += 1 + row.retries;
        EXPECT_EQ(session->TxGet(), sent);
        EXPECT_EQ(session->RxGet(), 0);
        // The clock does not advance during the exchange, so the stamp lies ahead of it by the
        // waits. With doubling and three retries that is 1 + 2 + 4 = 7 s.
        EXPECT_EQ(session->DiscoverTimestampLastGet(), sim.clockNs() + row.lastDiscoverSeconds * kDhcpSecondNs);
        EXPECT_THROW(session->OfferTimestampLastGet(), PrivateExceptions::CounterUnavailable);
    }
}

TEST_F(DHCPv4ProtocolTest, SettingsGoToTheServerUnchangedAndTheServerJudgesThem)
{
    DHCPv4Protocol* dhcp = a->ProtocolDhcpGet();
    // Timeouts are passed in nanoseconds, so this is 2 s.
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
    // The journal shows -1, so the client passes the value on without checking it and the
    // exception comes from the server.
    EXPECT_EQ(std::get<1>(journal().last<Dhcp4Wire::SetMaximumDiscoverRetries>()), -1);
    // The refused value replaced nothing.
    EXPECT_EQ(dhcp->DiscoverMaxRetriesGet(), 7);
}

class DHCPv4OlderServerTest : public DHCPv4ProtocolTest {
protected:
    DHCPv4OlderServerTest()
        : DHCPv4ProtocolTest([] {
              sim::SimConfig config = DhcpPool<DHCPv4>(100);
              // Both commands of the flag are hidden, which makes the simulated server one that
              // lacks the feature.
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
    // Drops the creation's requests, so that the check for an empty journal covers the flag's
    // getter and setter alone.
    sim.clearJournal();
    // Without the command the flag reads as enabled, and no request is sent to find out.
    EXPECT_TRUE(dhcp->BroadcastFlagIsEnabled());
    try {
        // Setting cannot be answered locally as reading is, so it throws, again before a request
        // goes out.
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
    // The default timeout of 4 s in the text form that Duration gives it.
    const std::string fourSeconds = Duration(4 * kDhcpSecondNs).toString();
    const std::vector<std::string> lines = {
        "BroadcastFlag.Enabled: 0",
        "InitialDiscoverTimeout: " + fourSeconds,
        "InitialRequestTimeout: " + fourSeconds,
        "MaximumDiscoverRetries: 4",
        "MaximumRequestRetries: 4",
        "Release.Enabled: 1",
        "RetransmissionPolicy: RfcSuggested",
    };
    // The search starts from the protocol's heading, so the first setting has to follow it.
    std::size_t previous = description.find("DHCPv4");
    ASSERT_NE(previous, std::string::npos) << description;
    for (const std::string& line : lines) {
        const std::size_t at = description.find(line);
        ASSERT_NE(at, std::string::npos) << line << " in\n" << description;
        // Each line must stand after the one before it, which checks the order as well as the
        // presence.
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    // One request for each of the seven lines.
    EXPECT_EQ(journal().entries().size(), 7u);
}

// ---- DHCPv6 only -------------------------------------------------------------

using DHCPv6ProtocolTest = DhcpProtocolTest<DHCPv6>;
using DHCPv6ExhaustedPoolTest = DhcpExhaustedPoolTest<DHCPv6>;
namespace Dhcp6Wire = Wire::DHCPv6;

TEST_F(DHCPv6ExhaustedPoolTest, AnUnansweredSolicitStopsAtItsRetriesOrItsDuration)
{
    // Takes the only address, so b's Solicits get no Advertise.
    a->ProtocolDhcpGet()->Perform();
    DHCPv6Protocol* dhcp = b->ProtocolDhcpGet();
    struct Row {
        const char* name;
        RetransmissionPolicy policy;
        // In this and the next two limits 0 means no limit. That differs from DHCPv4's Discover
        // retries, where 0 means a single message.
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
    dhcp->SolicitInitialTimeoutSet(1 * kDhcpSecondNs);
    long long sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dhcp->RetransmissionPolicySet(row.policy);
        dhcp->SolicitMaxTimeoutSet(row.maxTimeoutSeconds * kDhcpSecondNs);
        dhcp->SolicitMaxRetriesSet(row.maxRetries);
        dhcp->SolicitMaxDurationSet(row.maxDurationSeconds * kDhcpSecondNs);
        EXPECT_THROW(dhcp->Perform(), DHCPFailed);
        DHCPv6SessionInfo* session = dhcp->DHCPv6SessionInfoGet();
        session->Refresh();
        // The counter is cumulative: 4, 9, 12 and 16 after the four rows.
        sent += row.transmissions;
        EXPECT_EQ(session->TxGet(), sent);
        EXPECT_EQ(session->SolicitTimestampLastGet(), sim.clockNs() + row.lastSolicitSeconds * kDhcpSecondNs);
        EXPECT_THROW(session->AdvertiseTimestampLastGet(), PrivateExceptions::CounterUnavailable);
    }
}

TEST_F(DHCPv6ProtocolTest, EachStageParameterTravelsUnchangedAndReadsBack)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    dhcp->RenewMaxTimeoutSet(0);
    dhcp->InformMaxRetriesSet(9);
    dhcp->ConfirmMaxDurationSet(12 * kDhcpSecondNs);
    // Three nanoseconds, a value that any rounding to larger units on the way would lose.
    dhcp->RequestInitialTimeoutSet(3);
    EXPECT_EQ(dhcp->RenewMaxTimeoutGet(), 0);
    EXPECT_EQ(dhcp->InformMaxRetriesGet(), 9);
    EXPECT_EQ(dhcp->ConfirmMaxDurationGet(), 12 * kDhcpSecondNs);
    EXPECT_EQ(dhcp->RequestInitialTimeoutGet(), 3);
    // Untouched stages keep their own values.
    EXPECT_EQ(dhcp->SolicitMaxRetriesGet(), 4);

    EXPECT_THROW(dhcp->SolicitMaxRetriesSet(-1), ConfigError);
    // As with DHCPv4, the negative value reaches the server, which is the one to refuse it.
    EXPECT_EQ(std::get<1>(journal().last<Dhcp6Wire::SolicitStage::SetMaxRetries>()), -1);
}

TEST_F(DHCPv6ProtocolTest, TheDescriptionListsTwentyOneSettingsInNameOrder)
{
    DHCPv6Protocol* dhcp = a->ProtocolDhcpGet();
    sim.clearJournal();
    const std::string description = dhcp->DescriptionGet();
    // Five stages with four parameters each, plus the policy: 5 * 4 + 1 = 21.
    const std::vector<std::string> names = {
        "ConfirmInitialTimeout", "ConfirmMaxDuration",    "ConfirmMaxRetries",  "ConfirmMaxTimeout",
        "InformInitialTimeout",  "InformMaxDuration",     "InformMaxRetries",   "InformMaxTimeout",
        "RenewInitialTimeout",   "RenewMaxDuration",      "RenewMaxRetries",    "RenewMaxTimeout",
        "RequestInitialTimeout", "RequestMaxDuration",    "RequestMaxRetries",  "RequestMaxTimeout",
        "RetransmissionPolicy",  "SolicitInitialTimeout", "SolicitMaxDuration", "SolicitMaxRetries",
        "SolicitMaxTimeout",
    };
    std::size_t previous = 0;
    for (const std::string& name : names) {
        // The colon makes this match a printed setting and not just a mention of its name.
        const std::size_t at = description.find(name + ": ");
        ASSERT_NE(at, std::string::npos) << name << " in\n" << description;
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    EXPECT_NE(description.find("SolicitInitialTimeout: " + Duration(kDhcpSecondNs).toString()), std::string::npos);
    EXPECT_NE(description.find("SolicitMaxRetries: 4"), std::string::npos);
    EXPECT_NE(description.find("RetransmissionPolicy: RfcSuggested"), std::string::npos);
    // Each setting costs one request of its own.
    EXPECT_EQ(journal().entries().size(), 21u);
}

} // namespace
} // namespace API::Testing
