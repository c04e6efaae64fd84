/*
 * Checks the fault rules without a server: which rule FaultTable::take picks for each request in a
 * sequence, which rules add refuses, and how AdjustRecords treats unusual replies. A rule first
 * lets its skip count of matching requests pass, then applies for its count, and is then spent.
 */
#include "sim/Fault.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "tests/support/Journal.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using Kind = Fault::Kind;
using Korbalux::RPC::RecursiveAttribute;

TEST(FaultTest, RulesApplyAfterTheirSkipForTheirCountInOrder)
{
    struct Row {
        const char* name;
        std::vector<Fault> rules;
        std::vector<std::string> requests;
        // One entry per request, with nullopt where no rule applies. In the first row the first
        // Create is skipped, the second and third are hit and the fourth finds the rule spent; the
        // GetVersion between them uses up nothing.
        std::vector<std::optional<Kind>> applied;
    };
    const std::vector<Row> rows = {
        {"skip one, then two",
         {Fault::NoReply(WireName<Wire::Port::Create>()).after(1).times(2)},
         {WireName<Wire::Port::Create>(), WireName<Wire::Port::Create>(), WireName<Wire::Server::GetVersion>(),
          WireName<Wire::Port::Create>(), WireName<Wire::Port::Create>()},
         {std::nullopt, Kind::NoReply, std::nullopt, Kind::NoReply, std::nullopt}},
        {"any command, the third request",
         {Fault::Close(kAnyCommand).after(2)},
         {"A", "B", "C", "D"},
         {std::nullopt, std::nullopt, Kind::Close, std::nullopt}},
        {"until cleared",
         {Fault::Code("A", 102).times(kUntilCleared)},
         {"A", "A", "A"},
         {Kind::ResultCode, Kind::ResultCode, Kind::ResultCode}},
        {"first matching rule wins",
         {Fault::Throw("A", {"TechnicalError"}, ""), Fault::Close(kAnyCommand).times(2)},
         {"A", "B", "A"},
         {Kind::RemoteException, Kind::Close, Kind::Close}},
        {"a skipping rule lets later rules see the request",
         {Fault::NoReply("A").after(1), Fault::Delay("A", 5)},
         {"A", "A", "A"},
         {Kind::Delay, Kind::NoReply, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taking a fault changes the counts in the table, so each row starts with a new one.
        FaultTable table;
        for (const Fault& rule : row.rules) {
            table.add(rule);
        }
        for (std::size_t i = 0; i < row.requests.size(); ++i) {
            const std::optional<Fault> fault = table.take(row.requests[i]);
            EXPECT_EQ(fault ? std::optional<Kind>(fault->kind) : std::nullopt, row.applied[i]) << "request " << i;
        }
    }
}

TEST(FaultTest, RulesThatCannotWorkAreRefused)
{
    struct Row {
        const char* name;
        Fault fault;
    };
    const std::vector<Row> rows = {
        {"no command", Fault::NoReply("")},
        {"count 0", Fault::NoReply("A").times(0)},
        {"count below -1", Fault::NoReply("A").times(-2)},
        {"negative skip", Fault::NoReply("A").after(-1)},
        {"negative delay", Fault::Delay("A", -1)},
        {"negative time limit", Fault::Hold("A", 1, -1)},
        {"negative release count", Fault::Hold("A", -1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FaultTable table;
        EXPECT_THROW(table.add(row.fault), std::invalid_argument);
        // A refused rule must leave no trace, or it could still meet a later request.
        EXPECT_TRUE(table.empty());
    }
}

TEST(FaultTest, AdjustingRecordsLeavesAReplyThatIsNotAListAlone)
{
    // A list of plain numbers holds no records, so even -1 leaves its single value in place.
    const RecursiveAttribute scalar(std::vector<long long>{5});
    EXPECT_EQ(AdjustRecords(scalar, -1).values<long long>(), std::vector<long long>{5});

    const RecursiveAttribute empty(std::vector<RecursiveAttribute>{});
    // An empty list has no last record to repeat, so the two records added are empty ones.
    const RecursiveAttribute grown = AdjustRecords(empty, 2);
    ASSERT_EQ(grown.values<RecursiveAttribute>().size(), 2u);
    EXPECT_TRUE(grown.values<RecursiveAttribute>()[0].values<RecursiveAttribute>().empty());
}

} // namespace
} // namespace sim
