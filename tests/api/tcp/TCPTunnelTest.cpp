// The tunnel's relayed connections against the in-process simulator: the
// set-up failing at each of its four requests, each way a connection ends (a
// clean end, a reset, a refused send, a lost server connection, a stop) as
// the local client sees it, and the server's journal. The byte exchanges
// themselves run through the Python module (tests/python/tcp).

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/tcp/TCPTunnel.h"
#include "communication/commands/TCPSocket.h"
#include "sim/tcp/TcpObjects.h"
#include "sim/tcp/TcpServices.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using boost::asio::ip::tcp;
namespace SocketWire = Korbalux::Communication::TCP::Socket;

const std::vector<std::string> kSetUp = {"TCP.Socket.Create", "TCP.Socket.SetRemotePort", "TCP.Socket.SetRemoteAddress",
                                         "TCP.Socket.Open"};

unsigned short FreeLocalPort()
{
    boost::asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

class TCPTunnelTest : public SimTest {
protected:
    TCPTunnelTest() : SimTest(SimSetup{.ports = {"trunk-1-1", "trunk-1-2"}})
    {
        const char* macs[] = {"00:00:5e:00:53:a1", "00:00:5e:00:53:b2"};
        const char* addresses[] = {"10.0.0.1/24", "10.0.0.2/24"};
        for (int i = 0; i < 2; ++i) {
            ports[i]->Layer2EthIISet()->AddressSet(macs[i]);
            ports[i]->Layer3IPv4Set()->IpSet(addresses[i]);
        }
        tunnel = ports[0]->TunnelTcpAdd();
        localPort = FreeLocalPort();
        tunnel->LocalPortSet(localPort);
        // The echo service of the second port.
        tunnel->RemoteAddressSet("10.0.0.2");
        tunnel->RemotePortSet(7);
        tunnel->Start();
        sim.clearJournal();
    }

    tcp::socket Connect()
    {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), localPort));
        return socket;
    }

    // What the local client reads until the tunnel ends the connection.
    static std::string ReadToEnd(tcp::socket& socket) { return ReadToEndOf(socket).data; }

    struct Ending {
        std::string data;
        // eof for the end of the stream, connection_reset for a reset.
        boost::system::error_code how;
    };
    static Ending ReadToEndOf(tcp::socket& socket)
    {
        Ending ending;
        boost::asio::read(socket, boost::asio::dynamic_buffer(ending.data), ending.how);
        return ending;
    }

    // The far end of every TCP socket of the server resets its connection.
    void ResetRemoteSides()
    {
        sim.withState([](sim::SimState& state) {
            for (sim::TcpSocketObject* socket : state.objects().all<sim::TcpSocketObject>()) {
                if (socket->stream) {
                    socket->stream->reset();
                }
            }
        });
    }

    static std::string Echo(tcp::socket& socket, const std::string& bytes)
    {
        boost::asio::write(socket, boost::asio::buffer(bytes));
        std::string echoed(bytes.size(), '\0');
        boost::asio::read(socket, boost::asio::buffer(echoed));
        return echoed;
    }

    std::vector<std::string> SocketCommands()
    {
        std::vector<std::string> names = journal().names();
        std::erase_if(names, [](const std::string& name) { return name.rfind("TCP.Socket.", 0) != 0; });
        sim.clearJournal();
        return names;
    }

    boost::asio::io_context io;
    TCPTunnel* tunnel = nullptr;
    unsigned short localPort = 0;
};

