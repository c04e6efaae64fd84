// A reply's lists counted on its bytes before anything of it is decoded: where
// the count is taken (a path below the value, every element of a list), which
// replies are counted at all (success replies, each record of a batch), and
// that a reply refused for its size makes nothing of its members.

#include "rpc/ReplyBound.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/Client.h"
#include "rpc/Serialization.h"
#include "tests/rpc/LargestAllocation.h"

namespace Korbalux::RPC {
namespace {

constexpr char kCommand[] = "Device.Report";

RecursiveAttribute List(std::vector<RecursiveAttribute> children) { return RecursiveAttribute(std::move(children)); }

std::string Reply(int code, RecursiveAttribute value) { return Serialize(List({Pack(code), std::move(value)})); }

// A report: two device-level maps, then `interfaces` interface records of a
// name and two addresses each.
RecursiveAttribute Report(std::size_t interfaces)
{
    std::vector<RecursiveAttribute> records;
    records.reserve(interfaces);
    for (std::size_t n = 0; n < interfaces; ++n) {
        records.push_back(List({Pack(std::string("veth")), Pack(std::vector<std::string>{"192.0.2.1", "fe80::1"})}));
    }
    return List(
        {RecursiveAttribute(std::vector<int>{}), RecursiveAttribute(std::vector<int>{}), List(std::move(records))});
}

// A history: a time, then one interval per entry of `perInterval`, each a
// time, a duration and a report of that many interfaces.
RecursiveAttribute History(const std::vector<std::size_t>& perInterval)
{
    std::vector<RecursiveAttribute> intervals;
    for (const std::size_t interfaces : perInterval) {
        intervals.push_back(List({Pack(1LL), Pack(1LL), Report(interfaces)}));
    }
    return List({Pack(5LL), List(std::move(intervals))});
}

constexpr std::array<std::size_t, 1> kInterfacesPath{2};
constexpr std::array<std::size_t, 1> kIntervalsPath{1};
constexpr std::array<std::size_t, 4> kSampledPath{1, kEveryElement, 2, 2};
constexpr ReplyListBound kIds{{}, 3, "devices"};
constexpr ReplyListBound kInterfaces{kInterfacesPath, 4, "interfaces"};
constexpr ReplyListBound kSampled{kSampledPath, 5, "interface records"};
// A history's intervals, then their interface records.
constexpr ReplyListBound kIntervals{kIntervalsPath, 3, "intervals", &kSampled};

TEST(ReplyBoundTest, ASuccessReplyIsCountedAtItsBoundsPathAndRefusedOnlyBeyondIt)
{
    struct Row {
        const char* name;
        std::string payload;
        const ReplyListBound& bound;
        std::optional<std::string> problem;
    };
    const Row rows[] = {
        {"ids as numbers, at the bound", Reply(100, Pack(std::vector<long long>{1, 2, 3})), kIds, std::nullopt},
        {"ids as numbers, beyond it", Reply(100, Pack(std::vector<long long>{1, 2, 3, 4})), kIds,
         "4 devices, more than 3"},
        {"ids as texts, beyond it", Reply(100, Pack(std::vector<std::string>{"a", "b", "c", "d", "e"})), kIds,
         "5 devices, more than 3"},
        {"an empty list", Reply(100, List({})), kIds, std::nullopt},
        {"records at a path, at the bound", Reply(100, Report(4)), kInterfaces, std::nullopt},
        {"records at a path, beyond it", Reply(100, Report(5)), kInterfaces, "5 interfaces, more than 4"},
        {"every interval's records add up", Reply(100, History({2, 0, 3, 1})), kSampled,
         "6 interface records, more than 5"},
        {"every interval's records add up to the bound", Reply(100, History({2, 0, 3})), kSampled, std::nullopt},
        {"one interval alone beyond it", Reply(100, History({6})), kSampled, "6 interface records, more than 5"},
        {"a chain: intervals beyond their bound, reporting nothing", Reply(100, History({0, 0, 0, 0})), kIntervals,
         "4 intervals, more than 3"},
        {"a chain: both beyond, the first told", Reply(100, History({2, 2, 2, 2})), kIntervals,
         "4 intervals, more than 3"},
        {"a chain: the first within, the next beyond", Reply(100, History({3, 3})), kIntervals,
         "6 interface records, more than 5"},
        {"a chain: each at its bound", Reply(100, History({1, 4, 0})), kIntervals, std::nullopt},
        // What is no success reply, or has nothing at the path, is left to the
        // decoding, which says what is wrong with it.
        {"a remote exception", Reply(101, Pack(std::vector<std::string>{"a", "b", "c", "d"})), kIds, std::nullopt},
        {"another result code", Reply(102, Pack(std::vector<long long>{1, 2, 3, 4})), kIds, std::nullopt},
        {"nothing at the path", Reply(100, List({List({}), List({})})), kInterfaces, std::nullopt},
        {"a number where the path goes on", Reply(100, List({Pack(5LL), Pack(7)})), kSampled, std::nullopt},
        {"no message", std::string("\xff\xff", 2), kIds, std::nullopt},
        {"a code without a value", Serialize(List({Pack(100)})), kIds, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReplyBoundProblem(row.payload, row.bound), row.problem);
    }
}

TEST(ReplyBoundTest, EachRecordOfABatchIsHeldToTheBoundAloneAndTheRecordsAreCounted)
{
    const std::string batch = Reply(100, List({History({5}), History({3, 2}), History({4, 4}), History({9})}));
    EXPECT_EQ(BatchedReplyBoundProblem(batch, kSampled), "record 2: 8 interface records, more than 5");
    EXPECT_EQ(BatchedReplyRecordCount(batch), 4U);
    const std::string within = Reply(100, List({History({5}), History({3, 2})}));
    EXPECT_EQ(BatchedReplyBoundProblem(within, kSampled), std::nullopt);
    EXPECT_EQ(BatchedReplyRecordCount(within), 2U);
    EXPECT_EQ(BatchedReplyRecordCount(Reply(100, List({}))), 0U);
    const std::string refused = Reply(101, List({History({9})}));
    EXPECT_EQ(BatchedReplyBoundProblem(refused, kSampled), std::nullopt);
    EXPECT_EQ(BatchedReplyRecordCount(refused), std::nullopt);
    EXPECT_EQ(BatchedReplyRecordCount(Reply(100, Pack(3))), std::nullopt);
    const std::string chained = Reply(100, List({History({5}), History({1, 1, 1}), History({0, 0, 0, 0})}));
    EXPECT_EQ(BatchedReplyBoundProblem(chained, kIntervals), "record 2: 4 intervals, more than 3");
}

// The members of a refused reply are never made: its tree, its records and
// their texts would take blocks by the hundred thousand, and so would a
// history of as many intervals that report nothing. The same reply without a
// bound shows what the count spares.
TEST(ReplyBoundTest, AReplyBeyondItsBoundIsRefusedWithoutMakingItsMembers)
{
    constexpr std::size_t kRecords = 100000;
    using DecodedReport =
        std::tuple<std::vector<int>, std::vector<int>, std::vector<std::tuple<std::string, std::vector<std::string>>>>;
    using DecodedHistory = std::tuple<long long, std::vector<std::tuple<long long, long long, DecodedReport>>>;
    struct Row {
        const char* name;
        std::string payload;
        const ReplyListBound& bound;
        // Decodes the payload without a bound: the records it made.
        std::function<std::size_t(const std::string&)> decodeUnbounded;
        std::string problem;
    };
    const Row rows[] = {
        {"interfaces of one report", Reply(100, Report(kRecords)), kInterfaces,
         [](const std::string& payload) {
             return std::get<2>(DecodeReply<DecodedReport>(kCommand, payload, &Client::DefaultExceptionMapper)).size();
         },
         std::to_string(kRecords) + " interfaces, more than 4"},
        {"intervals that report nothing", Reply(100, History(std::vector<std::size_t>(kRecords, 0))), kIntervals,
         [](const std::string& payload) {
             return std::get<1>(DecodeReply<DecodedHistory>(kCommand, payload, &Client::DefaultExceptionMapper)).size();
         },
         std::to_string(kRecords) + " intervals, more than 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = Testing::AllocationCount();
        try {
            DecodeReply<RecursiveAttribute>(kCommand, row.payload, &Client::DefaultExceptionMapper, &row.bound);
            ADD_FAILURE() << "the reply was taken";
        } catch (const ClientErrors::MalformedReply& refused) {
            EXPECT_EQ(refused.getMessage(), std::string("Malformed reply to ") + kCommand + ": " + row.problem);
        }
        const std::size_t refusing = Testing::AllocationCount() - before;
        EXPECT_LT(refusing, 100U);

        const std::size_t unbounded = Testing::AllocationCount();
        EXPECT_EQ(row.decodeUnbounded(row.payload), kRecords);
        EXPECT_GT(Testing::AllocationCount() - unbounded, kRecords);
    }
}

} // namespace
} // namespace Korbalux::RPC
