// The simulator's TCP sockets as the wire sees them: a receive waits for bytes
// without holding up other requests; a sender that outruns its reader has its
// send answered only once the reader made room; a mapped endpoint that is not
// listening refuses the open; the telnet service's greeting and lines.

#include <gtest/gtest.h>

#include <string>

#include "api/core/Exception.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "communication/commands/TCPSocket.h"
#include "rpc/Client.h"
#include "sim/tcp/ByteStream.h"
#include "sim/tcp/TcpServices.h"
#include "sim/tcp/TcpSettings.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

namespace SocketWire = Korbalux::Communication::TCP::Socket;
using Korbalux::RPC::RemoteId;

sim::SimConfig MappingClosedPort()
{
    sim::SimConfig config;
    // Port 1 of loopback: nothing listens there.
    config.settings<sim::TcpSettings>().map("198.51.100.9", 7, "127.0.0.1", 1);
    return config;
}

class TcpSocketTest : public SimTest {
protected:
    TcpSocketTest() : SimTest(SimSetup{.server = MappingClosedPort(), .ports = {"trunk-1-1", "trunk-1-2"}})
    {
        const char* macs[] = {"00:00:5e:00:53:a1", "00:00:5e:00:53:b2"};
        const char* addresses[] = {"10.0.0.1/24", "10.0.0.2/24"};
        for (int i = 0; i < 2; ++i) {
            ports[i]->Layer2EthIISet()->AddressSet(macs[i]);
            ports[i]->Layer3IPv4Set()->IpSet(addresses[i]);
        }
    }

    Korbalux::RPC::Client& client() { return ports[0]->getClient(); }

    RemoteId OpenTowards(const std::string& address, int tcpPort)
    {
        const RemoteId socket = client().send<SocketWire::Create>(ports[0]->getRemoteId());
        client().send<SocketWire::SetRemotePort>(socket, tcpPort);
        client().send<SocketWire::SetRemoteAddress>(socket, address);
        client().send<SocketWire::Open>(socket);
        return socket;
    }
};

TEST_F(TcpSocketTest, AReceiveWaitsForBytesWhileOtherRequestsAreAnswered)
{
    const RemoteId socket = OpenTowards("10.0.0.2", sim::kTelnetServicePort);
    EXPECT_EQ(client().send<SocketWire::Receive>(socket), sim::kTelnetGreeting);
    auto waiting = client().do_send_async<SocketWire::Receive>({socket});
    Sync();
    EXPECT_FALSE(waiting.ready());
    client().send<SocketWire::Send>(socket, std::string("hi\r\nexit\n"));
    // The waiting receive takes what the send's lines brought.
    EXPECT_EQ(waiting.get(), "hi\r\n> bye\r\n");
    EXPECT_EQ(client().send<SocketWire::Receive>(socket), "");
}

TEST_F(TcpSocketTest, ASendIsAnsweredOnlyOnceTheReaderMadeRoom)
{
    const RemoteId socket = OpenTowards("10.0.0.2", sim::kEchoServicePort);
    const std::string full(sim::ByteStream::kBufferedBytesLimit, 'x');
    client().send<SocketWire::Send>(socket, full.substr(1));
    auto blocked = client().do_send_async<SocketWire::Send>({socket, std::string("yz")});
    Sync();
    EXPECT_FALSE(blocked.ready());
    // One receive takes a chunk: the buffer is below its limit again.
    EXPECT_EQ(client().send<SocketWire::Receive>(socket).size(), sim::ByteStream::kReceiveChunkBytes);
    blocked.get();
}

TEST_F(TcpSocketTest, OpeningWhatNobodyAnswersFailsWithTheReason)
{
    struct Row {
        const char* address;
        int tcpPort;
        const char* error;
    };
    for (const Row& row :
         {Row{"198.51.100.9", 7, "TCPConnectionRefused"}, Row{"10.0.0.2", 9, "TCPConnectionRefused"},
          Row{"10.0.0.99", 7, "TCPConnectionTimout"}, Row{"198.51.100.10", 7, "TCPConnectionTimout"}}) {
        SCOPED_TRACE(row.address);
        try {
            OpenTowards(row.address, row.tcpPort);
            ADD_FAILURE() << "opened";
        } catch (const API::Exception& error) {
            EXPECT_EQ(error.getPublicName(), row.error);
        }
    }
}

} // namespace
} // namespace API::Testing
