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
    const unsigned firstByte = std::stoul(mac.substr(0, 2), nullptr, 16) ^ 0x02U;
    char first[3];
    std::snprintf(first, sizeof first, "%02x", firstByte);
    return std::string(first) + mac.substr(2, 6) + ":ff:fe" + mac.substr(8);
}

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

TEST(IPCP, AClosedProtocolDoesNotComeUpAndOpeningItNegotiatesAtOnce)
{
    NetworkControl stack;
    stack.ipcp.Close();
    stack.client.Start();
    EXPECT_EQ(stack.ipcp.IpAddressRemoteGet(), "0.0.0.0");

    stack.ipcp.Open();
    EXPECT_EQ(stack.ipcp.IpAddressGet(), "100.64.0.10");
    EXPECT_EQ(stack.ipcp.IpAddressRemoteGet(), "100.64.0.1");
    // Its address is free for others once it is closed.
    stack.ipcp.Close();
    stack.ipcp.Close();
    PPPoEClient& other = stack.AddClient();
    IPv4CPProtocol& otherIpcp = *other.PppGet()->NcpIpcpAdd();
    other.Start();
    EXPECT_EQ(otherIpcp.IpAddressGet(), "100.64.0.10");
}

TEST(IPv6CP, DerivesTheLocalIdentifierFromThePortsMACAndLearnsTheConcentrators)
{
    NetworkControl stack;
    const std::string mac = stack.sim.withState(
        [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(stack.port->getRemoteId()).mac; });
    const std::string expected = InterfaceIdOf(mac);
    EXPECT_EQ(expected.substr(0, 6), "00:b5:");
    EXPECT_EQ(stack.ipv6cp.InterfaceIdentifierGet(), expected);
    EXPECT_EQ(stack.ipv6cp.InterfaceIdentifierRemoteGet(), "00:00:00:00:00:00:00:00");

    stack.client.Start();
    EXPECT_EQ(stack.ipv6cp.InterfaceIdentifierGet(), expected);
    EXPECT_EQ(stack.ipv6cp.InterfaceIdentifierRemoteGet(), "02:00:5e:ff:fe:00:53:fd");
}

TEST(NetworkControlDescriptions, AskTheServerEachTimeLocalValueFirst)
{
    NetworkControl stack;
    stack.client.Start();
    stack.sim.clearJournal();

    const std::string ipcpText = stack.ipcp.DescriptionGet();
    EXPECT_EQ(ipcpText, "IPv4CP: {\n  IPAddress: 100.64.0.10\n  RemoteIPAddress: 100.64.0.1\n}\n");
    stack.ipv6cp.DescriptionGet();
    EXPECT_EQ(stack.NewCommands(),
              (std::vector<std::string>{
                  WireName<IPCPWire::GetLocalIPAddress>(), WireName<IPCPWire::GetRemoteIPAddress>(),
                  WireName<IPv6CPWire::GetLocalInterfaceId>(), WireName<IPv6CPWire::GetRemoteInterfaceId>()}));
}

} // namespace
} // namespace API
