/*
 * Follows a PPPoE client through its life: creation on a port, starting, failing, interruption,
 * termination and removal. Most tests let a PPPoEStack play server and concentrator, and compare
 * what the client returns with the commands in the simulator's journal. Central to the session
 * tests is the pending start: StartAsync sends a request, Start collects its result or sends one
 * itself, and a collected result, good or bad, leaves nothing pending. Faults that refuse, hold or
 * falsify a reply must be added before the command they name is sent.
 */
#include "api/ppp/PPPoEClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/ppp/IPv4CPProtocol.h"
#include "api/ppp/PAPProtocol.h"
#include "api/ppp/PPPProtocol.h"
#include "api/ppp/PPPoEStatus.h"
#include "common/Logger.h"
#include "communication/commands/PPP.h"
#include "communication/commands/PPPoE.h"
#include "rpc/CompositePacking.h"
#include "rpc/ReplyWait.h"
#include "sim/Fault.h"
#include "sim/ppp/PPPObjects.h"
#include "tests/Patience.h"
#include "tests/api/ppp/PPPoEStack.h"
#include "tests/support/CapturedLog.h"

namespace API {
namespace {

using BurstmillTesting::WireName;
using Testing::Concentrator;
using Testing::PPPoEStack;
namespace PPPoEWire = Korbalux::Communication::PPPoE::Client;
namespace PPPWire = Korbalux::Communication::PPP;

TEST(PPPoEClientOnPort, NeedsALayer2AndSendsNothingWithoutOne)
{
    // Uses the plain fixture, because this port must have no Layer 2, which a PPPoEStack's port
    // needs for its clients.
    Testing::SimFixture setup({.ports = {"trunk-1-1"}});
    BurstmillPort& port = *setup.ports.at(0);
    setup.sim.clearJournal();

    EXPECT_THROW(port.Layer25PPPoEAdd(), PrivateExceptions::Layer2NotSet);
    // The check has to come before the first command, otherwise the server would keep an object
    // the API does not know about.
    EXPECT_TRUE(setup.journal().names().empty());
    EXPECT_TRUE(port.Layer25PPPoEGet().empty());
}

TEST(PPPoEClientOnPort, EachAddCreatesAClientWithItsPPPObjectAndRemoveSendsNothing)
{
    PPPoEStack stack;
    PPPoEClient& first = stack.AddClient();
    PPPoEClient& second = stack.AddClient();

    // Each add takes two commands, first the client and then the PPP object on top of it.
    EXPECT_EQ(stack.NewCommands(),
              (std::vector<std::string>{WireName<PPPoEWire::Create>(), WireName<PPPWire::CreateOnTopOfPPPoE>(),
                                        WireName<PPPoEWire::Create>(), WireName<PPPWire::CreateOnTopOfPPPoE>()}));
    EXPECT_EQ(stack.port->Layer25PPPoEGet(), (std::vector<PPPoEClient*>{&first, &second}));
    EXPECT_EQ(&first.PortGet(), stack.port);
    EXPECT_EQ(first.ServerGet(), stack.server);
    EXPECT_EQ(first.PppGet()->PortGet(), stack.port);
    EXPECT_EQ(stack.ServerCount<sim::PPPObject>(), 2U);

    // Gives the first client children, so that the removal below shows that they go without a
    // command too.
    first.PppGet()->AuthProtocolPapAdd();
    first.PppGet()->NcpIpcpAdd();
    stack.port->Layer25PPPoERemove(first);
    EXPECT_EQ(stack.port->Layer25PPPoEGet(), (std::vector<PPPoEClient*>{&second}));
    EXPECT_TRUE(stack.NewCommands().empty());
}

TEST(PPPoEClientOnPort, AFailureAtEitherCreationStepAddsNothingAndTheNextAddStartsAfresh)
{
    // The fault hits either the first or the second of the two creation commands. In the second
    // case the client already exists at the server when the add fails, yet the port must not list
    // it.
    for (const std::string& failing : {WireName<PPPoEWire::Create>(), WireName<PPPWire::CreateOnTopOfPPPoE>()}) {
        SCOPED_TRACE(failing);
        PPPoEStack stack;
        stack.sim.addFault(sim::Fault::Throw(failing, {"DomainError", "ConfigError"}, "refused"));
        EXPECT_THROW(stack.AddClient(), ConfigError);
        EXPECT_TRUE(stack.port->Layer25PPPoEGet().empty());
        EXPECT_EQ(stack.ServerCount<sim::PPPObject>(), 0U);

        // Succeeds without the fault being taken away, so the fault applied to one call only.
        // Session id 1 shows that the failed attempt left no session behind.
        PPPoEClient& client = stack.AddClient();
        EXPECT_EQ(stack.port->Layer25PPPoEGet(), std::vector<PPPoEClient*>{&client});
        EXPECT_EQ(client.Start(), 1);
    }
}

TEST(PPPoEClientOnPort, GoesWithItsPortAfterTheLayer3AndBeforeTheVLANTags)
{
    PPPoEStack stack;
    // Added from the bottom up: VLAN tag, PPPoE client, then Layer 3. The expected list is the
    // reverse, so each layer goes before the one it rests on.
    stack.port->Layer25VlanAdd();
    stack.AddClient();
    stack.port->Layer3IPv4Set();

    const Korbalux::Logging::LogLevel threshold = Korbalux::Logging::Detail::GetTreshold();
    Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::TRACE);
    std::vector<std::string> finalized;
    {
        Testing::CapturedLog log;
        stack.server->PortDestroy(*stack.port);
        // Destroying a port logs more than these three objects, so only the matching kinds are
        // kept, in the order they were logged.
        for (const std::string& text : log.At(Korbalux::Logging::TRACE)) {
            for (const char* kind : {"Layer3Configuration>", "PPPoEClient>", "VLANTag>"}) {
                if (text.find(kind) != std::string::npos) {
                    finalized.push_back(kind);
                }
            }
        }
    }
    Korbalux::Logging::Detail::SetTreshold(threshold);
    EXPECT_EQ(finalized, (std::vector<std::string>{"Layer3Configuration>", "PPPoEClient>", "VLANTag>"}));
}

TEST(PPPoEClientSession, GoesFromDiscoveryToActiveAndTerminatesKeepingItsSessionId)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    EXPECT_EQ(client.StatusGet(), PPPoEStatus::Initial);
    // Zero means that there has been no session yet; the ids handed out below start at 1.
    EXPECT_EQ(client.SessionIdGet(), 0);
    EXPECT_EQ(client.ServiceNameGet(), "");

