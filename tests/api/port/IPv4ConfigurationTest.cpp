/*
 * Tests the IPv4 layer of two hosts, a and b, which share a simulated segment: setting and reading
 * addresses, resolving an address to a MAC, replies still pending from non-blocking calls, and
 * gratuitous ARP. Most tests act on a host and then compare the journal, reduced by IPv4Requests
 * to a list of Sent values, with the exact requests expected. This shows which texts are refused
 * on the client, which reach the server, and when a blocking call takes over a reply already on
 * its way instead of asking again.
 */
#include "api/port/IPv4Configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/PortObject.h"
#include "tests/Patience.h"
#include "tests/support/TwoHosts.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;

constexpr const char* kMacRouter = "00:00:5e:00:53:c3";

// One request as the server saw it: the command and its arguments after the id.
struct Sent {
    // The empty defaults of the members after this one let an expected request without arguments
    // be written with its command alone.
    std::string command;
    std::vector<std::string> texts{};
    // Filled only for ResolveIP, the one command here whose arguments are not all texts.
    std::optional<std::int32_t> flag{};

    bool operator==(const Sent&) const = default;
};

// Lets GoogleTest print a readable request when two lists differ. It has to stay in the namespace
// of Sent, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Sent& sent)
{
    out << sent.command;
    for (const std::string& text : sent.texts) {
        out << " '" << text << "'";
    }
    if (sent.flag) {
        out << " flag " << *sent.flag;
    }
    return out;
}

// The "IPv4.*" requests after the creation of the protocol objects, in order.
std::vector<Sent> IPv4Requests(const Journal& journal)
{
    std::vector<Sent> requests;
    for (const sim::JournalEntry& entry : journal.entries()) {
        // Keeps commands that begin with "IPv4." and leaves out the one that creates the protocol
        // object, which belongs to the setup of a host and not to the calls under test.
        if (entry.command.rfind("IPv4.", 0) != 0 || entry.command == WireName<Wire::IPv4::AddIPv4Protocol>()) {
            continue;
        }
        Sent sent{entry.command, {}, std::nullopt};
        // The arguments stay undecoded here because their types differ from command to command;
        // the loop unpacks each one as the type its position calls for.
        const auto arguments = entry.arguments.values<RecursiveAttribute>();
        // Starts at 1 because argument 0 is the id of the protocol object. For ResolveIP, argument
        // 1 is the address text and argument 2 an integer flag.
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (i == 2 && entry.command == WireName<Wire::IPv4::ResolveIP>()) {
                std::int32_t flag = 0;
                Korbalux::RPC::Unpack(arguments[i], flag);
                sent.flag = flag;
            } else {
                std::string text;
                Korbalux::RPC::Unpack(arguments[i], text);
                sent.texts.push_back(text);
            }
        }
        requests.push_back(sent);
    }
    return requests;
}

// The expected ResolveIP request. Flag 1 is what Resolve sends and lets the server answer from its
// cache; flag 0 is what ProtocolArp sends and forces a fresh request.
Sent Resolution(const std::string& address, std::int32_t flag)
{
    return {WireName<Wire::IPv4::ResolveIP>(), {address}, flag};
}

using IPv4ConfigurationTest = TwoHosts<IPv4Configuration>;

