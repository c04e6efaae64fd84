// The simulated IPv6 network through the project's client: what the server does
// beyond what the API's tests see (neighbour cache, duplicate addresses, the
// protocol's life with its port, the router prefix setting).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/ConfigFile.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/IPv6.h"
#include "communication/commands/Port.h"
#include "sim/port/IPv6Settings.h"

namespace sim {
namespace {

using namespace sim::testing;

// Drives the IPv6 commands over the wire against a server whose clock moves only when a test
// advances it, so cache ages can be checked to the nanosecond. The fixture puts its hosts on one
// traffic interface, where they can resolve each other and clash over addresses. Where the wire
// offers no view, a test reads or changes the server's state directly. The last tests need no
// server and check how the router prefix is parsed from configuration text.
SimConfig ManualClockWithoutTestControl()
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    return config;
}

class IPv6CommandsTest : public ::testing::Test {
protected:
    // A port with the given MAC and its IPv6 protocol; returns the protocol.
    RemoteId host(const std::string& mac)
    {
        // Every host sits on the same interface; that shared segment is what lets one resolve
        // another's address or collide with it.
        const RemoteId port =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), "sim@test");
        Call(*client, WireName<Wire::Port::SetMAC>(), port, mac);
        return Call<RemoteId>(*client, WireName<Wire::IPv6::AddIPv6Protocol>(), port);
    }

    // Looks the protocol up in the server's objects, so it must be called while the protocol still
    // exists.
    RemoteId portOf(const RemoteId& protocol)
    {
        return server.withState(
            [&](SimState& state) { return state.objects().get<IPv6ProtocolObject>(protocol).port; });
    }

    // Members are built in this order and destroyed in reverse: the client needs a running server
    // to connect to and is gone before the server is.
    SimServer server{ManualClockWithoutTestControl()};
    std::unique_ptr<Client> client = Connect(server);
};

TEST_F(IPv6CommandsTest, ResolutionAnswersFromTheCacheUntilTheEntryAgesOut)
{
    const RemoteId a = host("00:00:5e:00:53:a1");
    const RemoteId b = host("00:00:5e:00:53:b2");
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), a, "2001:db8::1", std::int32_t{64});
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), b, "2001:db8::2", std::int32_t{64});
    // This first resolution fills the cache of a, and the entry's age counts from here because the
    // clock stands still until it is advanced.
    ASSERT_EQ(Call<std::string>(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2"), "00:00:5e:00:53:b2");

    // The address leaves b, but a is not told, so the next answers can come only from its cache.
    Call(*client, WireName<Wire::IPv6::RemoveManualIP>(), b, "2001:db8::2");
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2"), "00:00:5e:00:53:b2");
    server.advanceClock(kNeighbourReachableNs - 1);
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2"), "00:00:5e:00:53:b2");
    // The entry lasts for less than kNeighbourReachableNs, not up to and including it. The lookup
    // one nanosecond earlier did not renew it, or this step would not end it.
    server.advanceClock(1);
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2")).back(),
              "AddressResolutionFailed");
}

TEST_F(IPv6CommandsTest, DiscoveryBypassesTheCacheAndForgetsWhoNoLongerAnswers)
{
    const RemoteId a = host("00:00:5e:00:53:a1");
    const RemoteId b = host("00:00:5e:00:53:b2");
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), b, "2001:db8::2", std::int32_t{64});
    ASSERT_EQ(Call<std::string>(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2"), "00:00:5e:00:53:b2");

    // Removal takes the address with its prefix length as well as without one.
    Call(*client, WireName<Wire::IPv6::RemoveManualIP>(), b, "2001:db8::2/64");
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::NeighborDiscovery>(), a, "2001:db8::2")).back(),
              "AddressResolutionFailed");
    // No time has passed, so an entry left in the cache would still answer; the failure shows that
    // the unanswered discovery dropped it.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::Resolve>(), a, "2001:db8::2")).back(),
              "AddressResolutionFailed");
}

TEST_F(IPv6CommandsTest, AnAddressHeldOnTheSegmentIsADuplicate)
{
    const RemoteId a = host("00:00:5e:00:53:a1");
    const RemoteId b = host("00:00:5e:00:53:b2");
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), a, "2001:db8::1", std::int32_t{64});

    EXPECT_EQ(
        Names(RemoteError(*client, WireName<Wire::IPv6::AddManualIP>(), b, "2001:db8::1", std::int32_t{64})).back(),
        "DuplicateAddressDetected");
    // This is the link-local address a derives from its MAC, held without being added:
    // 00:00:5e:00:53:a1 gets ff:fe in its middle and the 02 bit of its first byte flipped, giving
    // 0200:5eff:fe00:53a1.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::AddManualIP>(), b, "fe80::200:5eff:fe00:53a1",
                                std::int32_t{64}))
                  .back(),
              "DuplicateAddressDetected");
    // Adding its own address again only changes the prefix.
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), a, "2001:db8::1", std::int32_t{56});
    // One entry, not two, written with all eight groups in full and the new prefix length.
    EXPECT_EQ(Call<std::vector<std::string>>(*client, WireName<Wire::IPv6::GetManualIPs>(), a),
              std::vector<std::string>{"2001:0db8:0000:0000:0000:0000:0000:0001/56"});

    // On another VLAN the address is free.
    server.withState(
        [&](SimState& state) { state.objects().get<PortObject>(portOf(b)).vlanTags.push_back(VlanTagState{7}); });
    // The same call was refused above; only the tag on b's port has changed, which takes it off
    // a's segment.
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), b, "2001:db8::1", std::int32_t{64});
}