TEST_F(TCPTunnelTest, ASetUpThatFailsAtAnyStepClosesTheLocalConnectionAndTheTunnelGoesOn)
{
    for (std::size_t failing = 0; failing < kSetUp.size(); ++failing) {
        SCOPED_TRACE(kSetUp[failing]);
        CapturedLog log;
        sim.addFault(sim::Fault::Throw(kSetUp[failing], {"ConfigError"}, "refused here"));
        tcp::socket refused = Connect();
        boost::system::error_code written;
        boost::asio::write(refused, boost::asio::buffer(std::string("secret payload")), written);
        // As a connection the remote side refuses: reset, not ended. The
        // system reports a reset once: to the write when it came first, and
        // the read then finds the connection ended.
        const Ending ending = ReadToEndOf(refused);
        EXPECT_EQ(ending.data, "");
        EXPECT_EQ(written == boost::asio::error::connection_reset ? written : ending.how,
                  boost::asio::error::connection_reset);

        const std::vector<std::string> commands = SocketCommands();
        std::vector<std::string> expected(kSetUp.begin(), kSetUp.begin() + static_cast<long>(failing) + 1);
        // A socket the server made is destroyed again, before the local
        // connection ends; so was the previous round's, before its client saw
        // the end of its stream.
        if (failing > 0) {
            expected.push_back("TCP.Socket.Destroy");
        }
        EXPECT_EQ(commands, expected);
        const std::vector<std::string> warnings = log.At(Korbalux::Logging::WARNING);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("TCP Tunnel: failed to create a connection to 10.0.0.2:7. Reason: ", 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find("refused here"), std::string::npos);
        EXPECT_EQ(warnings[0].find("secret"), std::string::npos);

        tcp::socket next = Connect();
        EXPECT_EQ(Echo(next, std::string("a\0b", 3)), std::string("a\0b", 3));
        next.shutdown(tcp::socket::shutdown_send);
        EXPECT_EQ(ReadToEnd(next), "");
        sim.clearJournal();
    }
}

TEST_F(TCPTunnelTest, ARelayedConnectionEndsAsItsRemoteSideDidAfterEveryByte)
{
    struct Row {
        const char* name;
        // Done after "abc" went there and back.
        std::function<void(tcp::socket&)> end;
        boost::system::error_code how;
    };
    const std::vector<Row> rows = {
        {"the local side half-closes, the echo then ends cleanly",
         [](tcp::socket& local) { local.shutdown(tcp::socket::shutdown_send); }, boost::asio::error::eof},
        {"the remote side resets", [this](tcp::socket&) { ResetRemoteSides(); }, boost::asio::error::connection_reset},
        {"the tunnel stops", [this](tcp::socket&) { tunnel->Stop(); }, boost::asio::error::connection_reset},
    };
    tunnel->Stop();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tunnel->Start();
        tcp::socket local = Connect();
        EXPECT_EQ(Echo(local, "abc"), "abc");
        row.end(local);
        const Ending ending = ReadToEndOf(local);
        EXPECT_EQ(ending.data, "");
        EXPECT_EQ(ending.how, row.how);
        tunnel->Stop();
        EXPECT_EQ(ServerCount<sim::TcpSocketObject>(), 0u);
    }
}

TEST_F(TCPTunnelTest, ALostServerConnectionResetsTheLocalConnection)
{
    tcp::socket local = Connect();
    EXPECT_EQ(Echo(local, "abc"), "abc");
    // The send of "x" closes the server's connection.
    sim.addFault(sim::Fault::Close("TCP.Socket.Send"));
    boost::asio::write(local, boost::asio::buffer(std::string("x")));
    const Ending ending = ReadToEndOf(local);
    EXPECT_EQ(ending.data, "");
    EXPECT_EQ(ending.how, boost::asio::error::connection_reset);
}

TEST_F(TCPTunnelTest, AnAnswerThatCameBeforeARefusedSendReachesTheLocalSideBeforeTheReset)
{
    tunnel->Stop();
    tunnel->RemotePortSet(sim::kTelnetServicePort);
    tunnel->Start();
    tcp::socket local = Connect();
    std::string greeting(sim::kTelnetGreeting.size(), '\0');
    boost::asio::read(local, boost::asio::buffer(greeting));
    EXPECT_EQ(greeting, sim::kTelnetGreeting);
    // The telnet service answers "exit" and closes with "more" unread: it
    // resets the connection, and the server refuses the send.
    boost::asio::write(local, boost::asio::buffer(std::string("exit\nmore")));
    const Ending ending = ReadToEndOf(local);
    EXPECT_EQ(ending.data, "bye\r\n");
    EXPECT_EQ(ending.how, boost::asio::error::connection_reset);
    const std::vector<std::string> commands = SocketCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TCP.Socket.Destroy"), 1);
}

TEST_F(TCPTunnelTest, ASendTheServerRefusesWhileTheRemoteSideStaysOpenStillEndsTheConnection)
{
    tcp::socket local = Connect();
    EXPECT_EQ(Echo(local, "x"), "x");
    sim.addFault(sim::Fault::Throw("TCP.Socket.Send", {"TechnicalError"}, "refused"));
    boost::asio::write(local, boost::asio::buffer(std::string("lost?")));
    const Ending ending = ReadToEndOf(local);
    EXPECT_EQ(ending.data, "");
    EXPECT_EQ(ending.how, boost::asio::error::connection_reset);
    const std::vector<std::string> commands = SocketCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TCP.Socket.Destroy"), 1);
    EXPECT_EQ(ServerCount<sim::TcpSocketObject>(), 0u);
}

