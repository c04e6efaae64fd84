// Replies the library cannot decode, as a script meets them: a TechnicalError
// naming the command and the fault, whichever way the reply was awaited.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "api/server/Burstmill.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/Fault.h"
#include "sim/SimServer.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;

// The message of the TechnicalError `call` raises; the server is checked too.
template <typename Call>
std::string TechnicalErrorMessage(Call&& call, const std::string& host)
{
    // Only a TechnicalError is caught here; an exception of another class leaves the helper and
    // fails the calling test. If nothing is thrown, the placeholder text below matches no expected
    // message, so that case fails as well.
    try {
        call();
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.GetServer(), host);
        return error.getMessage();
    }
    return "(no TechnicalError)";
}

// Each row breaks the reply at a different stage: the kind of the value, the number of values, the
// result code, the exception record, and the exception's list of names.
TEST(MalformedReplyTest, AnUndecodableReplyToAWaitedCallIsATechnicalErrorNamingTheCommand)
{
    struct Row {
        const char* name;
        sim::Fault fault;
        std::string fault_text;
    };
    const std::string mdl = WireName<Wire::Port::GetMDL>();
    // Code 100 announces a result and 101 an exception record; 102 is neither, so that row fails
    // although its payload, 1514, would decode. The 101 row packs only the list of names and
    // leaves out the message that has to follow it.
    const Row rows[] = {
        {"value of the wrong kind", sim::Fault::Code(mdl, 100, Pack(std::string("1514"))),
         "unreadable result: a value of the wrong kind"},
        {"value without elements", sim::Fault::Code(mdl, 100, RecursiveAttribute(std::vector<int>{})),
         "unreadable result: the wrong number of values"},
        {"result code neither success nor exception", sim::Fault::Code(mdl, 102, Pack(1514)), "result code 102"},
        {"exception record without its message",
         sim::Fault::Code(
             mdl, 101,
             RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(std::vector<std::string>{"ConfigError"})})),
         "unreadable remote exception: the wrong number of values"},
        {"exception naming no class", sim::Fault::Throw(mdl, {}, "busy"),
         "remote exception without a class name, message \"busy\""},
    };
    // One connection serves all the rows, so a fault that damaged it would also show up in the
    // rows after it.
    SimFixture setup;
    BurstmillPort* port = setup.Port();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fault is used up by a single call, which is why the second MDLGet below gets the
        // simulator's regular answer, 1514.
        setup.sim.addFault(row.fault);
        EXPECT_EQ(TechnicalErrorMessage([&] { port->MDLGet(); }, setup.sim.host()),
                  "Technical error: Malformed reply to Port.GetMDL: " + row.fault_text);
        // Only that call failed: the connection and the port go on.
        EXPECT_EQ(port->MDLGet(), 1514u);
    }
}

// Refreshing a snapshot fetches its counters through a batch command, so the message must name
// "Port.GetCounters/Batch" and not the single command.
TEST(MalformedReplyTest, AnUndecodableBatchedReplyIsATechnicalErrorNamingTheBatchCommand)
{
    SimFixture setup;
    BurstmillPortResultSnapshot* snapshot = setup.Port()->ResultGet();
    // The fault has to be registered under the wire name of the batch. Under the name of the
    // single command it would not meet the request that ResultsRefresh sends.
    setup.sim.addFault(sim::Fault::Code(WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(), 100,
                                        Pack(std::string("x"))));
    EXPECT_EQ(TechnicalErrorMessage([&] { setup.root.Get()->ResultsRefresh({snapshot}); }, setup.sim.host()),
              "Technical error: Malformed reply to Port.GetCounters/Batch: unreadable result: a value of the wrong "
              "kind");
}

TEST(MalformedReplyTest, AnUndecodableCommandListFailsServerAddWithATechnicalError)
{
    sim::SimServer server;
    // Queued before ServerAdd because the command list is requested while the connection is being
    // set up. The payload is a plain number where a list of commands is expected.
    server.addFault(sim::Fault::Code("RPC.Server.GetCommands", 100, Pack(7)));
    ChildObject<Burstmill> root(new Burstmill());
    root.Get()->Initialize();
    EXPECT_EQ(TechnicalErrorMessage([&] { root.Get()->ServerAdd(server.host(), server.port()); }, server.host()),
              "Technical error: Malformed reply to RPC.Server.GetCommands: unreadable result: a value of the wrong "
              "kind");
    // A failed ServerAdd must not leave a half-connected server behind in the root's count.
    EXPECT_EQ(root.Get()->ServerCount(), 0);
}

} // namespace
} // namespace API::Testing