    const int sessionId = client.Start();
    EXPECT_EQ(sessionId, 1);
    EXPECT_EQ(client.SessionIdGet(), 1);
    EXPECT_EQ(client.StatusGet(), PPPoEStatus::SessionActive);
    // A second client of the network gets a session id of its own.
    EXPECT_EQ(stack.AddClient().Start(), 2);

    client.Terminate();
    EXPECT_EQ(client.StatusGet(), PPPoEStatus::Terminated);
    // The id stays readable after the end, so it does not tell whether a session is active; the
    // status does.
    EXPECT_EQ(client.SessionIdGet(), 1);
}

TEST(PPPoEClientSession, StartAsyncSendsOnceUntilStartCollectsIt)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    stack.sim.clearJournal();

    client.StartAsync();
    stack.Sync(); // the reply is there: a second StartAsync still sends nothing
    client.StartAsync();
    // Collects the result of the first StartAsync instead of sending a request, which is why the
    // count is still 1.
    const int sessionId = client.Start();
    EXPECT_EQ(stack.journal().count<PPPoEWire::Start>(), 1U);
    EXPECT_EQ(client.SessionIdGet(), sessionId);

    // The earlier result has been collected, so this call has to send a request of its own.
    client.Start();
    EXPECT_EQ(stack.journal().count<PPPoEWire::Start>(), 2U);
}

TEST(PPPoEClientSession, DestroyingAClientWithAStartPendingNeitherWaitsNorSends)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    // Keeps the start from completing, so the client is removed while its request is still open.
    stack.sim.addFault(sim::Fault::Hold(WireName<PPPoEWire::Start>(), 0,
                                        std::chrono::nanoseconds(BurstmillTesting::kPatience).count()));
    client.StartAsync();
    // Lets the earlier requests reach the server before the journal is cleared; a late entry would
    // look like a command sent by the removal.
    stack.Sync();
    stack.sim.clearJournal();

    stack.port->Layer25PPPoERemove(client);
    EXPECT_TRUE(stack.port->Layer25PPPoEGet().empty());
    EXPECT_TRUE(stack.journal().names().empty());
    // Lets the held call go before the stack is torn down.
    stack.sim.releaseHeld();
}

// Ends every interruptible wait after its first slice.
bool InterruptEveryWait() noexcept { return true; }

