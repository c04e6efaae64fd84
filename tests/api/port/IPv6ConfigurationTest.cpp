/*
 * Tests the IPv6 layer of two hosts on a simulated segment where a router may advertise a prefix.
 * The tests follow addresses from the caller's text through the journalled request to the full
 * eight-group form that the server reports back. They also cover neighbour resolution, the choice
 * of a source address and stateless autoconfiguration, whose non-blocking form leaves a reply for
 * the next blocking call. Most address getters work only after a first address operation on the
 * same host.
 */
#include "api/port/IPv6Configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/port/Layer3Configuration.h"
#include "api/server/BurstmillInterface.h"
#include "sim/Fault.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "tests/support/TwoHosts.h"
#include "communication/commands/IPv6.h"
#include "communication/commands/Server.h"
#include "sim/port/IPv6Settings.h"

namespace API::Testing {
namespace {

// fe80::/64 with the EUI-64 identifiers of kMacA and kMacB.
constexpr const char* kLinkLocalA = "fe80:0000:0000:0000:0200:5eff:fe00:53a1";
constexpr const char* kLinkLocalB = "fe80:0000:0000:0000:0200:5eff:fe00:53b2";
// What the server reports as the gateway before one has been set. Addresses read back from it have
// eight groups of four digits, so expected values are written in that form.
constexpr const char* kAllZero = "0000:0000:0000:0000:0000:0000:0000:0000";

// Starts from the configuration with a manual clock and changes only the prefix that the simulated
// router advertises.
sim::SimConfig ConfigWithRouterPrefix(const std::string& prefix)
{
    sim::SimConfig config = ManualClockConfig();
    config.settings<sim::IPv6Settings>().routerPrefix = prefix;
    return config;
}

// Two hosts with IPv6 layers; the server advertises `routerPrefix` on their segment.
class IPv6ConfigurationTest : public TwoHosts<IPv6Configuration> {
protected:
    // The default argument lets the plain fixture be built without arguments, as GoogleTest
    // requires, while derived fixtures pass another prefix. It goes to the base class because the
    // simulator takes its configuration when it is created.
    explicit IPv6ConfigurationTest(const std::string& routerPrefix = "2001:db8:1::/64")
        : TwoHosts(ConfigWithRouterPrefix(routerPrefix))
    {
    }