TEST_F(IPv4ConfigurationTest, IpSetSendsTheAddressAndTheNetmaskOfASlashForm)
{
    struct Row {
        const char* text;
        std::vector<Sent> sent;
    };
    // The address goes first, the netmask second, and a text without a slash sends no netmask. A
    // prefix of 19 sets 16 bits plus three in the third byte, 128 + 64 + 32 = 224, which gives
    // 255.255.224.0. "/08" is read as decimal 8.
    const Row rows[] = {
        {"10.1.1.2/24",
         {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}, {WireName<Wire::IPv4::SetNetmask>(), {"255.255.255.0"}}}},
        {"10.1.1.2/0",
         {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}, {WireName<Wire::IPv4::SetNetmask>(), {"0.0.0.0"}}}},
        {"10.1.1.2/32",
         {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}, {WireName<Wire::IPv4::SetNetmask>(), {"255.255.255.255"}}}},
        {"10.1.1.2/08",
         {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}, {WireName<Wire::IPv4::SetNetmask>(), {"255.0.0.0"}}}},
        {"10.1.1.2/8",
         {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}, {WireName<Wire::IPv4::SetNetmask>(), {"255.0.0.0"}}}},
        {"192.168.7.1/19",
         {{WireName<Wire::IPv4::SetIP>(), {"192.168.7.1"}}, {WireName<Wire::IPv4::SetNetmask>(), {"255.255.224.0"}}}},
        {"10.1.1.2", {{WireName<Wire::IPv4::SetIP>(), {"10.1.1.2"}}}},
        // Valid but not canonical: sent as written.
        {"010.1.1.2", {{WireName<Wire::IPv4::SetIP>(), {"010.1.1.2"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        sim.clearJournal();
        a->IpSet(row.text);
        EXPECT_EQ(IPv4Requests(journal()), row.sent);
    }
}

TEST_F(IPv4ConfigurationTest, AddressesReadBackAsTheServerHoldsThem)
{
    // A prefix of 20 leaves four bits set in the third byte, hence 240. Reading it back shows that
    // the server took the dotted form sent by the client.
    a->IpSet("10.1.1.2/20");
    a->GatewaySet("10.1.0.1");
    EXPECT_EQ(a->IpGet(), "10.1.1.2");
    EXPECT_EQ(a->NetmaskGet(), "255.255.240.0");
    EXPECT_EQ(a->GatewayGet(), "10.1.0.1");

    // A plain address leaves the netmask alone.
    a->IpSet("10.1.1.3");
    EXPECT_EQ(a->IpGet(), "10.1.1.3");
    EXPECT_EQ(a->NetmaskGet(), "255.255.240.0");

    a->NetmaskSet("255.255.255.128");
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.128");
    // Settings belong to one host: b still has its initial address after all the changes to a.
    EXPECT_EQ(b->IpGet(), "0.0.0.0");
}

TEST_F(IPv4ConfigurationTest, TextsThatAreNoAddressAreRefusedBeforeAnythingIsSent)
{
    using Operation = std::function<void(IPv4Configuration&, const std::string&)>;
    struct Row {
        const char* name;
        Operation operation;
    };
    // The six calls share one check, so each is wrapped in a function. The non-blocking ones have
    // to throw from the call itself and not later, when a reply would be collected.
    const Row operations[] = {
        {"IpSet", [](IPv4Configuration& c, const std::string& t) { c.IpSet(t); }},
        {"GatewaySet", [](IPv4Configuration& c, const std::string& t) { c.GatewaySet(t); }},
        {"Resolve", [](IPv4Configuration& c, const std::string& t) { c.Resolve(t); }},
        {"ResolveAsync", [](IPv4Configuration& c, const std::string& t) { c.ResolveAsync(t); }},
        {"ProtocolArp", [](IPv4Configuration& c, const std::string& t) { c.ProtocolArp(t); }},
        {"ProtocolArpAsync", [](IPv4Configuration& c, const std::string& t) { c.ProtocolArpAsync(t); }},
    };
    // A prefix above 32, a leading zero in the slash form, a trailing blank, an empty text, the
    // other family and an address with only three parts. The exception has to carry the text
    // exactly as given, blank included.
    const char* texts[] = {"10.1.1.2/33", "10.01.1.2/24", "10.1.1.2/24 ", "", "fe80::1", "10.1.1"};
    for (const Row& row : operations) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(row.name) + " '" + text + "'");
            try {
                row.operation(*a, text);
                ADD_FAILURE() << "accepted";
            } catch (const PrivateExceptions::BadIPAddress& error) {
                EXPECT_EQ(error.getInfo(), text);
                EXPECT_EQ(error.getPublicName(), "ConfigError");
            }
        }
    }
    EXPECT_TRUE(IPv4Requests(journal()).empty());
    // Nothing was left pending by the refused non-blocking calls: the next
    // blocking call asks the sim.
    b->IpSet("10.0.0.2/24");
    a->IpSet("10.0.0.1/24");
    sim.clearJournal();
    EXPECT_EQ(a->Resolve("10.0.0.2"), kMacB);
    EXPECT_EQ(IPv4Requests(journal()), std::vector<Sent>{Resolution("10.0.0.2", 1)});
}