TEST(PPPoEClientSession, AStartInterruptedWhileWaitingStaysPendingAndTheNextStartCollectsIt)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    stack.sim.addFault(sim::Fault::Hold(WireName<PPPoEWire::Start>(), 0,
                                        std::chrono::nanoseconds(BurstmillTesting::kPatience).count()));
    stack.sim.clearJournal();

    // The check applies to every interruptible wait, so it must be taken out again before the
    // later calls, which would otherwise be interrupted as well.
    Korbalux::RPC::SetInterruptionCheck(&InterruptEveryWait);
    EXPECT_THROW(client.Start(), Korbalux::RPC::WaitInterrupted);
    Korbalux::RPC::SetInterruptionCheck(nullptr);
    // No reply was collected, so the client must not show a session id yet.
    EXPECT_EQ(client.SessionIdGet(), 0);

    stack.Sync();
    // Exactly one call was held, the interrupted Start. Releasing it lets its result arrive for
    // the next Start.
    EXPECT_EQ(stack.sim.releaseHeld(), 1U);
    EXPECT_EQ(client.Start(), 1);
    // One request for two calls of Start: the second took over the pending one and did not send
    // again.
    EXPECT_EQ(stack.journal().count<PPPoEWire::Start>(), 1U);
}

// One way for Start to fail. The expected exception is given as a predicate, because rows of one
// table can differ in the type they want but a catch clause cannot.
struct FailedStart {
    const char* name;
    sim::PPPoESettings concentrator;
    std::function<void(PPPoEClient&)> prepare;
    std::function<bool(const std::exception&)> isExpected;
};

template <typename E>
std::function<bool(const std::exception&)> IsA()
{
    // The cast on a pointer gives null for a different type instead of throwing, and it also
    // accepts types derived from E.
    return [](const std::exception& error) { return dynamic_cast<const E*>(&error) != nullptr; };
}

sim::PPPoESettings WithoutConcentrator()
{
    sim::PPPoESettings settings;
    // A scenario without a name has no concentrator to answer, so discovery runs into its timeout.
    settings.concentratorName.clear();
    return settings;
}

sim::PPPoESettings OfferingOnly(const std::string& service)
{
    sim::PPPoESettings settings;
    settings.services = {service};
    return settings;
}

sim::PPPoESettings PoolOfOne()
{
    sim::PPPoESettings settings;
    // A single address is enough for one session and leaves nothing for a second one.
    settings.poolSize = 1;
    return settings;
}

void SetPAP(PPPoEClient& client, const std::string& peerId, const std::string& password)
{
    PAPProtocol& pap = *client.PppGet()->AuthProtocolPapAdd();
    pap.PeerIDSet(peerId);
    pap.PasswordSet(password);
}

TEST(PPPoEClientSession, AFailedStartRaisesTheServersErrorEndsTerminatedAndLeavesNothingPending)
{
    const FailedStart rows[] = {
        {"no concentrator", WithoutConcentrator(), [](PPPoEClient&) {},
         IsA<PrivateExceptions::PPPoEDiscoveryTimeout>()},
        {"service not offered", OfferingOnly("internet"), [](PPPoEClient& client) { client.ServiceNameSet("voice"); },
         IsA<PrivateExceptions::PPPoEServiceNameError>()},
        {"PAP refused", Concentrator(sim::PPPAuthentication::PAP),
         [](PPPoEClient& client) { SetPAP(client, "alice", "wrong"); }, IsA<InitializationError>()},
        {"address pool exhausted", PoolOfOne(),
         [](PPPoEClient& client) { client.PortGet().Layer25PPPoEAdd()->Start(); }, // takes the only address
         IsA<InitializationError>()},
    };
    for (const FailedStart& row : rows) {
        SCOPED_TRACE(row.name);
        PPPoEStack stack(row.concentrator);
        PPPoEClient& client = stack.AddClient();
        row.prepare(client);
        // Has to come after prepare, because the row for the exhausted pool starts another client
        // there, and that start would spoil the count below.
        stack.sim.clearJournal();
        try {
            // Caught as std::exception because the type differs from row to row; the row's
            // predicate then decides whether it is the right one.
            client.Start();
            ADD_FAILURE() << "Start succeeded";
        } catch (const std::exception& error) {
            EXPECT_TRUE(row.isExpected(error)) << error.what();
        }
        EXPECT_EQ(client.SessionIdGet(), 0);
        EXPECT_EQ(client.StatusGet(), PPPoEStatus::Terminated);
        client.StartAsync(); // nothing pending: a new request goes out
        // Collects the request that StartAsync has just sent; it fails again because the cause is
        // still there. The count of 2 is the failed Start plus this StartAsync. Had the failure
        // been left pending, StartAsync would have sent nothing and the count would be 1.
        EXPECT_THROW(client.Start(), std::exception);
        EXPECT_EQ(stack.journal().count<PPPoEWire::Start>(), 2U);
    }
}