TEST_F(TCPTunnelTest, StopWhileAReceiveWaitsDestroysEachSocketWithoutShuttingItDown)
{
    tcp::socket first = Connect();
    tcp::socket second = Connect();
    EXPECT_EQ(Echo(first, "1"), "1");
    EXPECT_EQ(Echo(second, "2"), "2");
    tunnel->Stop();
    EXPECT_EQ(ReadToEndOf(first).how, boost::asio::error::connection_reset);
    EXPECT_EQ(ReadToEndOf(second).how, boost::asio::error::connection_reset);
    const std::vector<std::string> commands = SocketCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TCP.Socket.Destroy"), 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TCP.Socket.Shutdown"), 0);
    EXPECT_NE(tunnel->DescriptionGet().find("Status: Stopped"), std::string::npos);
}

TEST_F(TCPTunnelTest, OnlyAListenerBeyondLoopbackIsWarnedAbout)
{
    struct Row {
        const char* address;
        bool warned;
    };
    for (const Row& row : {Row{"", false}, Row{"::1", false}, Row{"0.0.0.0", true}}) {
        SCOPED_TRACE(row.address);
        CapturedLog log;
        TCPTunnel* other = ports[1]->TunnelTcpAdd();
        other->LocalAddressSet(row.address);
        other->LocalPortSet(FreeLocalPort());
        other->RemoteAddressSet("10.0.0.1");
        other->RemotePortSet(7);
        other->Start();
        const std::vector<std::string> warnings = log.At(Korbalux::Logging::WARNING);
        EXPECT_EQ(warnings.size(), row.warned ? 1u : 0u);
        if (row.warned) {
            EXPECT_NE(warnings[0].find("which other machines may reach"), std::string::npos) << warnings[0];
        }
        ports[1]->TunnelTcpRemove(*other);
    }
}

// Collects the warnings of any thread and lets the test wait for one.
class WarningWaiter {
public:
    WarningWaiter()
    {
        Korbalux::Logging::Logger::Instance().setFlushFunction([this](const Korbalux::Logging::LogMessage& message) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (message.first == Korbalux::Logging::WARNING) {
                warnings_.push_back(message.second);
                arrived_.notify_all();
            }
        });
    }
    ~WarningWaiter() { Korbalux::Logging::Logger::Instance().setFlushFunction({}); }

    // Waits until a warning holding `text` came; returns it.
    std::string WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        arrived_.wait(lock, [&] {
            for (const std::string& warning : warnings_) {
                if (warning.find(text) != std::string::npos) {
                    found = warning;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> warnings_;
};

TEST_F(TCPTunnelTest, AFailedAcceptIsTriedAgain)
{
    WarningWaiter waiter;
    tcp::socket client(io);
    client.open(tcp::v4());
    // Everything the test reads while descriptors are short is read before:
    // the sanitizers' runtime needs descriptors of its own to check an access.
    const tcp::endpoint tunnelEndpoint(boost::asio::ip::address_v4::loopback(), localPort);
    // The log's first call checks the type of its callback's holder; checked
    // once here, the warning below is handed over without a check.
    Korbalux::Logging::Logger::Instance().log(Korbalux::Logging::TRACE, "before the descriptors run short");
    // No descriptor can be made while the limit is the lowest free one: the
    // tunnel's accept fails, the connection waits in the listener's queue.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    client.connect(tunnelEndpoint);
    const std::string warning = waiter.WaitFor("accepting a connection failed, trying again");
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(warning.rfind("TCP Tunnel: ", 0), 0u) << warning;
    EXPECT_EQ(Echo(client, "x"), "x");
    EXPECT_NE(tunnel->DescriptionGet().find("Status: Started"), std::string::npos);
}

TEST_F(TCPTunnelTest, RemovingTheTunnelSendsNothingOfItsOwn)
{
    ports[0]->TunnelTcpRemove(*tunnel);
    EXPECT_EQ(SocketCommands(), std::vector<std::string>{});
    EXPECT_TRUE(ports[0]->TunnelTcpGet().empty());
}

} // namespace
} // namespace API::Testing
