// The local TCP ports of a host: the ephemeral range handed out in turn,
// wrapping around past held ports and refused once every one is held, and
// on one simulated port the HTTP client, the telnet client and the TCP socket
// each with a port of its own, a port set by hand included.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

#include "communication/Exceptions.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/TCPSocket.h"
#include "communication/commands/Telnet.h"
#include "rpc/Client.h"
#include "sim/tcp/TcpLocalPorts.h"
#include "sim/tcp/TcpObjects.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RemoteId;
using sim::EphemeralPorts;
namespace HttpClientWire = Korbalux::Communication::HTTP::Client;
namespace SocketWire = Korbalux::Communication::TCP::Socket;
namespace TelnetWire = Korbalux::Communication::Telnet::Client;

constexpr std::int32_t kRangeSize = EphemeralPorts::kLast - EphemeralPorts::kFirst + 1;

TEST(EphemeralPortsTest, HandsOutTheRangeInTurnThenStartsOverAtItsFirst)
{
    EphemeralPorts ports;
    const std::unordered_set<std::int32_t> none;
    for (std::int32_t expected = EphemeralPorts::kFirst; expected <= EphemeralPorts::kLast; ++expected) {
        ASSERT_EQ(ports.take(none), expected);
    }
    EXPECT_EQ(ports.take(none), EphemeralPorts::kFirst);
}

TEST(EphemeralPortsTest, SkipsHeldPortsAlsoWhereItWrapsAround)
{
    EphemeralPorts ports;
    for (std::int32_t i = 0; i < kRangeSize - 2; ++i) {
        ports.take({});
    }
    const std::unordered_set<std::int32_t> held{EphemeralPorts::kLast - 1, EphemeralPorts::kLast,
                                                EphemeralPorts::kFirst};
    EXPECT_EQ(ports.take(held), EphemeralPorts::kFirst + 1);
}

TEST(EphemeralPortsTest, RefusesNamingTheRangeWhenEveryPortIsHeldAndKeepsItsTurn)
{
    EphemeralPorts ports;
    EXPECT_EQ(ports.take({}), EphemeralPorts::kFirst);
    std::unordered_set<std::int32_t> all;
    for (std::int32_t port = EphemeralPorts::kFirst; port <= EphemeralPorts::kLast; ++port) {
        all.insert(port);
    }
    try {
        ports.take(all);
        ADD_FAILURE() << "a port was handed out";
    } catch (const Korbalux::Communication::PortNumberAlreadyUsed& error) {
        EXPECT_EQ(error.getMessage(), "every local TCP port from 49152 to 65535");
    }
    EXPECT_EQ(ports.take({}), EphemeralPorts::kFirst + 1);
    all.erase(50000);
    EXPECT_EQ(ports.take(all), 50000);
}

class TcpLocalPortsTest : public SimTest {
protected:
    TcpLocalPortsTest() : SimTest(SimSetup{.ports = {"trunk-1-1"}}) {}

    Korbalux::RPC::Client& client() { return ports[0]->getClient(); }
    RemoteId port() { return ports[0]->getRemoteId(); }

    std::int32_t SocketLocalPort(const RemoteId& socket)
    {
        return sim.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::TcpSocketObject>(socket).localPort; });
    }
};

TEST_F(TcpLocalPortsTest, EveryTcpUserOfAPortHasALocalPortOfItsOwn)
{
    const RemoteId telnet = client().send<TelnetWire::Create>(port());
    const RemoteId http = client().send<HttpClientWire::Create>(port());
    const RemoteId socket = client().send<SocketWire::Create>(port());
    const std::set<std::int32_t> taken{client().send<TelnetWire::GetLocalPort>(telnet),
                                       client().send<HttpClientWire::GetLocalPort>(http), SocketLocalPort(socket)};
    EXPECT_EQ(taken.size(), 3u);
    for (std::int32_t local : taken) {
        EXPECT_GE(local, EphemeralPorts::kFirst);
        EXPECT_LE(local, EphemeralPorts::kLast);
    }
}

TEST_F(TcpLocalPortsTest, APortSetByHandIsNotHandedOutAgain)
{
    const RemoteId telnet = client().send<TelnetWire::Create>(port());
    // The port the next one would take in turn.
    const std::int32_t next = client().send<TelnetWire::GetLocalPort>(telnet) + 1;
    client().send<TelnetWire::SetLocalPort>(telnet, next);
    const RemoteId http = client().send<HttpClientWire::Create>(port());
    const RemoteId socket = client().send<SocketWire::Create>(port());
    EXPECT_NE(client().send<HttpClientWire::GetLocalPort>(http), next);
    EXPECT_NE(SocketLocalPort(socket), next);
}

} // namespace
} // namespace API::Testing