TEST(PPPoEClientSession, AnOfferedServiceNameIsKeptAndServed)
{
    PPPoEStack stack(OfferingOnly("internet"));
    PPPoEClient& client = stack.AddClient();
    client.ServiceNameSet("internet");
    EXPECT_EQ(client.ServiceNameGet(), "internet");
    // Index 1 is the service name, so this confirms that the server got the same text the client
    // holds.
    EXPECT_EQ(std::get<1>(stack.journal().last<PPPoEWire::SetServiceName>()), "internet");
    EXPECT_EQ(client.Start(), 1);
}

TEST(PPPoEClientSession, ARefusedServiceNameKeepsThePreviousOne)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    client.ServiceNameSet("internet");
    // Added after "internet" was accepted, so there is an earlier name to keep. Unlike a refused
    // PAP password, a refused name does not replace the one held.
    stack.sim.addFault(sim::Fault::Throw(WireName<PPPoEWire::SetServiceName>(), {"DomainError", "ConfigError"}, ""));
    EXPECT_THROW(client.ServiceNameSet("voice"), ConfigError);
    EXPECT_EQ(client.ServiceNameGet(), "internet");
}

TEST(PPPoEClientStatus, AServerValueOutsideTheEnumerationIsATechnicalErrorNamingTheCommand)
{
    // The valid values run from 0 to 4, so these are the nearest ones outside on either side.
    for (int value : {5, -1}) {
        SCOPED_TRACE(value);
        PPPoEStack stack;
        PPPoEClient& client = stack.AddClient();
        // Answers GetStatus with the packed number in place of a real status, since the simulator
        // would not produce such a value by itself.
        stack.sim.addFault(sim::Fault::Code(WireName<PPPoEWire::GetStatus>(), 100, Korbalux::RPC::Pack(value)));
        try {
            client.StatusGet();
            ADD_FAILURE() << "no error";
        } catch (const TechnicalError& error) {
            // For 5 the text ends in "status 5, none of 0 to 4"; it names the command so that the
            // faulty reply can be traced.
            EXPECT_EQ(error.getInfo(), "Malformed reply to PPPoE.Client.GetStatus: status " + std::to_string(value) +
                                           ", none of 0 to 4");
        }
    }
}

TEST(PPPoEClientStatus, ConvertsEachStatusToItsTextAndRefusesOthers)
{
    const std::pair<PPPoEStatus, const char*> rows[] = {
        {PPPoEStatus::Initial, "Initial"},       {PPPoEStatus::Discovering, "Discovering"},
        {PPPoEStatus::Requesting, "Requesting"}, {PPPoEStatus::SessionActive, "SessionActive"},
        {PPPoEStatus::Terminated, "Terminated"},
    };
    for (const auto& [status, text] : rows) {
        EXPECT_EQ(ConvertPPPoEStatusToString(status), text);
        // The stream operator must print the same text as the conversion function.
        std::ostringstream printed;
        printed << status;
        EXPECT_EQ(printed.str(), text);
    }
    // 5 is the first number after Terminated and has no enumerator, so the conversion must throw
    // instead of returning some text.
    EXPECT_THROW(ConvertPPPoEStatusToString(static_cast<PPPoEStatus>(5)), InvalidEnumException<PPPoEStatus>);
}

TEST(PPPoEClientDescription, ShowsTheServiceNameHeldAndTheStatusAskedOfTheServer)
{
    PPPoEStack stack;
    PPPoEClient& client = stack.AddClient();
    client.ServiceNameSet("internet");
    client.Start();
    stack.sim.clearJournal();

    const std::string description = client.DescriptionGet();
    EXPECT_NE(description.find("ServiceName: internet"), std::string::npos) << description;
    EXPECT_NE(description.find("Status: SessionActive"), std::string::npos) << description;
    // One query for one description: the status is asked for, while the service name comes from
    // the value the client holds.
    EXPECT_EQ(stack.journal().count<PPPoEWire::GetStatus>(), 1U);
}

TEST(PPPoEClientSchedule, CannotBeScheduled)
{
    PPPoEStack stack;
    // Throws instead of returning a schedule; the type passed in does not name any kind of
    // schedule.
    EXPECT_THROW(stack.AddClient().createSchedule(typeid(void)), PrivateExceptions::NotImplemented);
}

} // namespace
} // namespace API
