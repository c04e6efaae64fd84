// A running HTTP server as the far end of a TCP socket: it takes the TCP port
// from the port's own services while it runs (its page instead of the echo),
// and gives it back when it stops.

#include <gtest/gtest.h>

#include <string>

#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/TCPSocket.h"
#include "rpc/Client.h"
#include "sim/http/HttpService.h"
#include "sim/tcp/TcpServices.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

namespace ServerWire = Korbalux::Communication::HTTP::Server;
namespace SocketWire = Korbalux::Communication::TCP::Socket;
using Korbalux::RPC::RemoteId;

class HttpServiceTest : public SimTest {
protected:
    HttpServiceTest() : SimTest(SimSetup{.ports = {"trunk-1-1", "trunk-1-2"}})
    {
        const char* macs[] = {"00:00:5e:00:53:a1", "00:00:5e:00:53:b2"};
        const char* addresses[] = {"10.0.0.1/24", "10.0.0.2/24"};
        for (int i = 0; i < 2; ++i) {
            ports[i]->Layer2EthIISet()->AddressSet(macs[i]);
            ports[i]->Layer3IPv4Set()->IpSet(addresses[i]);
        }
    }

    Korbalux::RPC::Client& client() { return ports[0]->getClient(); }

    // Sends `bytes` to 10.0.0.2 on `tcpPort`, ends the sending direction and
    // answers everything that came back until the far end finished.
    std::string Exchange(int tcpPort, const std::string& bytes)
    {
        const RemoteId socket = client().send<SocketWire::Create>(ports[0]->getRemoteId());
        client().send<SocketWire::SetRemotePort>(socket, tcpPort);
        client().send<SocketWire::SetRemoteAddress>(socket, std::string("10.0.0.2"));
        client().send<SocketWire::Open>(socket);
        client().send<SocketWire::Send>(socket, bytes);
        client().send<SocketWire::Shutdown>(socket);
        std::string received;
        for (std::string part; !(part = client().send<SocketWire::Receive>(socket)).empty();) {
            received += part;
        }
        return received;
    }
};

TEST_F(HttpServiceTest, ARunningServerAnswersOnItsPortInsteadOfTheEchoUntilItStops)
{
    const RemoteId server = client().send<ServerWire::Create>(ports[1]->getRemoteId());
    client().send<ServerWire::SetPort>(server, sim::kEchoServicePort);
    client().send<ServerWire::Start>(server);
    const std::string answer = Exchange(sim::kEchoServicePort, "GET / HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + std::string(sim::kHttpServicePage))) << answer;

    client().send<ServerWire::Stop>(server);
    EXPECT_EQ(Exchange(sim::kEchoServicePort, "ping"), "ping");
}

TEST_F(HttpServiceTest, AHeaderThatNeverEndsIsRefusedOnceItPassesTheLimit)
{
    const RemoteId server = client().send<ServerWire::Create>(ports[1]->getRemoteId());
    client().send<ServerWire::SetPort>(server, 8080);
    client().send<ServerWire::Start>(server);
    const std::string header = "GET / HTTP/1.1\r\nX-Filler: ";
    const std::string endless = header + std::string(sim::kHttpServiceHeaderLimit, 'a');
    EXPECT_EQ(Exchange(8080, endless).rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u);

    // A header that ends exactly at the limit is still answered.
    const std::string fits = header + std::string(sim::kHttpServiceHeaderLimit - header.size() - 4, 'a') + "\r\n\r\n";
    EXPECT_EQ(Exchange(8080, fits).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

} // namespace
} // namespace API::Testing