TEST_F(IPv4ConfigurationTest, TheNetmaskIsSentUncheckedAndOnlyTheServerRefusesIt)
{
    // Gives the server a valid netmask first, so that the final check can tell a kept value from
    // an initial one.
    a->NetmaskSet("255.255.0.0");
    for (const char* text : {"", "255.0.255.0", "mask"}) {
        SCOPED_TRACE(text);
        sim.clearJournal();
        EXPECT_THROW(a->NetmaskSet(text), PrivateExceptions::InvalidConfig);
        // Unlike an address, a bad netmask does appear in the journal: the client passes it on,
        // and the error comes from the server's reply.
        EXPECT_EQ(IPv4Requests(journal()), (std::vector<Sent>{{WireName<Wire::IPv4::SetNetmask>(), {text}}}));
    }
    EXPECT_EQ(a->NetmaskGet(), "255.255.0.0");
}

TEST_F(IPv4ConfigurationTest, AFailedNetmaskLeavesTheNewAddressWithTheOldNetmask)
{
    a->IpSet("10.0.0.1/24");
    sim.addFault(sim::Fault::Throw(WireName<Wire::IPv4::SetNetmask>(), {"TechnicalError"}, "netmask refused"));
    EXPECT_THROW(a->IpSet("172.16.0.1/16"), TechnicalError);
    EXPECT_EQ(a->IpGet(), "172.16.0.1");
    EXPECT_EQ(a->NetmaskGet(), "255.255.255.0");
}

TEST_F(IPv4ConfigurationTest, OnlyIPv4TextIsALayer3AddressOfThisFamily)
{
    struct Row {
        const char* text;
        bool ipv4;
        bool anyFamily;
    };
    // A text with a prefix length is not an address for either check, although IpSet accepts that
    // form. The base class check takes both families, the derived one only its own.
    const Row rows[] = {
        {"10.0.0.1", true, true}, {"fe80::1", false, true}, {"10.0.0.1/24", false, false}, {"", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IPv4Configuration::IsValidLayer3Address(row.text), row.ipv4);
        EXPECT_EQ(Layer3Configuration::IsValidLayer3Address(row.text), row.anyFamily);
    }
}

TEST_F(IPv4ConfigurationTest, TheDescriptionAsksTheServerForEveryAddress)
{
    a->IpSet("10.0.0.1/24");
    a->GatewaySet("10.0.0.254");
    sim.clearJournal();
    const std::string description = a->DescriptionGet();
    EXPECT_NE(description.find("10.0.0.1"), std::string::npos) << description;
    EXPECT_NE(description.find("10.0.0.254"), std::string::npos) << description;
    EXPECT_NE(description.find("255.255.255.0"), std::string::npos) << description;
    std::vector<std::string> commands;
    for (const Sent& sent : IPv4Requests(journal())) {
        commands.push_back(sent.command);
    }
    // Sorted, so that the test does not fix the order of the requests. Comparing the whole list
    // still catches a missing or repeated one.
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (std::vector<std::string>{WireName<Wire::IPv4::GetGateway>(), WireName<Wire::IPv4::GetIP>(),
                                                  WireName<Wire::IPv4::GetNetmask>()}));
}

TEST_F(IPv4ConfigurationTest, PortsOnOneSegmentResolveEachOther)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.2/24");
    EXPECT_EQ(a->Resolve("10.0.0.2"), kMacB);
    EXPECT_EQ(a->ProtocolArp("10.0.0.2"), kMacB);
    EXPECT_EQ(b->Resolve("10.0.0.1"), kMacA);
}

TEST_F(IPv4ConfigurationTest, AnAddressOutsideTheSubnetResolvesThroughTheGateway)
{
    // A third host on the same segment plays the gateway; the MAC returned below has to be its
    // own, not that of b.
    IPv4Configuration* router = AddHost(kMacRouter);
    router->IpSet("10.0.0.254/24");
    a->IpSet("10.0.0.1/24");
    a->GatewaySet("10.0.0.254");
    b->IpSet("192.0.2.7/24"); // the destination itself is not asked

    EXPECT_EQ(a->Resolve("192.0.2.7"), kMacRouter);
    // Nobody holds this address and the call still succeeds: for a target off the subnet only the
    // gateway's address is looked up.
    EXPECT_EQ(a->ProtocolArp("198.51.100.1"), kMacRouter);
}

