// The multi-session HTTP client and server as the library keeps them: what is
// kept after the server accepted or answered it, and what a refusal leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"
#include "api/port/BurstmillPort.h"
#include "communication/commands/HTTPMulti.h"
#include "sim/Fault.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

namespace FlowWire = Korbalux::Communication::HTTP::MultiClient;
namespace MultiServerWire = Korbalux::Communication::HTTP::MultiServer;

// Runs the multi-session HTTP server and client objects against a simulated server and checks both
// the values they return and the commands they send. Each test adds its object on the fixture's
// one port, then clears the journal so that later counts cover only the calls under test. Injected
// faults and refused arguments show which state survives a failed call.
class HTTPMultiSessionTest : public SimTest {
protected:
    HTTPMultiSessionTest() : SimTest({.server = ManualClockConfig(), .ports = {"trunk-1-2"}}) {}
};

TEST_F(HTTPMultiSessionTest, TheServerKeepsItsStatusAndEveryValueOnceKnown)
{
    HTTPMultiServer* server = ports.at(0)->ProtocolHttpMultiServerAdd();
    EXPECT_EQ(server->StatusGet(), HTTPMultiServerStatus::Stopped);
    // Drops the commands sent while adding the server, so the counts below start from zero.
    sim.clearJournal();
    EXPECT_EQ(server->PortGet(), 80);
    EXPECT_EQ(server->PortGet(), 80);
    EXPECT_TRUE(server->ReceiveWindowScalingIsEnabled());
    EXPECT_TRUE(server->ReceiveWindowScalingIsEnabled());
    // Two reads but one command: the second PortGet is answered from the value the object kept.
    EXPECT_EQ(journal().count<MultiServerWire::GetPort>(), 1u);
    EXPECT_EQ(journal().count<MultiServerWire::Tcp::GetWindowScaling>(), 1u);
    EXPECT_THROW(server->PortSet(0), PrivateExceptions::InvalidConfig);
    // A port of 0 is refused before any command goes out, hence a different exception from the
    // ConfigError of a server refusal.
    EXPECT_EQ(journal().count<MultiServerWire::SetPort>(), 0u);

    server->Start();
    EXPECT_EQ(server->StatusGet(), HTTPMultiServerStatus::Started);
    // The fault hits one call only: the first Stop throws and must leave the status at Started,
    // and the second goes through.
    sim.addFault(sim::Fault::Throw("HTTP.MultiServer.Stop", {"ConfigError"}, "refused"));
    EXPECT_THROW(server->Stop(), ConfigError);
    EXPECT_EQ(server->StatusGet(), HTTPMultiServerStatus::Started);
    server->Stop();
    EXPECT_EQ(server->StatusGet(), HTTPMultiServerStatus::Stopped);
}

TEST_F(HTTPMultiSessionTest, TheClientKeepsWhatTheServerAcceptedAndAsksForTheRest)
{
    HTTPMultiClient* client = ports.at(0)->ProtocolHttpMultiClientAdd();
    EXPECT_EQ(client->MaximumConcurrentRequestsGet(), 1);
    client->MaximumConcurrentRequestsSet(50);
    EXPECT_THROW(client->MaximumConcurrentRequestsSet(0), ConfigError);
    // The refused 0 must not overwrite the 50 accepted before it.
    EXPECT_EQ(client->MaximumConcurrentRequestsGet(), 50);
    sim.clearJournal();
    EXPECT_EQ(client->LocalPortRangeGet(), (std::vector<int>{49152, 65535}));
    EXPECT_EQ(client->LocalPortRangeGet(), (std::vector<int>{49152, 65535}));
    EXPECT_EQ(client->HttpMethodGet(), HTTPRequestMethod::Get);
    EXPECT_EQ(client->StatusGet(), HTTPMultiClientStatus::Configuration);
    EXPECT_EQ(client->StatusGet(), HTTPMultiClientStatus::Configuration);
    EXPECT_EQ(journal().count<FlowWire::GetLocalPortRange>(), 1u);
    // Unlike the port range, the status is asked on every read, so two reads send two commands.
    EXPECT_EQ(journal().count<FlowWire::GetStatus>(), 2u);
    client->HttpMethodSet("put");
    EXPECT_EQ(client->HttpMethodGet(), HTTPRequestMethod::Put);
    // The lower-case "put" reaches the server as "PUT", paired with the client's remote id.
    EXPECT_EQ(journal().calls<FlowWire::SetHTTPMethod>().back(),
              (FlowWire::SetHTTPMethod::argument_type{client->getRemoteId(), "PUT"}));
    // Without a remote address the server refuses the start.
    EXPECT_THROW(client->Start(), ConfigError);
    sim.addFault(sim::Fault::Code("HTTP.MultiClient.GetStatus", 100, Korbalux::RPC::Pack(150)));
    EXPECT_THROW(client->StatusGet(), TechnicalError); // a malformed reply: no status has 150
}

} // namespace
} // namespace API::Testing
