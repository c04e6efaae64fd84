/*
 * Checks one server object below a root: starting and stopping ports, creating them by physical
 * interface, reading the clock, and turning server errors into the API's exceptions. The tests
 * talk to a simulator through a small struct that sets up root and connection, and where it
 * matters what was sent, or that nothing was, they search the simulator's journal.
 */
#include "api/server/BurstmillServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/PhysicalInterface.h"
#include "communication/RangedValue.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "communication/commands/Server.h"
#include "tests/support/Journal.h"

namespace API {
namespace {

using BurstmillTesting::Ids;
using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using Korbalux::RPC::RemoteId;

// A simulator, a root of the test's own and one server added to it. The root is declared after the
// simulator, so it is destroyed first and closes its connections while the simulator still exists.
struct Connected {
    explicit Connected(sim::SimConfig config = {}) : sim(std::move(config)), root(new Burstmill())
    {
        root.Get()->Initialize();
        server = root.Get()->ServerAdd(sim.host(), sim.port());
    }

    std::vector<sim::JournalEntry> Requests(const std::string& command)
    {
        std::vector<sim::JournalEntry> found;
        for (sim::JournalEntry& entry : sim.journal()) {
            if (entry.command == command) {
                found.push_back(std::move(entry));
            }
        }
        return found;
    }

    sim::SimServer sim;
    ChildObject<Burstmill> root;
    // Belongs to the root; valid only as long as the root keeps the server.
    BurstmillServer* server = nullptr;
};

TEST(BurstmillServerTest, PortsStartRefusesAPortOfAnotherConnectionBeforeSending)
{
    Connected c;
    // A second connection to the same simulator, so the two ports differ only in the connection
    // they were created through.
    BurstmillServer* other = c.root.Get()->ServerAdd(c.sim.host(), c.sim.port());
    BurstmillPort* mine = c.server->PortCreate("nontrunk-1");
    BurstmillPort* theirs = other->PortCreate("nontrunk-1");

    // One foreign port refuses the whole call: no start request is sent for the valid port either.
    EXPECT_THROW(c.server->PortsStart({mine, theirs}), ConfigError);
    EXPECT_THROW(c.server->PortsStop({theirs}), ConfigError);
    EXPECT_TRUE(c.Requests(WireName<Wire::Server::StartPorts>()).empty());
    EXPECT_TRUE(c.Requests(WireName<Wire::Server::StopPorts>()).empty());

    // Duplicates are not removed: the same port given twice puts its id twice into one request.
    c.server->PortsStart({mine, mine});
    const auto starts = c.Requests(WireName<Wire::Server::StartPorts>());
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(Ids(starts[0]), (std::vector<RemoteId>{mine->getRemoteId(), mine->getRemoteId()}));
}

TEST(BurstmillServerTest, PortsStartAllSendsAnEmptyListWhenThereAreNoPorts)
{
    Connected c;
    // Having no ports does not suppress the request; the server receives one with an empty list.
    c.server->PortsStartAll();
    const auto starts = c.Requests(WireName<Wire::Server::StartPorts>());
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(Ids(starts[0]).empty());
}

TEST(BurstmillServerTest, TheDescriptionReadsTheServerClockOnce)
{
    sim::SimConfig config;
    // With the manual clock the time stays at its start value, so the exact number can be looked
    // for in the description.
    config.clock = sim::ClockMode::Manual;
    Connected c(config);
    EXPECT_EQ(c.server->TimestampGet(), sim::kManualClockStartNs);

    const std::string description = c.server->DescriptionGet();
    EXPECT_NE(description.find(std::to_string(sim::kManualClockStartNs)), std::string::npos) << description;
    // One request comes from TimestampGet above and one from the description: the time is not kept
    // between calls, but one description asks for it once.
    EXPECT_EQ(c.Requests(WireName<Wire::Server::GetCurrentTimestamp>()).size(), 2u);
}

TEST(BurstmillServerTest, ServerErrorsAfterSetUpArriveTranslatedWithTheHostText)
{
    sim::SimConfig config;
    // The server does not announce this command, so the call fails in the client, with the error
    // type and the command name as its text.
    config.hiddenCommands = {WireName<Wire::Server::GetCurrentTimestamp>()};
    Connected c(config);

    try {
        c.server->TimestampGet();
        FAIL() << "an unannounced command was sent";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "UnknownCommand (Server.GetCurrentTimestamp)");
        EXPECT_EQ(error.GetServer(), c.sim.host());
    }

    // The most specific of these type names decides which exception the caller gets, here
    // ConfigAttemptedDuringRun.
    c.sim.addFault(sim::Fault::Throw(WireName<Wire::Server::StartPorts>(),
                                     {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"}, "running"));
    EXPECT_THROW(c.server->PortsStartAll(), PrivateExceptions::ConfigAttemptedDuringRun);
}

TEST(BurstmillServerTest, ARangeCheckedValueBelowItsRangeIsReportedAsInvalidConfig)
{
    Connected c;
    using PortNumber = Korbalux::Communication::RangedValue<int, 1, INT_MAX>;
    try {
        // -5 lies below the lower bound of 1. The server is passed along so that the exception can
        // name its host.
        try_instantiate<PortNumber>(*c.server, -5);
        FAIL() << "accepted -5";
    } catch (const PrivateExceptions::InvalidConfig& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "-5");
        // The exception's own type is private; callers see it under its public name.
        EXPECT_EQ(error.getPublicName(), "ConfigError");
        EXPECT_EQ(error.GetServer(), c.sim.host());
    }
    EXPECT_NO_THROW(try_instantiate<PortNumber>(*c.server, 1));
}

TEST(BurstmillServerTest, PortCreateByPhysicalInterfaceUsesTheIndexOnlyOnATrunk)
{
    Connected c;
    const std::vector<PhysicalInterface*> physical = c.server->PhysicalInterfacesGet();
    ASSERT_EQ(physical.size(), 3u);

    // Index 2 selects trunk-1-2 on the trunk. The non-trunk interface ignores its index, so 7 is
    // accepted there, while 7 on the trunk matches no interface and throws.
    BurstmillPort* onTrunk = c.server->PortCreate(*physical[0], 2);
    BurstmillPort* onNonTrunk = c.server->PortCreate(*physical[1], 7);
    EXPECT_EQ(onTrunk->GetBurstmillInterface().NameGet(), "trunk-1-2");
    EXPECT_EQ(onNonTrunk->GetBurstmillInterface().NameGet(), "nontrunk-1");
    EXPECT_THROW(c.server->PortCreate(*physical[0], 7), PrivateExceptions::UnknownBurstmillInterface);

    // The refused creation above has added nothing to the list.
    EXPECT_EQ(c.server->PortGet(), (std::vector<BurstmillPort*>{onTrunk, onNonTrunk}));
    c.server->PortDestroy(*onTrunk);
    EXPECT_EQ(c.server->PortGet(), std::vector<BurstmillPort*>{onNonTrunk});
}

} // namespace
} // namespace API