TEST_F(IPv6CommandsTest, RefusedArgumentsNameTheirFault)
{
    const RemoteId a = host("00:00:5e:00:53:a1");
    struct Row {
        std::string command;
        std::string text;
        const char* error;
    };
    // All rows run against one protocol with no address added. The two RemoveManualIP rows part
    // bad text from a missing address: 2001:db8::1/6x cannot be parsed, while 2001:db8::1 is well
    // formed but not held.
    const std::vector<Row> rows = {
        {WireName<Wire::IPv6::SetGateway>(), "fe80::1/64", "BadIPv6Address"},
        {WireName<Wire::IPv6::SetGateway>(), "", "BadIPv6Address"},
        {WireName<Wire::IPv6::Resolve>(), "2001:db8::1/64", "BadIPv6Address"},
        {WireName<Wire::IPv6::NeighborDiscovery>(), "10.0.0.1", "BadIPv6Address"},
        {WireName<Wire::IPv6::SelectSourceAddress>(), "::1", "IncompleteConfig"},
        {WireName<Wire::IPv6::RemoveManualIP>(), "2001:db8::1/6x", "BadIPv6Address"},
        {WireName<Wire::IPv6::RemoveManualIP>(), "2001:db8::1", "InvalidConfig"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.text);
        EXPECT_EQ(Names(RemoteError(*client, row.command, a, row.text)).back(), row.error);
    }
    // The values just outside the valid prefix lengths, 0 to 128.
    for (std::int32_t prefix : {-1, 129}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::AddManualIP>(), a, "2001:db8::1", prefix)).back(),
                  "InvalidConfig");
    }
}

TEST_F(IPv6CommandsTest, APortHasOneProtocolWhichGoesWithThePort)
{
    const RemoteId a = host("00:00:5e:00:53:a1");
    // Taken before the port is destroyed, since the lookup goes through the protocol that
    // disappears with it.
    const RemoteId port = portOf(a);
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::AddIPv6Protocol>(), port)).back(), "ProtocolInUse");
    Call(*client, WireName<Wire::IPv6::AddManualIP>(), a, "2001:db8::1", std::int32_t{64});
    const RemoteId b = host("00:00:5e:00:53:b2");

    Call(*client, WireName<Wire::Port::Destroy>(), port);

    EXPECT_EQ(RemoteError(*client, WireName<Wire::IPv6::GetManualIPs>(), a).getMessage(), ObjectNotFoundText(a));
    // b has not resolved this address before, so no cache entry can hide that its holder is gone.
    EXPECT_EQ(Names(RemoteError(*client, WireName<Wire::IPv6::Resolve>(), b, "2001:db8::1")).back(),
              "AddressResolutionFailed");
}

TEST_F(IPv6CommandsTest, TheLinkLocalAddressFollowsThePortMac)
{
    // Two ports on one trunk get MACs of their own, so their link-local
    // addresses differ; a MAC set later moves the address with it.
    const RemoteId first =
        Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), "sim@test");
    const RemoteId second =
        Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), "sim@test");
    const RemoteId firstProtocol = Call<RemoteId>(*client, WireName<Wire::IPv6::AddIPv6Protocol>(), first);
    const RemoteId secondProtocol = Call<RemoteId>(*client, WireName<Wire::IPv6::AddIPv6Protocol>(), second);
    Call(*client, WireName<Wire::IPv6::StatelessAutoconfiguration>(), firstProtocol);
    Call(*client, WireName<Wire::IPv6::StatelessAutoconfiguration>(), secondProtocol);
    EXPECT_NE(Call<std::string>(*client, WireName<Wire::IPv6::GetLinkLocalIP>(), firstProtocol),
              Call<std::string>(*client, WireName<Wire::IPv6::GetLinkLocalIP>(), secondProtocol));

    // Autoconfiguration is not run again, so the address must follow the MAC by itself:
    // 00:00:5E:00:53:01 becomes 0200:5eff:fe00:5301, whatever the case of the letters.
    Call(*client, WireName<Wire::Port::SetMAC>(), first, std::string("00:00:5E:00:53:01"));
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::IPv6::GetLinkLocalIP>(), firstProtocol),
              "fe80:0000:0000:0000:0200:5eff:fe00:5301");
}

TEST(IPv6RouterPrefixTest, TheConfigurationFileSetsOrRemovesTheRouter)
{
    struct Row {
        const char* line;
        const char* prefix;
    };
    // The word none leaves an empty prefix, whereas no line at all keeps the default one.
    const Row rows[] = {
        {"ipv6-router-prefix 2001:db8:9::/64", "2001:db8:9::/64"},
        {"ipv6-router-prefix none", ""},
        {"", "2001:db8:1::/64"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SimConfig config;
        ApplyConfigText(row.line, config);
        EXPECT_EQ(config.settings<IPv6Settings>().routerPrefix, row.prefix);
    }
    // Refused in turn: a length other than 64, no length, an IPv4 prefix and no value.
    for (const char* refused : {"ipv6-router-prefix 2001:db8:9::/48", "ipv6-router-prefix 2001:db8:9::",
                                "ipv6-router-prefix 10.0.0.0/64", "ipv6-router-prefix"}) {
        SCOPED_TRACE(refused);
        SimConfig config;
        EXPECT_THROW(ApplyConfigText(refused, config), std::invalid_argument);
    }
}

TEST(IPv6RouterPrefixTest, BitsPastThePrefixAreIgnored)
{
    // The first 64 bits are 2001:db8:1:2; the groups 3:4:5:6 lie past them and are cleared instead
    // of making the text an error.
    EXPECT_EQ(ParseIPv6RouterPrefix("2001:db8:1:2:3:4:5:6/64"), Korbalux::IPv6Address::FromString("2001:db8:1:2::"));
}

} // namespace
} // namespace sim
