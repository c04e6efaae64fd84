// A reply's lists counted on its bytes before anything of it is decoded: where
// the count is taken (a path below the value, every element of a list), which
// replies are counted at all (success replies, each record of a batch), and
// that a reply refused for its size makes nothing of its members.

#include "rpc/ReplyBound.h"

#include <array>
#include <optional>
#include <string>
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
constexpr std::array<std::size_t, 4> kSampledPath{1, kEveryElement, 2, 2};
constexpr ReplyListBound kIds{{}, 3, "devices"};
constexpr ReplyListBound kInterfaces{kInterfacesPath, 4, "interfaces"};
constexpr ReplyListBound kSampled{kSampledPath, 5, "interface records"};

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
}

// The members of a refused reply are never made: its tree, its records and
// their texts would take blocks by the hundred thousand. The same reply
// without a bound shows what the count spares.
TEST(ReplyBoundTest, AReplyBeyondItsBoundIsRefusedWithoutMakingItsMembers)
{
    constexpr std::size_t kRecords = 100000;
    const std::string payload = Reply(100, Report(kRecords));
    using Decoded =
        std::tuple<std::vector<int>, std::vector<int>, std::vector<std::tuple<std::string, std::vector<std::string>>>>;

    const std::size_t before = Testing::AllocationCount();
    try {
        DecodeReply<Decoded>(kCommand, payload, &Client::DefaultExceptionMapper, &kInterfaces);
        ADD_FAILURE() << "the reply was taken";
    } catch (const ClientErrors::MalformedReply& refused) {
        EXPECT_EQ(refused.getMessage(), std::string("Malformed reply to ") + kCommand + ": " +
                                            std::to_string(kRecords) + " interfaces, more than 4");
    }
    const std::size_t refusing = Testing::AllocationCount() - before;
    EXPECT_LT(refusing, 100U);

    const std::size_t unbounded = Testing::AllocationCount();
    EXPECT_EQ(std::get<2>(DecodeReply<Decoded>(kCommand, payload, &Client::DefaultExceptionMapper)).size(), kRecords);
    EXPECT_GT(Testing::AllocationCount() - unbounded, kRecords);
}

} // namespace
} // namespace Korbalux::RPC
