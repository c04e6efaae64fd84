// How a traffic-server connection is set up within its time limit, what a lost
// connection looks like to every call, and which host names are refused.

#include "api/server/BurstmillServer.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <cstdint>
#include <string>

#include "api/core/ChildObject.h"
#include "api/core/CommunicationCompatibility.h"
#include "api/core/PublicExceptions.h"
#include "api/server/Burstmill.h"
#include "sim/Fault.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"
#include "communication/commands/Server.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/Journal.h"
#include "tests/support/OwnRoot.h"

namespace API {
namespace {

using BurstmillTesting::ClosedPort;
using BurstmillTesting::WireName;
using Testing::Root;
namespace Wire = Korbalux::Communication;

using namespace std::chrono_literals;

using BurstmillTesting::kPatience;
constexpr long long kOneSecondNs = 1000000000LL;

std::string AddressOf(sim::SimServer& sim) { return sim.host() + ":" + std::to_string(sim.port()); }

TEST(BurstmillServerConnectionTest, ASetUpPastItsTimeLimitIsUnreachableAndLeavesNothingBehind)
{
    sim::SimServer sim;
    // The server lists its commands but keeps the interfaces back; without the
    // limit the set-up would end only with the held reply's own time-out, as a
    // TechnicalError.
    sim.addFault(sim::Fault::Hold(WireName<Wire::Server::GetInterfaces>(), 0, 60 * kOneSecondNs));
    const Detail::ScopedServer1xPort probe(ClosedPort());
    Root root;

    try {
        root->ServerAdd(sim.host(), sim.port(), kOneSecondNs);
        FAIL() << "set-up succeeded";
    } catch (const BurstmillServerUnreachable& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), AddressOf(sim));
    }
    EXPECT_EQ(root->ServerCount(), 0);
    ASSERT_EQ(sim.connectionIds().size(), 1u);
    EXPECT_TRUE(sim.waitUntilClosed(sim.connectionIds().front(), kPatience)) << "the connection was left open";
}

TEST(BurstmillServerConnectionTest, ASetUpDoneInTimeKeepsItsConnectionPastTheLimit)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* server = root->ServerAdd(sim.host(), sim.port(), kOneSecondNs);

    // The held reply comes back, as an error, only after longer than the set-up
    // limit: a limit still armed would have closed the connection by then.
    sim.addFault(sim::Fault::Hold(WireName<Wire::Server::GetCurrentTimestamp>(), 0, 2 * kOneSecondNs));
    EXPECT_THROW(server->TimestampGet(), TechnicalError);
    EXPECT_GT(server->TimestampGet(), 0);
}

TEST(BurstmillServerConnectionTest, TheCallOnTheWireWhenTheConnectionIsLostIsUnreachableLikeEveryLaterCall)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* server = root->ServerAdd(sim.host(), sim.port());
    sim.addFault(sim::Fault::Close(WireName<Wire::Server::GetCurrentTimestamp>()));

    for (const char* call : {"on the wire", "after the loss"}) {
        SCOPED_TRACE(call);
        try {
            server->TimestampGet();
            FAIL() << "a call on a lost connection succeeded";
        } catch (const BurstmillServerUnreachable& error) {
            EXPECT_EQ(error.GetAdditionalInfo(), AddressOf(sim));
            EXPECT_EQ(error.GetServer(), sim.host());
        }
    }
}

TEST(BurstmillServerConnectionTest, AHostNameHoldingANulCharacterIsRefusedBeforeConnecting)
{
    sim::SimServer sim;
    Root root;

    EXPECT_THROW(root->ServerAdd(sim.host() + std::string("\0evil", 5), sim.port()), ConfigError);
    EXPECT_EQ(root->ServerCount(), 0);
    EXPECT_TRUE(sim.connectionIds().empty());
}

// A peer that accepts and never lists its commands: the set-up ends within its
// limit, not after the connection's close has waited for the list too. (The
// close waits up to 4 s for requests still unanswered; the bound asserted
// leaves the machine 2 s of slack.)
TEST(BurstmillServerConnectionTest, APeerThatKeepsTheConnectionButNeverListsItsCommandsIsUnreachableWithinTheLimit)
{
    boost::asio::io_context loop;
    boost::asio::ip::tcp::acceptor silent(loop, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t port = silent.local_endpoint().port();
    const Detail::ScopedServer1xPort probe(ClosedPort());
    Root root;

    const auto began = std::chrono::steady_clock::now();
    try {
        root->ServerAdd("127.0.0.1", port, kOneSecondNs);
        FAIL() << "set-up succeeded";
    } catch (const BurstmillServerUnreachable& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "127.0.0.1:" + std::to_string(port));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_EQ(root->ServerCount(), 0);
}

// The reverse mistake (a traffic server's port given to HubsteadAdd) is told
// the same way.
TEST(BurstmillServerConnectionTest, AHubsteadsPortIsUnreachableSayingSoAndLeavesNothingBehind)
{
    sim::SimConfig config;
    config.hubsteadPort = 0;
    sim::SimServer sim(config);
    Root root;
    const std::string peer = sim.host() + ":" + std::to_string(*sim.hubsteadPort());

    try {
        root->ServerAdd(sim.host(), *sim.hubsteadPort());
        FAIL() << "a Hubstead was taken for a traffic server";
    } catch (const BurstmillServerUnreachable& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), peer + " is a Hubstead server, not a traffic server");
        EXPECT_EQ(error.GetServer(), sim.host());
    }
    EXPECT_EQ(root->ServerCount(), 0);
    ASSERT_EQ(sim.connectionIds().size(), 1u);
    EXPECT_TRUE(sim.waitUntilClosed(sim.connectionIds().front(), kPatience)) << "the connection was left open";
    EXPECT_EQ(BurstmillTesting::Journal(sim.journal()).count<Wire::Server::GetInterfaces>(), 0u);
}

} // namespace
} // namespace API