TEST_F(IPv4ConfigurationTest, ResolutionFailuresReachTheCallerAsTheirErrors)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.2/24");
    using Check = std::function<void(const std::function<void()>&)>;
    // EXPECT_THROW needs the exception type at compile time, so the table stores one checking
    // function per expected error.
    const Check unanswered = [](const std::function<void()>& call) { EXPECT_THROW(call(), AddressResolutionFailed); };
    const Check unusable = [](const std::function<void()>& call) {
        EXPECT_THROW(call(), PrivateExceptions::InvalidDestination);
    };
    struct Row {
        const char* address;
        Check check;
    };
    const Row rows[] = {
        {"10.0.0.9", unanswered}, // nobody holds it
        {"10.0.0.1", unanswered}, // the asker's own address
        {"10.0.0.255", unusable}, // the subnet's broadcast
        {"255.255.255.255", unusable}, {"0.0.0.0", unusable},
        {"224.0.0.1", unusable},       {"192.0.2.1", unusable}, // off the subnet, and no gateway
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        row.check([&] { a->Resolve(row.address); });
        row.check([&] { a->ProtocolArp(row.address); });
    }

    // A gateway nobody holds gives no answer either.
    a->GatewaySet("10.0.0.254");
    EXPECT_THROW(a->Resolve("192.0.2.1"), AddressResolutionFailed);
}

TEST_F(IPv4ConfigurationTest, PortsOnDifferentVlanSegmentsDoNotHearEachOther)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.2/24");
    SetVlanIds(*b, {100});
    EXPECT_THROW(a->ProtocolArp("10.0.0.2"), AddressResolutionFailed);
    // The whole stack of ids has to match: {100, 7} and {100} share the outer tag and still count
    // as different segments.
    SetVlanIds(*a, {100, 7});
    EXPECT_THROW(a->ProtocolArp("10.0.0.2"), AddressResolutionFailed);
    SetVlanIds(*a, {100});
    EXPECT_EQ(a->ProtocolArp("10.0.0.2"), kMacB);
}

TEST_F(IPv4ConfigurationTest, TheServerCacheAnswersOnlyResolveAndOnlyFor120Seconds)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.2/24");
    EXPECT_EQ(a->Resolve("10.0.0.2"), kMacB);
    // Leaves the server's cache with an entry that is no longer true, which makes a cached answer
    // distinguishable from a fresh one.
    b->IpSet("10.0.0.3"); // moves away; the cached answer is stale now

    EXPECT_EQ(a->Resolve("10.0.0.2"), kMacB);
    EXPECT_THROW(a->ProtocolArp("10.0.0.2"), AddressResolutionFailed);
    // The fresh request that failed also dropped the cache entry.
    EXPECT_THROW(a->Resolve("10.0.0.2"), AddressResolutionFailed);

    EXPECT_EQ(a->ProtocolArp("10.0.0.3"), kMacB);
    b->IpSet("10.0.0.4");
    // The clock is moved by hand, so both sides of the limit can be hit exactly: one nanosecond
    // before the full validity the entry still counts, at the full validity it is gone.
    sim.advanceClock(sim::kArpCacheValidityNs - 1);
    EXPECT_EQ(a->Resolve("10.0.0.3"), kMacB);
    sim.advanceClock(1);
    EXPECT_THROW(a->Resolve("10.0.0.3"), AddressResolutionFailed);
}

TEST_F(IPv4ConfigurationTest, ABlockingCallCollectsThePendingReplyOfItsOwnKindAndText)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.9/24");
    sim.clearJournal();

    // The second non-blocking call joins the first one's pending request, and the blocking call
    // then takes that reply, so three calls make one request. The reply is used up by this, and
    // the next Resolve has to send its own.
    a->ResolveAsync("10.0.0.9");
    a->ResolveAsync("10.0.0.9");
    EXPECT_EQ(a->Resolve("10.0.0.9"), kMacB);
    EXPECT_EQ(IPv4Requests(journal()), std::vector<Sent>{Resolution("10.0.0.9", 1)});
    EXPECT_EQ(a->Resolve("10.0.0.9"), kMacB);
    EXPECT_EQ(IPv4Requests(journal()), (std::vector<Sent>{Resolution("10.0.0.9", 1), Resolution("10.0.0.9", 1)}));

    sim.clearJournal();
    // Pending replies are matched by kind of call and by the text as written. The two non-blocking
    // calls and the two mismatched Resolve calls send the four requests; the last two blocking
    // calls collect what is still pending and send nothing.
    a->ProtocolArpAsync("10.0.0.9");
    EXPECT_EQ(a->Resolve("10.0.0.9"), kMacB); // another kind: its own request
    a->ResolveAsync("10.0.0.9");
    EXPECT_EQ(a->Resolve("10.0.0.09"), kMacB); // another text: its own request
    EXPECT_EQ(a->ProtocolArp("10.0.0.9"), kMacB);
    EXPECT_EQ(a->Resolve("10.0.0.9"), kMacB);
    EXPECT_EQ(IPv4Requests(journal()), (std::vector<Sent>{Resolution("10.0.0.9", 0), Resolution("10.0.0.9", 1),
                                                          Resolution("10.0.0.9", 1), Resolution("10.0.0.09", 1)}));
}

