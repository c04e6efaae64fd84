/*
 * Checks how IPv4CP and IPv6CP objects negotiate addresses and interface identifiers with a
 * simulated concentrator. NetworkControl gives the plain tests one client with both protocols
 * added but not started; calling Start, Close or Open then moves the values that the getters read.
 * What the families share runs as typed tests over IPCPCase and IPv6CPCase, which supply the
 * accessors and the expected values. The fixed IPv4 addresses depend on each test having its own
 * stack, since the pool hands out its addresses in order.
 */
#include "api/ppp/IPv4CPProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/ppp/IPv6CPProtocol.h"
#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPP.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"
#include "tests/api/ppp/PPPoEStack.h"

namespace API {
namespace {

using BurstmillTesting::WireName;
using Testing::PPPoEStack;
namespace IPCPWire = Korbalux::Communication::PPP::IPv4CP;
namespace IPv6CPWire = Korbalux::Communication::PPP::IPv6CP;

// A MAC in the server's form ("02:b5:00:00:00:01") as a modified EUI-64
// identifier: universal/local bit flipped, ff:fe in the middle.
std::string InterfaceIdOf(const std::string& mac)
{
    // For 02:b5:00:00:00:01 the first byte 0x02 becomes 0x00, the six characters after it give
    // ":b5:00", then ":ff:fe" is put in and ":00:00:01" follows, which makes
    // 00:b5:00:ff:fe:00:00:01. The offsets rely on two digits per byte and one separator between
    // bytes.
    const unsigned firstByte = std::stoul(mac.substr(0, 2), nullptr, 16) ^ 0x02U;
    // Two hex digits and the terminating null; a value parsed from two hex digits never needs
    // more.
    char first[3];
    std::snprintf(first, sizeof first, "%02x", firstByte);
    return std::string(first) + mac.substr(2, 6) + ":ff:fe" + mac.substr(8);
}

// The identifier the server derives from the test port's MAC.
std::string DerivedInterfaceId(PPPoEStack& stack)
{
    // The MAC is read from the simulator's own state, by the port's remote id, and returned by
    // value, so nothing refers to the state after withState ends. No API call is involved that
    // would show up among the commands a test counts.
    const std::string mac = stack.sim.withState(
        [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(stack.port->getRemoteId()).mac; });
    return InterfaceIdOf(mac);
}

// Derives from the stack so that the base is complete when the initialisers call AddClient. The
// references are declared in the order they are needed: the client first, then the protocols added
// to its link.
struct NetworkControl : PPPoEStack {
    NetworkControl()
        : client(AddClient()), ipcp(*client.PppGet()->NcpIpcpAdd()), ipv6cp(*client.PppGet()->NcpIpv6cpAdd())
    {
    }

    PPPoEClient& client;
    IPv4CPProtocol& ipcp;
    IPv6CPProtocol& ipv6cp;
};

TEST(IPCP, ShowsTheConfiguredAddressUntilTheConcentratorAssignsOneFromItsPool)
{
    NetworkControl stack;
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "0.0.0.0");
    EXPECT_EQ(stack.ipcp.IpAddressRemoteGet(), "0.0.0.0");

    stack.client.Start();
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "100.64.0.10");
    EXPECT_EQ(stack.ipcp.IpAddressRemoteGet(), "100.64.0.1");
    // A second session gets the next address; a session that ended frees its own.
    PPPoEClient& other = stack.AddClient();
    IPv4CPProtocol& otherIpcp = *other.PppGet()->NcpIpcpAdd();
    other.Start();
    EXPECT_EQ(otherIpcp.IpAddressGet(), "100.64.0.11");
    stack.client.Terminate();
    otherIpcp.IpAddressPeerProvided();
    other.Start();
    EXPECT_EQ(otherIpcp.IpAddressGet(), "100.64.0.10");
    // Several IPCP objects of one link see the same values.
    EXPECT_EQ(other.PppGet()->NcpIpcpAdd()->IpAddressGet(), "100.64.0.10");
}