    std::size_t AutoconfigurationRequests()
    {
        return journal().count(WireName<Wire::IPv6::StatelessAutoconfiguration>());
    }
};

TEST_F(IPv6ConfigurationTest, ThePrefixIsSplitFromTheAddressUpToASlash128)
{
    struct Row {
        const char* text;
        const char* address;
        int prefixLength;
    };
    // A number from 0 to 128 after the slash is split off, leading zeros allowed, and the rest has
    // to be an address. With no slash, or with a tail that does not qualify, the length is 64; in
    // the second case the text keeps its tail, so "/129" stays in the address.
    const Row rows[] = {
        {"3000:3128::24/64", "3000:3128::24", 64},
        {"3000:3128::24", "3000:3128::24", 64},
        {"3000:3128::24/48", "3000:3128::24", 48},
        {"3000:3128::24/8", "3000:3128::24", 8},
        {"3000:3128::24/0", "3000:3128::24", 0},
        {"3000:3128::24/128", "3000:3128::24", 128},
        {"3000:3128::24/064", "3000:3128::24", 64},
        {"3000:3128::AB/64", "3000:3128::AB", 64},
        {"::ffff:10.0.0.1/96", "::ffff:10.0.0.1", 96},
        // Not a prefix: the text travels whole and the server judges it.
        {"3000:3128::24/129", "3000:3128::24/129", 64},
        {"3000:3128::24/1280", "3000:3128::24/1280", 64},
        {"3000:3128::24/", "3000:3128::24/", 64},
        {"3000:3128::zz/64", "3000:3128::zz/64", 64},
        {"/64", "", 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Starts at a value that no row expects, so a call that failed to write the length would
        // be noticed.
        int prefixLength = -1;
        EXPECT_EQ(a->GetIPv6AddressWithoutNetmask(row.text, prefixLength), row.address);
        EXPECT_EQ(prefixLength, row.prefixLength);
    }
}

TEST_F(IPv6ConfigurationTest, AManualHostAddressKeepsItsSlash128OnTheServer)
{
    a->IpManualAdd("3000:3128::24/128");

    const std::vector<sim::JournalEntry> sent = journal().requests(WireName<Wire::IPv6::AddManualIP>());
    // Stops the test here if the count is wrong, because the lines below index the first entry.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ArgumentOf<std::string>(sent[0], 1), "3000:3128::24");
    EXPECT_EQ(ArgumentOf<std::int32_t>(sent[0], 2), 128);
    EXPECT_EQ(a->IpManualGet(), std::vector<std::string>{"3000:3128:0000:0000:0000:0000:0000:0024/128"});
}

TEST_F(IPv6ConfigurationTest, ManualAddressesAreAddedRemovedAndCleared)
{
    a->IpManualAdd("2001:db8::1/64");
    a->IpManualAdd("2001:db8:2::1/48");
    // Without a prefix the client sends a length of 64, which is how this address comes back with
    // "/64".
    a->IpManualAdd("2001:db8:3::1");
    EXPECT_EQ(a->IpManualGet(), (std::vector<std::string>{"2001:0db8:0000:0000:0000:0000:0000:0001/64",
                                                          "2001:0db8:0002:0000:0000:0000:0000:0001/48",
                                                          "2001:0db8:0003:0000:0000:0000:0000:0001/64"}));

    a->IpManualRemove("2001:db8:2::1/48");
    // Removal sends the text whole, prefix included, whereas adding splits it into an address and
    // a number.
    EXPECT_EQ(ArgumentOf<std::string>(journal().requests(WireName<Wire::IPv6::RemoveManualIP>()).at(0), 1),
              "2001:db8:2::1/48");
    EXPECT_EQ(a->IpManualGet(), (std::vector<std::string>{"2001:0db8:0000:0000:0000:0000:0000:0001/64",
                                                          "2001:0db8:0003:0000:0000:0000:0000:0001/64"}));
    EXPECT_THROW(a->IpManualRemove("2001:db8:2::1"), PrivateExceptions::InvalidConfig);
    EXPECT_THROW(a->IpManualAdd("2001:db8::zz"), PrivateExceptions::BadIPv6Address);

    a->IpManualClear();
    // After clearing, the getter returns an empty list and no longer throws IncompleteConfig: the
    // host stays set up once it has had its first address operation.
    EXPECT_TRUE(a->IpManualGet().empty());
    // The other host was never touched.
    EXPECT_THROW(b->IpManualGet(), PrivateExceptions::IncompleteConfig);
}

TEST_F(IPv6ConfigurationTest, AddressGettersWaitForTheFirstAddressOperation)
{
    EXPECT_THROW(a->IpManualGet(), PrivateExceptions::IncompleteConfig);
    EXPECT_THROW(a->IpStatelessGet(), PrivateExceptions::IncompleteConfig);
    EXPECT_THROW(a->IpDhcpGet(), PrivateExceptions::IncompleteConfig);
    EXPECT_THROW(a->IpLinkLocalGet(), PrivateExceptions::IncompleteConfig);
    EXPECT_THROW(a->GatewayAdvertisedGet(), PrivateExceptions::IncompleteConfig);
    // The exception among the getters: the gateway can be read before any address operation.
    EXPECT_EQ(a->GatewayGet(), kAllZero);

    // Adding one manual address is enough to complete the layer. It also brings the link-local
    // address into being, while the stateless and DHCP lists are readable but empty.
    a->IpManualAdd("2001:db8::1");

    EXPECT_EQ(a->IpLinkLocalGet(), kLinkLocalA);
    EXPECT_TRUE(a->IpStatelessGet().empty());
    EXPECT_TRUE(a->IpDhcpGet().empty());
    // The link-local address follows the port's MAC.
    a->PortGet().Layer2EthIIGet()->AddressSet("00:00:5e:00:53:c3");
    // Only the last group differs from the earlier address, 53c3 for 53a1, just as only the last
    // byte of the MAC was changed.
    EXPECT_EQ(a->IpLinkLocalGet(), "fe80:0000:0000:0000:0200:5eff:fe00:53c3");
}

TEST_F(IPv6ConfigurationTest, TheGatewayMustBeAnAddressAndTravelsAsWritten)
{
    // A prefix length, an IPv4 address, an empty text and a non-hexadecimal digit are refused on
    // the client, and the journal check after the loop shows that no request was sent for them.
    for (const char* refused : {"fe80::1/64", "10.0.0.1", "", "fe80::g"}) {
        SCOPED_TRACE(refused);
        try {
            a->GatewaySet(refused);
            ADD_FAILURE() << "accepted";
        } catch (const PrivateExceptions::BadIPAddress& error) {
            EXPECT_EQ(error.getPublicName(), "ConfigError");
            EXPECT_EQ(error.getInfo(), refused);
        }
    }
    EXPECT_TRUE(journal().requests(WireName<Wire::IPv6::SetGateway>()).empty());

    a->GatewaySet("fe80::1");
    EXPECT_EQ(ArgumentOf<std::string>(journal().requests(WireName<Wire::IPv6::SetGateway>()).at(0), 1), "fe80::1");
    EXPECT_EQ(a->GatewayGet(), "fe80:0000:0000:0000:0000:0000:0000:0001");
}

TEST_F(IPv6ConfigurationTest, OnlyIPv6TextsAreLayer3AddressesOfThisFamily)
{
    struct Row {
        const char* text;
        bool ipv6;
        bool anyFamily;
    };
    const Row rows[] = {
        {"10.0.0.1", false, true},
        {"fe80::1", true, true},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", true, true},
        {"fe80::1/64", false, false},
        {"10.0.0.256", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IPv6Configuration::IsValidLayer3Address(row.text), row.ipv6);
        EXPECT_EQ(Layer3Configuration::IsValidLayer3Address(row.text), row.anyFamily);
    }
}

TEST_F(IPv6ConfigurationTest, HostsOnOneSegmentResolveEachOthersAddresses)
{
    a->IpManualAdd("2001:db8::1/64");
    b->IpManualAdd("2001:db8::2/64");

    EXPECT_EQ(a->Resolve("2001:db8::2"), kMacB);
    // The same address in its long form finds the same host, so addresses are compared by value
    // and not by spelling.
    EXPECT_EQ(a->NeighborDiscovery("2001:0db8:0000:0000:0000:0000:0000:0002"), kMacB);
    // Only a manual address was added to a, yet its link-local address answers as well.
    EXPECT_EQ(b->Resolve(kLinkLocalA), kMacA);
    EXPECT_EQ(b->NeighborDiscovery("2001:db8::1"), kMacA);

    EXPECT_THROW(a->Resolve("2001:db8::99"), AddressResolutionFailed);
    EXPECT_THROW(a->NeighborDiscovery("2001:db8::99"), AddressResolutionFailed);
    // A suffix is not split off here: the server refuses the text.
    EXPECT_THROW(a->Resolve("2001:db8::2/64"), PrivateExceptions::BadIPv6Address);
    EXPECT_EQ(ArgumentOf<std::string>(journal().requests(WireName<Wire::IPv6::Resolve>()).back(), 1), "2001:db8::2/64");
}

TEST_F(IPv6ConfigurationTest, VlanIdStacksSeparateSegments)
{
    a->IpManualAdd("2001:db8::1/64");
    b->IpManualAdd("2001:db8::2/64");

    SetVlanIds(*b, {10});
    EXPECT_THROW(a->NeighborDiscovery("2001:db8::2"), AddressResolutionFailed);
    // The stacks have to be equal as a whole; sharing the outer id 10 is not enough.
    SetVlanIds(*a, {10, 20});
    EXPECT_THROW(a->NeighborDiscovery("2001:db8::2"), AddressResolutionFailed);
    SetVlanIds(*a, {10});
    EXPECT_EQ(a->NeighborDiscovery("2001:db8::2"), kMacB);
}

TEST_F(IPv6ConfigurationTest, SourceSelectionPrefersTheMatchingScopeAndPrefix)
{
    a->IpManualAdd("2001:db8:1::1/64");
    a->IpManualAdd("2001:db8:2::1/64");

    // The target shares its first 48 bits, 2001:db8:2, with the second address, so that one wins
    // although it was added later. For a link-local target the scope decides, and the link-local
    // address is chosen over both manual ones.
    EXPECT_EQ(a->SelectSourceAddressFor("2001:db8:2::99"), "2001:0db8:0002:0000:0000:0000:0000:0001");
    EXPECT_EQ(a->SelectSourceAddressFor("2001:db8:1::99"), "2001:0db8:0001:0000:0000:0000:0000:0001");
    EXPECT_EQ(a->SelectSourceAddressFor("fe80::99"), kLinkLocalA);
    EXPECT_THROW(a->SelectSourceAddressFor("2001:db8::2/64"), PrivateExceptions::BadIPv6Address);
}

TEST_F(IPv6ConfigurationTest, AutoconfigurationFormsAnAddressFromTheAdvertisedPrefix)
{
    a->StatelessAutoconfiguration();
    // Repeating the call is harmless: the same prefix and identifier form the same address, which
    // is listed once.
    a->StatelessAutoconfiguration();

    // The upper half is the advertised prefix 2001:db8:1::/64. The lower half comes from the MAC
    // 00:00:5e:00:53:a1: ff:fe goes into the middle and one bit of the first byte is flipped, 00
    // to 02, which gives 0200:5eff:fe00:53a1.
    EXPECT_EQ(a->IpStatelessGet(), std::vector<std::string>{"2001:0db8:0001:0000:0200:5eff:fe00:53a1/64"});
    EXPECT_TRUE(a->IpManualGet().empty());
    const std::vector<std::string> routers = a->GatewayAdvertisedGet();
    ASSERT_EQ(routers.size(), 1u);
    // The advertised gateway is an address that can itself be resolved, and the answer is the
    // simulated router's MAC.
    EXPECT_EQ(a->Resolve(routers[0]), sim::kIPv6RouterMac);
    // Reachable by its new address from the same segment.
    b->StatelessAutoconfiguration();
    EXPECT_EQ(b->Resolve("2001:db8:1:0:200:5eff:fe00:53a1"), kMacA);
}

// Uses a prefix unlike the default one, so an address built from a fixed prefix would be caught.
class IPv6ConfigurationWithOtherRouterTest : public IPv6ConfigurationTest {
protected:
    IPv6ConfigurationWithOtherRouterTest() : IPv6ConfigurationTest("2001:db8:77:5::/64") {}
};

TEST_F(IPv6ConfigurationWithOtherRouterTest, AutoconfigurationUsesTheConfiguredPrefix)
{
    a->StatelessAutoconfiguration();
    EXPECT_EQ(a->IpStatelessGet(), std::vector<std::string>{"2001:0db8:0077:0005:0200:5eff:fe00:53a1/64"});
}

class IPv6ConfigurationWithoutRouterTest : public IPv6ConfigurationTest {
protected:
    IPv6ConfigurationWithoutRouterTest() : IPv6ConfigurationTest("") {}
};

TEST_F(IPv6ConfigurationWithoutRouterTest, AutoconfigurationWithoutAdvertisementAddsNothing)
{
    a->StatelessAutoconfiguration();

    EXPECT_TRUE(a->IpStatelessGet().empty());
    EXPECT_TRUE(a->GatewayAdvertisedGet().empty());
    // The link-local address is there even though no prefix arrived, so an autoconfiguration that
    // adds nothing still counts as the first address operation.
    EXPECT_EQ(a->IpLinkLocalGet(), kLinkLocalA);
}

TEST_F(IPv6ConfigurationTest, AnAsynchronousAutoconfigurationPairsWithTheNextWaitingCall)
{
    enum Step { Async, Wait, Settle };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::size_t requests;
    };
    // A non-blocking call sends a request only if none is waiting to be collected, and a blocking
    // call collects that one before it sends its own. In the third row the reply has arrived
    // before the second non-blocking call, but nobody has collected it, so the count stays at 1.
    const Row rows[] = {
        {"async async wait", {Async, Async, Wait}, 1},
        {"async wait wait", {Async, Wait, Wait}, 2},
        {"async, reply arrives, async, wait", {Async, Settle, Async, Wait}, 1},
        {"wait wait", {Wait, Wait}, 2},
        {"async wait async wait", {Async, Wait, Async, Wait}, 2},
    };
    // The rows share one host, so each has to end with a waiting call. A reply left over from one
    // row would be collected in the next and make its count one too low.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearJournal();
        for (Step step : row.steps) {
            switch (step) {
            case Async:
                a->StatelessAutoconfigurationAsync();
                break;
            case Wait:
                a->StatelessAutoconfiguration();
                break;
            case Settle:
                Sync();
                break;
            }
        }
        Sync();
        EXPECT_EQ(AutoconfigurationRequests(), row.requests);
    }
    // However many requests were made, they all formed the same address.
    EXPECT_EQ(a->IpStatelessGet().size(), 1u);
}

TEST_F(IPv6ConfigurationTest, TheErrorOfAnAsynchronousAutoconfigurationIsRaisedOnceByTheNextWaitingCall)
{
    sim.addFault(sim::Fault::Throw(WireName<Wire::IPv6::StatelessAutoconfiguration>(),
                                   {"DomainError", "InitializationError", "RouterSolicitationFailed"}, ""));

    // Does not throw, even though its request fails: the error is kept with the reply until a
    // waiting call collects it.
    a->StatelessAutoconfigurationAsync();
    Sync();
    EXPECT_THROW(a->StatelessAutoconfiguration(), RouterSolicitationFailed);
    // The error was used up by the call before, so this one sends the second request, and the
    // fault no longer applies to it.
    EXPECT_NO_THROW(a->StatelessAutoconfiguration());
    EXPECT_EQ(AutoconfigurationRequests(), 2u);
    EXPECT_EQ(a->IpStatelessGet().size(), 1u);
}

TEST_F(IPv6ConfigurationTest, AConfigurationDroppedWithAPendingReplySendsNothingMore)
{
    BurstmillPort* port = Port("trunk-1-1");
    // Held by this test and not by the port, so it can be dropped on its own while the port lives
    // on.
    ChildObject<IPv6Configuration> own = MakeChildObject<IPv6Configuration>(*port);
    const std::vector<sim::JournalEntry> created = journal().requests(WireName<Wire::IPv6::AddIPv6Protocol>());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(ArgumentOf<Korbalux::RPC::RemoteId>(created[0], 0), port->getRemoteId());

    sim.clearJournal();
    own.Get()->StatelessAutoconfigurationAsync();
    // Assigning an empty holder drops the configuration while its reply is still outstanding.
    own = ChildObject<IPv6Configuration>();
    Sync();

    // Read straight from the simulator, so the timestamp request made by Sync is listed too.
    // Nothing stands between the two: dropping the layer sends no command of its own.
    EXPECT_EQ(Journal(sim.journal()).names(),
              (std::vector<std::string>{WireName<Wire::IPv6::StatelessAutoconfiguration>(),
                                        WireName<Wire::Server::GetCurrentTimestamp>()}));
}

TEST_F(IPv6ConfigurationTest, TheDescriptionShowsEveryAddressKind)
{
    a->IpManualAdd("2001:db8::1/64");
    a->IpManualAdd("2001:db8::2/64");
    a->StatelessAutoconfiguration();

    const std::string description = a->DescriptionGet();
    // Manual addresses are joined by commas in the order they were added, and a kind without
    // addresses reads "(empty)". For the advertised gateway only the link-local start is compared,
    // not the full address.
    for (const std::string& line :
         {"LinkLocalIP: " + std::string(kLinkLocalA),
          std::string("ManualIP: 2001:0db8:0000:0000:0000:0000:0000:0001/64, "
                      "2001:0db8:0000:0000:0000:0000:0000:0002/64"),
          std::string("StatelessIP: 2001:0db8:0001:0000:0200:5eff:fe00:53a1/64"), std::string("DHCPIP: (empty)\n"),
          "ManualGateway: " + std::string(kAllZero), std::string("AdvertisedGateways: fe80:")}) {
        EXPECT_NE(description.find(line), std::string::npos) << line << " in\n" << description;
    }
}

} // namespace
} // namespace API::Testing
