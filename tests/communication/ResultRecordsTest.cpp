/*
 * Checks how result records pass between value trees and structs, with Unpack and Pack working on
 * trees written as text. ExpectWireForm runs both ways for good records, while Read only unpacks
 * and lets the exception through, for the tests of overfull and malformed input. Records begin
 * with a time stamp, counter maps travel as a list of ids beside a list of values, and histories
 * hold their interval samples before the cumulative ones. The last tests cover the stream status,
 * whose map starts with defaults that a reply is merged into.
 */
#include "communication/ResultRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "rpc/TreeFromText.h"
#include "rpc/TreeText.h"

namespace {

using namespace Korbalux::Communication;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Testing::TreeFromText;
using Korbalux::RPC::Testing::TreeText;

// A counter map holding the given (id, value) pairs in that order.
template <typename Map>
Map Counters(std::initializer_list<std::pair<int, long long>> entries)
{
    Map map;
    for (const auto& [id, value] : entries) {
        // Ids are raw numbers cast to the key type, so a case can use the same number in its text
        // and in its expected record.
        map[typename Map::key_type(id)] = value;
    }
    return map;
}

// Reads the record from the tree written as text, and packs the expected record back into
// exactly that text.
template <typename Record>
void ExpectWireForm(const std::string& text, const Record& expected)
{
    // Starts from a default record, so the comparison also covers members that the reader leaves
    // alone.
    Record read;
    Unpack(TreeFromText(text), read);
    EXPECT_EQ(read, expected);
    // Packs the expected record and not the one just read, so an error in reading cannot be undone
    // in writing and go unseen. The text must follow the spacing that TreeText produces.
    EXPECT_EQ(TreeText(Pack(expected)), text);
}

// One row of the table below. The check is a std::function because the rows use different record
// types, which one array could not hold directly.
struct WireCase {
    const char* name;
    std::function<void()> check;
};

TEST(ResultRecords, EveryRecordKindReadsAndWritesItsWireForm)
{
    const WireCase cases[] = {
        {"Frame::Result",
         [] {
             // Ids and values pair up by position: 100 goes with 5 and 170 with 1000.
             ExpectWireForm("list[i64[7], list[i32[100, 170], i64[5, 1000]]]",
                            Frame::Result(7, Counters<Frame::Counters>({{100, 5}, {170, 1000}})));
         }},
        {"Frame::History",
         [] {
             // Interval and cumulative samples need not be equal in number, and a sample without
             // counters still travels as a pair of empty lists.
             ExpectWireForm(
                 "list[i64[9], list[list[i32[100], i64[1]]], list[list[i32[100], i64[2]], "
                 "list[i32[], i64[]]]]",
                 Frame::History(9, {Counters<Frame::Counters>({{100, 1}})},
                                {Counters<Frame::Counters>({{100, 2}}), Frame::Counters()}));
         }},
        {"Frame::FrameSizeModifierResult",
         [] {
             Frame::FrameSizeModifierResult record;
             record.refreshTimestamp = 3;
             record.counters = Counters<Frame::Counters>({{110, 6400}});
             // Frame sizes travel like counters, with keys beside values: 64 goes with 10 and 1518
             // with 20.
             record.packetsPerFrameSize = {{64, 10}, {1518, 20}};
             ExpectWireForm("list[i64[3], list[i32[110], i64[6400]], list[i32[64, 1518], i64[10, 20]]]", record);
         }},
        {"Stream::StreamResult",
         [] {
             // Uses a negative time stamp, and a value above 4294967295 that 32 bits would cut
             // short.
             ExpectWireForm("list[i64[-1], list[i32[120], i64[123456789012]]]",
                            Stream::StreamResult(-1, Counters<Stream::Counters>({{120, 123456789012}})));
         }},
        {"Stream::History",
         [] {
             // Having no interval samples gives list[], which differs from one empty sample,
             // list[list[i32[], i64[]]].
             ExpectWireForm("list[i64[0], list[], list[list[i32[130], i64[4]]]]",
                            Stream::History(0, {}, {Counters<Stream::Counters>({{130, 4}})}));
         }},
        {"Trigger::Result",
         [] {
             ExpectWireForm("list[i64[1], list[i32[100, 999], i64[2, 3]]]",
                            Trigger::Result(1, Counters<Trigger::Counters>({{100, 2}, {999, 3}})));
         }},
        {"Trigger::History",
         [] {
             ExpectWireForm("list[i64[2], list[list[i32[100], i64[8]]], list[]]",
                            Trigger::History(2, {Counters<Trigger::Counters>({{100, 8}})}, {}));
         }},
        {"SizeDistribution::SizeDistributionCounters",
         [] {
             SizeDistribution::SizeDistributionCounters record;
             record.refreshTimestamp = 4;
             record.counters = Counters<SizeDistribution::Counters>({{170, 1}, {180, 2}});
             record.packetsPerFrameSize = {{128, 7}};
             ExpectWireForm("list[i64[4], list[i32[170, 180], i64[1, 2]], list[i32[128], i64[7]]]", record);
         }},
        {"OutOfSequence::Result",
         [] {
             ExpectWireForm("list[i64[5], list[i32[210], i64[17]]]",
                            OutOfSequence::Result(5, Counters<OutOfSequence::Counters>({{210, 17}})));
         }},
        {"OutOfSequence::History",
         [] {
             ExpectWireForm("list[i64[5], list[list[i32[190], i64[1]]], list[list[i32[190], i64[2]]]]",
                            OutOfSequence::History(5, {Counters<OutOfSequence::Counters>({{190, 1}})},
                                                   {Counters<OutOfSequence::Counters>({{190, 2}})}));
         }},
        {"Latency::Basic::Result",
         [] {
             ExpectWireForm(
                 "list[i64[6], list[i32[200, 220], i64[30, 1000000000]]]",
                 Latency::Basic::Result(6, Counters<Latency::Basic::Counters>({{200, 30}, {220, 1000000000}})));
         }},
        {"Latency::Basic::History",
         [] {
             ExpectWireForm("list[i64[6], list[], list[list[i32[180], i64[12]]]]",
                            Latency::Basic::History(6, {}, {Counters<Latency::Basic::Counters>({{180, 12}})}));
         }},
        {"Latency::Tracker::Result",
         [] {
             Latency::Tracker::Result record;
             record.refreshTimestamp = 8;
             record.counters = Counters<Latency::Tracker::Counters>({{250, 3}});
             // Buckets have no keys, only positions, so the zero must be sent to keep the 9 in
             // third place.
             record.buckets = {4, 0, 9};
             ExpectWireForm("list[i64[8], list[i32[250], i64[3]], i64[4, 0, 9]]", record);
         }},
        {"Latency::Tracker::ResultHistory",
         [] {
             Latency::Tracker::ResultHistory record;
             record.refreshTimestamp = 8;
             record.interval = {Counters<Latency::Tracker::Counters>({{290, 1}})};
             record.cumulative = {Counters<Latency::Tracker::Counters>({{290, 2}}),
                                  Counters<Latency::Tracker::Counters>({{290, 3}})};
             // Bucket lists run beside the samples: one for the single interval sample and two for
             // the cumulative ones, the second of them empty but still sent.
             record.intervalBuckets = {{1, 2}};
             record.cumulativeBuckets = {{3}, {}};
             ExpectWireForm(
                 "list[i64[8], list[list[i32[290], i64[1]]], "
                 "list[list[i32[290], i64[2]], list[i32[290], i64[3]]], "
                 "list[i64[1, 2]], list[i64[3], i64[]]]",
                 record);
         }},
        {"HTTP::MultiClient::History",
         [] {
             ExpectWireForm(
                 "list[i64[10], list[list[i32[200, 700], i64[512, 64]]], list[]]",
                 HTTP::MultiClient::History(10, {Counters<HTTP::MultiClient::Counters>({{200, 512}, {700, 64}})}, {}));
         }},
        {"Port::Result",
         [] {
             Port::Result record;
             record.refreshTimestamp = 11;
             record.snapshot.unicast = Counters<Trigger::Counters>({{100, 1}});
             record.snapshot.broadcast = Counters<Trigger::Counters>({{100, 2}});
             ExpectWireForm("list[i64[11], list[list[i32[100], i64[1]], list[i32[100], i64[2]]]]", record);
         }},
        {"Port::History",
         [] {
             // The first snapshot fills only unicast and the second only broadcast, so a swap
             // inside a snapshot or between the two lists changes the text.
             Port::Snapshot first{Counters<Trigger::Counters>({{100, 1}}), Trigger::Counters()};
             Port::Snapshot second{Trigger::Counters(), Counters<Trigger::Counters>({{110, 2}})};
             ExpectWireForm(
                 "list[i64[12], list[list[list[i32[100], i64[1]], list[i32[], i64[]]]], "
                 "list[list[list[i32[], i64[]], list[i32[110], i64[2]]]]]",
                 Port::History(12, {first}, {second}));
         }},
        {"Capture::CaptureResult",
         [] {
             Capture::CaptureResult record;
             record.refreshTimestamp = 13;
             // Byte 0x41 prints as the letter A, while 0x00 and 0xff print as escapes; a zero byte
             // must not end the frame. The empty frame is str[""], a node with one empty string,
             // and not str[].
             record.frames = {{100, {0x00, 0xff, 0x41}}, {200, {}}};
             ExpectWireForm(R"(list[i64[13], list[list[i64[100], str["\x00\xffA"]], list[i64[200], str[""]]]])",
                            record);
         }},
    };
    for (const WireCase& row : cases) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

TEST(ResultRecords, HistoryKeepsIntervalSamplesFirstAndCumulativeSecond)
{
    Frame::History history;
    // Two interval samples with 11 and 12 stand against three cumulative ones with 21 to 23, so
    // neither swapped lists nor a changed order inside them can pass unseen.
    Unpack(TreeFromText("list[i64[1], "
                        "list[list[i32[100], i64[11]], list[i32[100], i64[12]]], "
                        "list[list[i32[100], i64[21]], list[i32[100], i64[22]], list[i32[100], i64[23]]]]"),
           history);
    // Both size checks are fatal, because the lines below index the lists.
    ASSERT_EQ(history.interval.size(), 2u);
    ASSERT_EQ(history.cumulative.size(), 3u);
    EXPECT_EQ(*history.interval[0].find(Frame::CounterId::PacketCount), 11);
    EXPECT_EQ(*history.interval[1].find(Frame::CounterId::PacketCount), 12);
    EXPECT_EQ(*history.cumulative[0].find(Frame::CounterId::PacketCount), 21);
    EXPECT_EQ(*history.cumulative[2].find(Frame::CounterId::PacketCount), 23);
}

TEST(ResultRecords, CounterTheServerLeftOutIsAbsentAndOthersAreFound)
{
    Trigger::Result result;
    // Id 120 is Timestamp, with the value 77. The two counters looked up last are not among the
    // ids sent.
    Unpack(TreeFromText("list[i64[1], list[i32[100, 120], i64[5, 77]]]"), result);
    // find gives a null pointer for an absent counter, so this check has to stop the test before
    // the pointer is read.
    ASSERT_NE(result.counters.find(Trigger::CounterId::Timestamp), nullptr);
    EXPECT_EQ(*result.counters.find(Trigger::CounterId::Timestamp), 77);
    EXPECT_EQ(result.counters.find(Trigger::CounterId::ByteCount), nullptr);
    EXPECT_EQ(result.counters.find(Trigger::CounterId::IntervalDuration), nullptr);
}

// An id without a value (or a value without an id) must never let a lookup pair a counter
// with a neighbour's value or read past the shorter list: the whole record is refused.
TEST(ResultRecords, CounterMapWithUnpairedIdsOrValuesIsRefused)
{
    // Covers a surplus of ids, a surplus of values, and an id with no values at all.
    const char* trees[] = {
        "list[i64[1], list[i32[100, 110, 120], i64[5, 6]]]",
        "list[i64[1], list[i32[100], i64[5, 6]]]",
        "list[i64[1], list[i32[100], i64[]]]",
    };
    for (const char* text : trees) {
        SCOPED_TRACE(text);
        Trigger::Result result;
        // EXPECT_THROW would check only the type. The message has to be the length mismatch as
        // well, since other faults could also raise a runtime_error.
        try {
            Unpack(TreeFromText(text), result);
            ADD_FAILURE() << "an unpaired counter map was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), Korbalux::RPC::kMapLengthMismatch);
        }
        // The lengths have to be compared before the map is filled, so that a refused record
        // leaves no counters behind.
        EXPECT_TRUE(result.counters.empty());
    }
}

// A LIST of n counter ids and n values, ids counting from 100 in steps of 10.
RecursiveAttribute CounterMapTree(int n)
{
    // For n = 3 this gives ids 100, 110, 120 and values 0, 1, 2. The ids are distinct, so n
    // entries are n counters; for n = 0 both lists are empty.
    std::vector<int> ids;
    std::vector<long long> values;
    for (int i = 0; i < n; ++i) {
        ids.push_back(100 + 10 * i);
        values.push_back(i);
    }
    return RecursiveAttribute(std::vector<RecursiveAttribute>{RecursiveAttribute(ids), RecursiveAttribute(values)});
}

RecursiveAttribute List(std::vector<RecursiveAttribute> children) { return RecursiveAttribute(std::move(children)); }
RecursiveAttribute Int64(long long value) { return RecursiveAttribute(std::vector<long long>{value}); }

// Reads into a record that is then dropped; the callers look only at whether an exception comes
// out.
template <typename Record>
void Read(const RecursiveAttribute& tree)
{
    Record record;
    Unpack(tree, record);
}

struct CapacityCase {
    const char* name;
    // The number of counters the map must accept; one more must be refused.
    std::size_t capacity;
    // Reads a record whose one counter map carries n counters.
    std::function<void(int n)> readWithCounters;
};

// Counter maps are fixed-size blocks inside the records: a peer that sends more counters than
// a map holds must get an error, never a write past the block.
TEST(ResultRecords, CounterMapsAcceptTheirCapacityAndRefuseOneMore)
{
    // The large map sits in different places: directly in a record, in an interval or cumulative
    // sample, and inside a snapshot. A limit kept in one place but missed in another would show up
    // here.
    const CapacityCase cases[] = {
        {"Frame::Result", 16,
         [](int n) {
             Read<Frame::Result>(List({Int64(1), CounterMapTree(n)}));
         }},
        {"Stream::History interval sample", 16,
         [](int n) {
             Read<Stream::History>(List({Int64(1), List({CounterMapTree(n)}), List({})}));
         }},
        {"Trigger::History cumulative sample", 16,
         [](int n) {
             // The first cumulative sample is small and the second carries the n counters, so the
             // limit must hold past the first element too.
             Read<Trigger::History>(List({Int64(1), List({}), List({CounterMapTree(1), CounterMapTree(n)})}));
         }},
        {"SizeDistribution::SizeDistributionCounters", 17,
         [](int n) {
             // The third child is the frame size map, left empty so that only the counter map can
             // overflow.
             Read<SizeDistribution::SizeDistributionCounters>(
                 List({Int64(1), CounterMapTree(n), TreeFromText("list[i32[], i64[]]")}));
         }},
        {"OutOfSequence::Result", 20,
         [](int n) {
             Read<OutOfSequence::Result>(List({Int64(1), CounterMapTree(n)}));
         }},
        {"Latency::Basic::History", 21,
         [](int n) {
             Read<Latency::Basic::History>(List({Int64(1), List({CounterMapTree(n)}), List({})}));
         }},
        {"Latency::Tracker::Result", 28,
         [](int n) {
             Read<Latency::Tracker::Result>(List({Int64(1), CounterMapTree(n), TreeFromText("i64[]")}));
         }},
        {"Latency::Tracker::ResultHistory", 28,
         [](int n) {
             // The record needs five children even when most are empty, as a missing one would
             // also throw std::out_of_range.
             Read<Latency::Tracker::ResultHistory>(
                 List({Int64(1), List({}), List({CounterMapTree(n)}), List({}), List({TreeFromText("i64[]")})}));
         }},
        {"Port::Result broadcast", 16,
         [](int n) {
             // Unicast is empty, so the error can come only from broadcast, the second map.
             Read<Port::Result>(List({Int64(1), List({CounterMapTree(0), CounterMapTree(n)})}));
         }},
    };
    for (const CapacityCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int capacity = static_cast<int>(row.capacity);
        EXPECT_NO_THROW(row.readWithCounters(capacity));
        try {
            // For a capacity of 16 this reads 17 counters.
            row.readWithCounters(capacity + 1);
            ADD_FAILURE() << "a counter map above capacity was accepted";
        } catch (const std::out_of_range& error) {
            // A missing child throws std::out_of_range too. Only the message shows that the limit
            // of the map was reached, and not that the tree built here was too short.
            EXPECT_STREQ(error.what(), "StaticVector::assign: given range exceeds capacity.");
        }
    }
}

TEST(ResultRecords, MalformedRecordsFailWithTheReadersErrors)
{
    struct Malformed {
        const char* text;
        std::function<void(const RecursiveAttribute&)> read;
        // Held by reference because type_info cannot be copied; the object that typeid refers to
        // lives until the program ends.
        const std::type_info& error;
    };
    // A missing child gives std::out_of_range, and a child of the wrong kind gives std::bad_cast.
    // So list[i64[1]] lacks its counter map and fails the first way, while a time stamp sent as
    // i32[1] has the wrong width and fails the second way.
    const Malformed cases[] = {
        {"i64[1]", [](const RecursiveAttribute& t) { Read<Frame::Result>(t); }, typeid(std::bad_cast)},
        {"list[i64[1]]", [](const RecursiveAttribute& t) { Read<Frame::Result>(t); }, typeid(std::out_of_range)},
        {"list[i32[1], list[i32[], i64[]]]", [](const RecursiveAttribute& t) { Read<Frame::Result>(t); },
         typeid(std::bad_cast)},
        {"list[i64[1], list[i32[100], i32[5]]]", [](const RecursiveAttribute& t) { Read<Stream::StreamResult>(t); },
         typeid(std::bad_cast)},
        {"list[i64[1], list[i32[100]]]", [](const RecursiveAttribute& t) { Read<Trigger::Result>(t); },
         typeid(std::out_of_range)},
        {"list[i64[1], list[]]", [](const RecursiveAttribute& t) { Read<Port::History>(t); },
         typeid(std::out_of_range)},
        {"list[i64[1], list[i64[2]], list[]]", [](const RecursiveAttribute& t) { Read<Port::History>(t); },
         typeid(std::bad_cast)},
        {"list[list[i32[], i64[]]]", [](const RecursiveAttribute& t) { Read<Port::Snapshot>(t); },
         typeid(std::out_of_range)},
        // A short tracker history fails on its missing tail even though element 1 is no list.
        {"list[i64[1], i64[2], list[], list[]]",
         [](const RecursiveAttribute& t) { Read<Latency::Tracker::ResultHistory>(t); }, typeid(std::out_of_range)},
        {"list[i64[1], list[list[i64[1], i32[2]]]]",
         [](const RecursiveAttribute& t) { Read<Capture::CaptureResult>(t); }, typeid(std::bad_cast)},
    };
    for (const Malformed& row : cases) {
        SCOPED_TRACE(row.text);
        try {
            row.read(TreeFromText(row.text));
            ADD_FAILURE() << "malformed record accepted";
        } catch (const std::exception& error) {
            // typeid on the reference gives the type actually thrown, so the match is exact: a
            // class derived from the expected one would fail.
            EXPECT_EQ(typeid(error), row.error) << error.what();
        }
    }
}

TEST(ResultRecords, TrackerResultWithoutBucketsStillCarriesItsCounters)
{
    Latency::Tracker::Result result;
    // The bucket list is present but empty. Id 290 is IntervalDuration with the value 5, while its
    // neighbour 250 has 0, so a lookup that was off by one would show.
    Unpack(TreeFromText("list[i64[1], list[i32[250, 290], i64[0, 5]], i64[]]"), result);
    EXPECT_TRUE(result.buckets.empty());
    ASSERT_NE(result.counters.find(Latency::Tracker::CounterId::IntervalDuration), nullptr);
    EXPECT_EQ(*result.counters.find(Latency::Tracker::CounterId::IntervalDuration), 5);
}

TEST(StreamRuntimeStatus, NewRecordReadsNotActiveWithoutError)
{
    // No reply has been read, so the values checked here come from construction alone.
    const Stream::RuntimeStatusResult status;
    // The status 1 is the same value that setActive(false) writes, and 0 in both error entries
    // stands for no error.
    const std::map<Stream::RuntimeStatusId, int> expected = {
        {Stream::RuntimeStatusId::TransmitStatus, 1},
        {Stream::RuntimeStatusId::TransmitErrorStatus, 0},
        {Stream::RuntimeStatusId::TransmitErrorSource, 0},
    };
    EXPECT_EQ(status.status, expected);
    // A new record already has a positive time stamp; the test does not fix its exact value.
    EXPECT_GT(status.refreshTimestamp, 0);
}

TEST(StreamRuntimeStatus, SettersWriteTheServersValues)
{
    Stream::RuntimeStatusResult status;
    status.setActive(true);
    EXPECT_EQ(status.status.at(Stream::RuntimeStatusId::TransmitStatus), 2);
    status.setActive(false);
    EXPECT_EQ(status.status.at(Stream::RuntimeStatusId::TransmitStatus), 1);

    // With the default entries gone, the setters have to insert their keys and not just change
    // existing ones.
    status.status.clear();
    status.setActive(true);
    // One call writes two entries, the error status as 1 and the error source as 2.
    status.setError(Stream::TransmitErrorStatus::OutOfResources, Stream::TransmitErrorSource::SchedulingConflict);
    const std::map<Stream::RuntimeStatusId, int> expected = {
        {Stream::RuntimeStatusId::TransmitStatus, 2},
        {Stream::RuntimeStatusId::TransmitErrorStatus, 1},
        {Stream::RuntimeStatusId::TransmitErrorSource, 2},
    };
    EXPECT_EQ(status.status, expected);
}

TEST(StreamRuntimeStatus, ReplyEntriesMergeOverTheDefaultsAndUnknownKeysStay)
{
    Stream::RuntimeStatusResult status;
    // Key 1 goes from its default of 1 to 2, and key 7 is added with 99. The two error entries are
    // not in the reply and keep their 0.
    Unpack(TreeFromText("list[i64[42], list[i32[1, 7], i32[2, 99]]]"), status);
    EXPECT_EQ(status.refreshTimestamp, 42);
    // The order of the entries here has no effect, since std::map sorts by key; the packed text
    // shows the two error keys as 100 and 101, after 7.
    const std::map<Stream::RuntimeStatusId, int> expected = {
        {Stream::RuntimeStatusId::TransmitStatus, 2},
        {Stream::RuntimeStatusId(7), 99},
        {Stream::RuntimeStatusId::TransmitErrorStatus, 0},
        {Stream::RuntimeStatusId::TransmitErrorSource, 0},
    };
    EXPECT_EQ(status.status, expected);

    // Packed, the map travels in key order.
    EXPECT_EQ(TreeText(Pack(status)), "list[i64[42], list[i32[1, 7, 100, 101], i32[2, 99, 0, 0]]]");
}

} // namespace