TEST(IPCP, AProposedAddressIsAcceptedUnlessAnotherSessionHoldsIt)
{
    NetworkControl stack;
    // Lies outside the pool, so reading it after Start shows that the proposal itself was accepted
    // and not replaced by an assigned address.
    stack.ipcp.IpAddressSet("198.51.100.7");
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "198.51.100.7");
    stack.client.Start();
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "198.51.100.7");

    PPPoEClient& other = stack.AddClient();
    IPv4CPProtocol& otherIpcp = *other.PppGet()->NcpIpcpAdd();
    otherIpcp.IpAddressSet("198.51.100.7");
    other.Start();
    EXPECT_EQ(otherIpcp.IpAddressGet(), "100.64.0.10");
}

TEST(IPCP, PeerProvidedAndTheAllZeroAddressAreDifferentRequests)
{
    NetworkControl stack;
    stack.sim.clearJournal();
    stack.ipcp.IpAddressSet("0.0.0.0");
    stack.ipcp.IpAddressPeerProvided();
    const auto journal = stack.journal();
    EXPECT_EQ(journal.names(), (std::vector<std::string>{WireName<IPCPWire::SetLocalIPAddress>(),
                                                         WireName<IPCPWire::SetLocalIPAddressPeerProvided>()}));
    EXPECT_EQ(std::get<1>(journal.last<IPCPWire::SetLocalIPAddress>()), "0.0.0.0");
    EXPECT_THROW(stack.ipcp.IpAddressSet("not an address"), PrivateExceptions::BadIPv4Address);
}

TEST(IPCP, AClosedProtocolFreesItsAddressForOthers)
{
    NetworkControl stack;
    stack.client.Start();
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "100.64.0.10");
    // Only IPv4CP is closed, the session is not terminated. That alone must be enough for the next
    // session to get the same address.
    stack.ipcp.Close();
    PPPoEClient& other = stack.AddClient();
    IPv4CPProtocol& otherIpcp = *other.PppGet()->NcpIpcpAdd();
    other.Start();
    EXPECT_EQ(otherIpcp.IpAddressGet(), "100.64.0.10");
}

TEST(IPv6CP, DerivesTheLocalIdentifierFromThePortsMAC)
{
    NetworkControl stack;
    const std::string expected = DerivedInterfaceId(stack);
    // The port's MAC starts with 02:b5, so the flipped bit gives 00:b5. Checking this by itself
    // keeps the test from resting only on the helper's own calculation.
    EXPECT_EQ(expected.substr(0, 6), "00:b5:");
    EXPECT_EQ(stack.ipv6cp.InterfaceIdentifierGet(), expected);
}

// One network control family as the typed tests drive it: how it is added and
// read; each case adds what its reads show before any negotiation, what the
// concentrator agrees and the description that follows.
template <typename P, auto Add, auto Local, auto Remote>
struct NetworkControlCase {
    using Protocol = P;
    // Add, Local and Remote are pointers to member functions fixed at compile time, so a case
    // names its accessors once and the typed tests call them without knowing the family.
    static P& AddTo(PPPProtocol& ppp) { return *(ppp.*Add)(); }
    static std::string LocalGet(const P& protocol) { return (protocol.*Local)(); }
    static std::string RemoteGet(const P& protocol) { return (protocol.*Remote)(); }
};

struct IPCPCase : NetworkControlCase<IPv4CPProtocol, &PPPProtocol::NcpIpcpAdd, &IPv4CPProtocol::IpAddressGet,
                                     &IPv4CPProtocol::IpAddressRemoteGet> {
    using Family = Korbalux::Communication::PPP::IPv4CPFamily;
    static constexpr const char* kNoValue = "0.0.0.0";
    static constexpr const char* kConcentratorValue = "100.64.0.1";
    // The first address of the concentrator's pool.
    static std::string NegotiatedLocal(PPPoEStack&) { return "100.64.0.10"; }
    // Only the local value varies; the remote one is the same address as kConcentratorValue.
    static std::string Description(const std::string& local)
    {
        return "IPv4CP: {\n  IPAddress: " + local + "\n  RemoteIPAddress: 100.64.0.1\n}\n";
    }
};