TEST_F(IPv4ConfigurationTest, APendingReplyThatFailedIsConsumedByTheCallThatRaisesIt)
{
    a->IpSet("10.0.0.1/24");
    a->ProtocolArpAsync("10.0.0.9");
    EXPECT_THROW(a->ProtocolArp("10.0.0.9"), AddressResolutionFailed);

    b->IpSet("10.0.0.9/24");
    sim.clearJournal();
    EXPECT_EQ(a->ProtocolArp("10.0.0.9"), kMacB);
    // The failed reply is gone after it was raised once, so this call had to send a new request
    // and found b at the address.
    EXPECT_EQ(IPv4Requests(journal()), std::vector<Sent>{Resolution("10.0.0.9", 0)});
}

TEST_F(IPv4ConfigurationTest, DestroyingThePortDropsPendingRepliesUnread)
{
    a->IpSet("10.0.0.1/24");
    b->IpSet("10.0.0.2/24");
    // The replies are never released; a teardown that waited for one would take
    // the timeout and find it answered.
    constexpr long long kHeldForNs = std::chrono::nanoseconds(BurstmillTesting::kPatience).count();
    // One fault covers both requests, because it stays active until cleared instead of being used
    // up by the first.
    sim.addFault(sim::Fault::Hold(WireName<Wire::IPv4::ResolveIP>(), 0, kHeldForNs).times(sim::kUntilCleared));
    a->ResolveAsync("10.0.0.2");
    a->ProtocolArpAsync("10.0.0.2");
    // Taken while the configuration still exists, as destroying the port takes its layers with it.
    BurstmillPort* port = &a->GetBurstmillPort();
    connection->discovery.InterfaceGetByName(kTwoHostsInterface)->PortDestroy(port);
    Sync();

    const std::vector<std::string> commands = Journal(sim.journal()).names();
    ASSERT_FALSE(commands.empty());
    // The journal is read directly here, so it includes the timestamp request made by Sync.
    // Destroy has to come right before it, with nothing sent in between on behalf of the pending
    // calls.
    EXPECT_EQ(commands.back(), WireName<Wire::Server::GetCurrentTimestamp>());
    EXPECT_EQ(commands.at(commands.size() - 2), WireName<Wire::Port::Destroy>());
    // Both replies are still held back, which proves that the teardown did not wait for them.
    EXPECT_EQ(sim.heldReplies(), 2u);
}

TEST_F(IPv4ConfigurationTest, EachGratuitousAnnouncementSendsOneCommand)
{
    a->ProtocolGratuitousArpRequest();
    a->ProtocolGratuitousArpRequest();
    a->ProtocolGratuitousArpReply();
    EXPECT_EQ(IPv4Requests(journal()), (std::vector<Sent>{{WireName<Wire::IPv4::SendGratuitousARPRequest>()},
                                                          {WireName<Wire::IPv4::SendGratuitousARPRequest>()},
                                                          {WireName<Wire::IPv4::SendGratuitousARPReply>()}}));
    // The journal shows what was sent; the counters in the simulator's protocol object show that
    // each command was carried out, two requests and one reply.
    const auto id = a->getRemoteId();
    const auto counts = sim.withState([&](sim::SimState& state) {
        const auto& protocol = state.objects().get<sim::IPv4ProtocolObject>(id);
        return std::make_pair(protocol.gratuitousArpRequests, protocol.gratuitousArpReplies);
    });
    EXPECT_EQ(counts, std::make_pair(2u, 1u));
}

TEST_F(IPv4ConfigurationTest, TheConfigurationNamesThePortThatHoldsIt)
{
    BurstmillPort& port = a->GetBurstmillPort();
    EXPECT_EQ(port.Layer3IPv4Get(), a);
    EXPECT_EQ(&a->PortGet(), &port);
}

} // namespace
} // namespace API::Testing
