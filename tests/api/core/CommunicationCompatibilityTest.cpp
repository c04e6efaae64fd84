/*
 * Checks the connection probes against real loopback sockets. A Listener supplies a port that
 * answers and ClosedPort one that refuses. The first test feeds both to CheckServer along with a
 * host name that cannot resolve, and the second points CheckServer1x at such ports through a
 * scoped override.
 */
#include "api/core/CommunicationCompatibility.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <cstdint>

namespace API {
namespace {

using boost::asio::ip::tcp;

// A listener that never accepts: the kernel completes the handshake anyway,
// which is all the probe looks at.
struct Listener {
    // Port 0 lets the system pick a free port, which port() reads back. io must stay declared
    // above acceptor, because members are built in declaration order.
    Listener() : acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {}
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
    boost::asio::io_context io;
    tcp::acceptor acceptor;
};

std::uint16_t ClosedPort()
{
    Listener gone;
    // The number is read before gone is destroyed and its socket closed.
    return gone.port();
}

TEST(CommunicationCompatibilityTest, TellsAListeningPortFromAClosedOneAndAnUnknownHost)
{
    Listener listener;
    const struct {
        const char* name;
        const char* host;
        // An int has room for listener.port() + 65536, which cut to 16 bits would be the listening
        // port again: 40000 becomes 105536.
        int port;
        bool expected;
    } rows[] = {
        {"listening, numeric", "127.0.0.1", listener.port(), true},
        {"refused", "127.0.0.1", ClosedPort(), false},
        {"unresolvable", "no-such-host.invalid", listener.port(), false},
        {"outside the TCP range", "127.0.0.1", listener.port() + 65536, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CommunicationCompatibility::CheckServer(row.host, row.port), row.expected);
    }
}

TEST(CommunicationCompatibilityTest, TheOldServerProbeAsksThePortInForce)
{
    Listener oldServer;
    {
        const Detail::ScopedServer1xPort probe(oldServer.port());
        EXPECT_TRUE(CommunicationCompatibility::CheckServer1x("127.0.0.1"));
    }
    const Detail::ScopedServer1xPort probe(ClosedPort());
    EXPECT_FALSE(CommunicationCompatibility::CheckServer1x("127.0.0.1"));
}

} // namespace
} // namespace API
