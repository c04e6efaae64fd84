// The TCP ports of a host: the ephemeral range handed out in turn, wrapping
// around past held ports and refused once every one is held; on one simulated
// port the HTTP client, the telnet client and the TCP socket each with a port
// of its own, skipping a port set by hand or a server's; a port set by hand,
// or a server's, that another TCP user of the host holds refused naming it,
// while another host's users may hold it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/core/Exception.h"
#include "communication/Exceptions.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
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
namespace HttpServerWire = Korbalux::Communication::HTTP::Server;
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
    TcpLocalPortsTest() : SimTest(SimSetup{.ports = {"trunk-1-1", "trunk-1-2"}}) {}

    Korbalux::RPC::Client& client() { return ports[0]->getClient(); }
    RemoteId port(std::size_t index = 0) { return ports[index]->getRemoteId(); }

    std::int32_t SocketLocalPort(const RemoteId& socket)
    {
        return sim.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::TcpSocketObject>(socket).localPort; });
    }

    // Each makes a TCP user of a simulated port (`index` into `ports`) that
    // holds `tcpPort`, or tries to: a client whose local port is set by hand,
    // a server started on it.
    void HttpClientOn(std::int32_t tcpPort, std::size_t index = 0)
    {
        client().send<HttpClientWire::SetLocalPort>(client().send<HttpClientWire::Create>(port(index)), tcpPort);
    }
    void TelnetClientOn(std::int32_t tcpPort, std::size_t index = 0)
    {
        client().send<TelnetWire::SetLocalPort>(client().send<TelnetWire::Create>(port(index)), tcpPort);
    }
    RemoteId HttpServerOn(std::int32_t tcpPort, bool started = true, std::size_t index = 0)
    {
        const RemoteId server = client().send<HttpServerWire::Create>(port(index));
        client().send<HttpServerWire::SetPort>(server, tcpPort);
        if (started) {
            client().send<HttpServerWire::Start>(server);
        }
        return server;
    }

    template <typename Call>
    static void ExpectRefused(Call call, std::int32_t tcpPort)
    {
        try {
            call();
            ADD_FAILURE() << "two TCP users of a host share " << tcpPort;
        } catch (const API::Exception& error) {
            EXPECT_EQ(error.getPublicName(), "PortNumberAlreadyUsed");
            EXPECT_EQ(error.getMessage(), "Port number already in use: " + std::to_string(tcpPort));
        }
    }

    // A way of taking a TCP port of a host, named for the trace.
    struct Taker {
        const char* name;
        std::function<void(std::int32_t tcpPort, std::size_t index)> take;
    };

    std::vector<Taker> Takers()
    {
        return {{"an HTTP client's local port set by hand",
                 [this](std::int32_t tcpPort, std::size_t index) { HttpClientOn(tcpPort, index); }},
                {"a telnet client's local port set by hand",
                 [this](std::int32_t tcpPort, std::size_t index) { TelnetClientOn(tcpPort, index); }},
                {"a started HTTP server's port",
                 [this](std::int32_t tcpPort, std::size_t index) { HttpServerOn(tcpPort, true, index); }}};
    }
};

TEST_F(TcpLocalPortsTest, APortAnotherTcpUserOfTheHostHoldsIsRefusedNamingIt)
{
    std::int32_t tcpPort = 40000;
    for (const Taker& holder : Takers()) {
        for (const Taker& taker : Takers()) {
            SCOPED_TRACE(std::string(taker.name) + " where " + holder.name + " holds it");
            ++tcpPort;
            holder.take(tcpPort, 0);
            ExpectRefused([&] { taker.take(tcpPort, 0); }, tcpPort);
            // Another host's users do not hold it.
            taker.take(tcpPort, 1);
        }
    }
}

TEST_F(TcpLocalPortsTest, AUserKeepsItsOwnPortAndAStoppedServerHoldsNoneUntilItStarts)
{
    const RemoteId telnet = client().send<TelnetWire::Create>(port());
    const std::int32_t own = client().send<TelnetWire::GetLocalPort>(telnet);
    client().send<TelnetWire::SetLocalPort>(telnet, own);
    EXPECT_EQ(client().send<TelnetWire::GetLocalPort>(telnet), own);

    const RemoteId server = HttpServerOn(8080);
    client().send<HttpServerWire::SetPort>(server, 8080);
    client().send<HttpServerWire::Stop>(server);
    HttpClientOn(8080);
    ExpectRefused([&] { client().send<HttpServerWire::Start>(server); }, 8080);
    // A running server moved onto a held port.
    const RemoteId other = HttpServerOn(8081);
    ExpectRefused([&] { client().send<HttpServerWire::SetPort>(other, 8080); }, 8080);
    EXPECT_EQ(client().send<HttpServerWire::GetPort>(other), 8081);
}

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

TEST_F(TcpLocalPortsTest, TheAllocatorSkipsThePortsTheHostsServersAreSetTo)
{
    const RemoteId telnet = client().send<TelnetWire::Create>(port());
    const std::int32_t first = client().send<TelnetWire::GetLocalPort>(telnet);
    // The next two in turn: one a running server listens on, one a stopped
    // server is set to (kept for its start); the other port's server holds
    // nothing here.
    HttpServerOn(first + 1, true);
    HttpServerOn(first + 2, false);
    HttpServerOn(first + 3, true, 1);
    const RemoteId http = client().send<HttpClientWire::Create>(port());
    EXPECT_EQ(client().send<HttpClientWire::GetLocalPort>(http), first + 3);
}

} // namespace
} // namespace API::Testing