struct IPv6CPCase
    : NetworkControlCase<IPv6CPProtocol, &PPPProtocol::NcpIpv6cpAdd, &IPv6CPProtocol::InterfaceIdentifierGet,
                         &IPv6CPProtocol::InterfaceIdentifierRemoteGet> {
    using Family = Korbalux::Communication::PPP::IPv6CPFamily;
    // Expected of the remote identifier before negotiation. The local one is already derived from
    // the MAC by then and does not read as zeros.
    static constexpr const char* kNoValue = "00:00:00:00:00:00:00:00";
    static constexpr const char* kConcentratorValue = "02:00:5e:ff:fe:00:53:fd";
    // The concentrator accepts the one derived from the port's MAC.
    static std::string NegotiatedLocal(PPPoEStack& stack) { return DerivedInterfaceId(stack); }
    static std::string Description(const std::string& local)
    {
        return "IPv6CP: {\n  InterfaceIdentifier: " + local + "\n  InterfaceIdentifierRemote: " + kConcentratorValue +
               "\n}\n";
    }
};

// As in any fixture, a new object is made for each test. The client needs the stack and the
// protocol needs the client, so the order of the members must stay.
template <typename Case>
struct NetworkControlProtocol : testing::Test {
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    typename Case::Protocol& protocol = Case::AddTo(*client.PppGet());
};

using NetworkControlCases = testing::Types<IPCPCase, IPv6CPCase>;
TYPED_TEST_SUITE(NetworkControlProtocol, NetworkControlCases);

TYPED_TEST(NetworkControlProtocol, LearnsTheConcentratorsValueOnceTheSessionIsUp)
{
    // Only the remote value is checked before Start, because the families differ in what the local
    // one shows by then.
    EXPECT_EQ(TypeParam::RemoteGet(this->protocol), TypeParam::kNoValue);
    this->client.Start();
    EXPECT_EQ(TypeParam::LocalGet(this->protocol), TypeParam::NegotiatedLocal(this->stack));
    EXPECT_EQ(TypeParam::RemoteGet(this->protocol), TypeParam::kConcentratorValue);
}

TYPED_TEST(NetworkControlProtocol, AClosedProtocolDoesNotComeUpAndOpeningItNegotiatesAtOnce)
{
    // Closed before the session exists, so Start brings up the link without this protocol and the
    // remote value stays empty.
    this->protocol.Close();
    this->client.Start();
    EXPECT_EQ(TypeParam::RemoteGet(this->protocol), TypeParam::kNoValue);

    // There is no second Start: opening the protocol on the running session is enough to negotiate
    // it.
    this->protocol.Open();
    EXPECT_EQ(TypeParam::LocalGet(this->protocol), TypeParam::NegotiatedLocal(this->stack));
    EXPECT_EQ(TypeParam::RemoteGet(this->protocol), TypeParam::kConcentratorValue);
    // Closing an established protocol, and closing it again, is no error.
    this->protocol.Close();
    this->protocol.Close();
}

TYPED_TEST(NetworkControlProtocol, DescriptionsAskTheServerEachTimeLocalValueFirst)
{
    using Family = typename TypeParam::Family;
    this->client.Start();
    // Worked out before the journal is cleared, so the list below holds nothing but the commands
    // of the two descriptions.
    const std::string local = TypeParam::NegotiatedLocal(this->stack);
    this->stack.sim.clearJournal();

    EXPECT_EQ(this->protocol.DescriptionGet(), TypeParam::Description(local));
    this->protocol.DescriptionGet();
    // Two descriptions give four commands, local before remote both times. If the values were kept
    // after the first reading, only two would appear.
    EXPECT_EQ(
        this->stack.NewCommands(),
        (std::vector<std::string>{WireName<typename Family::GetLocal>(), WireName<typename Family::GetRemote>(),
                                  WireName<typename Family::GetLocal>(), WireName<typename Family::GetRemote>()}));
}

} // namespace
} // namespace API
