/*
 * Checks how tuples, pairs, records, vectors and maps become RecursiveAttribute trees and come
 * back, with each tree written as text such as list[i64[5], i32[42]]. One table drives both
 * directions: TreeText renders what Pack made, and TreeFromText builds the tree that Unpack reads.
 * The later tests hand the readers trees that do not fit and pin two things, which exception
 * leaves and what the destination holds afterwards. The second differs by type: a tuple keeps the
 * members read before the failure, while a pair or a map keeps its old value.
 */
#include "rpc/CompositePacking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "communication/Exceptions.h"
#include "communication/RangedValue.h"
#include "rpc/TreeFromText.h"
#include "rpc/TreeText.h"

namespace Korbalux::RPC {
namespace {

using Communication::FastMap;
using Communication::NamedTuple;
using Communication::RangedValue;
using Communication::StaticMap;
using Communication::StaticVector;
using Testing::TreeFromText;
using Testing::TreeText;

// The numbers are what travels: a list of ByteCount and PacketCount packs as i32[110, 100], so
// changing a value changes the expected texts.
enum class CounterId : int { PacketCount = 100, ByteCount = 110 };
// The fixed underlying type makes Color(42) a valid value although no enumerator has it; the table
// uses that to show that an unnamed number survives both directions.
enum class Color : int { Red = 0, Green = 1 };

using CounterMap = StaticMap<CounterId, long long, 16>;
using PortNumber = RangedValue<int, 1, 2147483647>;
using DurationNs = RangedValue<long long, 1, 9223372036854775807>;

// A tag for NamedTuple: `type` gives the element's type, so NamedTuple<RxBytes, TxBytes>(10, 20)
// holds two long long values and packs as two i64 children.
struct RxBytes {
    using type = long long;
};
struct TxBytes {
    using type = long long;
};

} // namespace
} // namespace Korbalux::RPC

// A record of the wire contract lives in its own namespace and brings its own
// overloads, as the real records do.
namespace Sample {

struct Record {
    long long id = 0;
    std::string name;
    // EXPECT_EQ in Row compares the value read back with the original and needs this operator, for
    // a vector of records too.
    friend bool operator==(const Record&, const Record&) = default;
};

// The order inside std::tie is the wire order and must match the one in Unpack below. The tuple
// holds references to const members, so packing copies them and leaves the record as it was.
Korbalux::RPC::RecursiveAttribute Pack(const Record& r) { return Korbalux::RPC::Pack(std::tie(r.id, r.name)); }
void Unpack(const Korbalux::RPC::RecursiveAttribute& in, Record& r)
{
    // The tuple is a temporary, but its elements refer to the members of `r`, so what is read
    // lands in the record itself.
    Korbalux::RPC::UnpackStruct(in, std::tie(r.id, r.name));
}

// Only read, never packed, hence no Pack overload; it is the target for lists that are one child
// short or one child too long.
struct FourCounters {
    long long a = 0, b = 0, c = 0, d = 0;
};
void Unpack(const Korbalux::RPC::RecursiveAttribute& in, FourCounters& r)
{
    Korbalux::RPC::UnpackStruct(in, std::tie(r.a, r.b, r.c, r.d));
}

} // namespace Sample

namespace Korbalux::RPC {
namespace {

// Hides the value's type behind two functions, so that rows of unrelated types fit into one vector
// and one loop can check them all.
struct WireRow {
    std::string name;
    std::string text;
    std::function<RecursiveAttribute()> pack;
    std::function<void(const RecursiveAttribute&)> expectReadsBack;
};

// Builds both functions from one value. T must be copyable, default-constructible and comparable
// with ==, and its Pack and Unpack overloads must be found from here, for Sample::Record through
// its own namespace.
template <typename T>
WireRow Row(std::string name, T value, std::string text)
{
    return {std::move(name), std::move(text), [value] { return Pack(value); },
            [value](const RecursiveAttribute& tree) {
                // The target starts empty because the vector reader appends: leftover elements
                // would make the comparison fail.
                T back{};
                Unpack(tree, back);
                EXPECT_EQ(back, value);
            }};
}

// Fills the map in the order of the list, which is also the order in which it packs. CounterMap
// has room for 16 entries.
CounterMap Counters(std::initializer_list<std::pair<CounterId, long long>> entries)
{
    CounterMap map;
    for (const auto& [id, value] : entries) {
        map[id] = value;
    }
    return map;
}

// Made from an integer, so it packs as i64[5]; a RemoteId made from a string packs as a str node
// instead.
const RemoteId kPort(5LL);

TEST(CompositePackingTest, WireFormsRunBothWays)
{
    // ByteCount (110) goes in before PacketCount (100), so the expected i32[110, 100] tells
    // insertion order from an order sorted by key.
    FastMap<CounterId, long long> fast;
    fast[CounterId::ByteCount] = 5;
    fast[CounterId::PacketCount] = 9;
    StaticVector<long long, 4> buckets;
    buckets.push_back(3);
    buckets.push_back(4);

    // The texts follow a few shapes. A tuple, pair or record gives each member its own child,
    // while a vector of scalars, enumerators or ids is a single node, as in i64[5, 6]. A map is a
    // list of two children, all keys and then all values: {64: 10, 1518: 3} becomes list[i32[64,
    // 1518], i64[10, 3]]. An empty map still has both children, and their node kinds still follow
    // the key and value types.
    const std::vector<WireRow> rows = {
        Row("empty tuple", std::tuple<>(), "list[]"),
        Row("per-object command with scalars",
            std::tuple<RemoteId, int, bool, long long, std::string>(kPort, -3, true, -7, "eth0"),
            R"(list[i64[5], i32[-3], i32[1], i64[-7], str["eth0"]])"),
        Row("int64_t and long long both travel as INT64", std::tuple<std::int64_t, long long>(1, 2),
            "list[i64[1], i64[2]]"),
        Row("int64_t keys, values and lists",
            std::tuple<std::map<std::int64_t, std::string>, std::vector<std::int64_t>,
                       FastMap<CounterId, std::int64_t>>({{-2, "x"}}, {3}, {}),
            R"(list[list[i64[-2], str["x"]], i64[3], list[i32[], i64[]]])"),
        Row("string id", std::tuple<RemoteId>(RemoteId(std::string("port-1"))), R"(list[str["port-1"]])"),
        Row("empty id list is an INT32 node, not a LIST", std::tuple<std::vector<RemoteId>>(), "list[i32[]]"),
        Row("id list is one node", std::tuple<std::vector<RemoteId>>({RemoteId(5LL), RemoteId(6LL)}),
            "list[i64[5, 6]]"),
        Row("enumeration outside its enumerators", std::tuple<RemoteId, Color>(kPort, Color(42)),
            "list[i64[5], i32[42]]"),
        Row("enumeration list is one INT32 node", std::vector<CounterId>{CounterId::ByteCount, CounterId::PacketCount},
            "i32[110, 100]"),
        Row("pair", std::pair<long long, long long>(-1, 9), "list[i64[-1], i64[9]]"),
        Row("map of int to int64", std::map<int, long long>{{64, 10}, {1518, 3}}, "list[i32[64, 1518], i64[10, 3]]"),
        Row("map of int64 to string", std::map<long long, std::string>{{1, "lease"}}, R"(list[i64[1], str["lease"]])"),
        Row("map of id to lists of strings",
            std::map<RemoteId, std::vector<std::string>>{{RemoteId(7LL), {"alice", "bob"}}},
            R"(list[i64[7], list[str["alice", "bob"]]])"),
        Row("empty map", std::map<std::string, long long>(), "list[str[], i64[]]"),
        Row("counter map keeps insertion order", Counters({{CounterId::ByteCount, 5}, {CounterId::PacketCount, 9}}),
            "list[i32[110, 100], i64[5, 9]]"),
        Row("growable counter map", fast, "list[i32[110, 100], i64[5, 9]]"),
        Row("fixed-capacity vector", buckets, "i64[3, 4]"),
        Row("vector of records", std::vector<Sample::Record>{{1, "a"}, {2, "b"}},
            R"(list[list[i64[1], str["a"]], list[i64[2], str["b"]]])"),
        Row("empty vector of records", std::vector<Sample::Record>(), "list[]"),
        Row("vector of lists of strings", std::vector<std::vector<std::string>>{{"a"}, {}}, R"(list[str["a"], str[]])"),
        Row("history of counter maps", std::vector<CounterMap>{Counters({{CounterId::PacketCount, 1}}), Counters({})},
            "list[list[i32[100], i64[1]], list[i32[], i64[]]]"),
        Row("ranged port number at the top of its range",
            std::tuple<RemoteId, PortNumber>(kPort, PortNumber(2147483647)), "list[i64[5], i32[2147483647]]"),
        Row("ranged duration", std::tuple<RemoteId, DurationNs>(kPort, DurationNs(1)), "list[i64[5], i64[1]]"),
        Row("named tuple", NamedTuple<RxBytes, TxBytes>(10, 20), "list[i64[10], i64[20]]"),
    };

    for (const WireRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(row.pack()), row.text);
        // Reads from the written text and not from the tree just packed, so a mistake made alike
        // in Pack and Unpack cannot cancel itself out.
        row.expectReadsBack(TreeFromText(row.text));
    }
}

TEST(CompositePackingTest, PackingARecordThroughReferencesLeavesItsMembersIntact)
{
    // A tuple of references must be copied from, never moved from.
    Sample::Record record{3, "uplink"};
    // std::move turns the tuple into an rvalue, but its elements are still lvalue references to
    // the record; a packer that moved every element of an rvalue tuple would empty `record.name`.
    std::tuple<long long&, std::string&> members = std::tie(record.id, record.name);
    EXPECT_EQ(TreeText(Pack(std::move(members))), R"(list[i64[3], str["uplink"]])");
    EXPECT_EQ(record.name, "uplink");
}

TEST(CompositePackingTest, ReadersRefuseAnEmptyHandleAndANodeOfAnotherKind)
{
    // Each reader makes a fresh target on every call, so the empty handle and the wrong node kind
    // are tried independently of each other.
    const std::vector<std::pair<std::string, std::function<void(const RecursiveAttribute&)>>> readers = {
        {"tuple",
         [](const RecursiveAttribute& in) {
             std::tuple<int> v;
             Unpack(in, v);
         }},
        {"pair",
         [](const RecursiveAttribute& in) {
             std::pair<int, int> v;
             Unpack(in, v);
         }},
        {"record",
         [](const RecursiveAttribute& in) {
             Sample::Record v;
             Unpack(in, v);
         }},
        {"vector of records",
         [](const RecursiveAttribute& in) {
             std::vector<Sample::Record> v;
             Unpack(in, v);
         }},
        {"std::map",
         [](const RecursiveAttribute& in) {
             std::map<int, long long> v;
             Unpack(in, v);
         }},
        {"StaticMap",
         [](const RecursiveAttribute& in) {
             CounterMap v;
             Unpack(in, v);
         }},
        {"FastMap",
         [](const RecursiveAttribute& in) {
             FastMap<CounterId, long long> v;
             Unpack(in, v);
         }},
    };
    RecursiveAttribute source = TreeFromText("list[]");
    // The loop reads `source` after this move on purpose: it is the empty handle that every reader
    // must refuse.
    const RecursiveAttribute moved = Pack(std::move(source)); // leaves `source` without a node
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        // A try block instead of EXPECT_THROW, because the text is compared as well. A
        // std::bad_cast is no std::runtime_error, so it would pass this handler and fail the test.
        try {
            read(source);
            ADD_FAILURE() << "an empty handle was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Tried to read from empty RecursiveAttribute.");
        }
        // The handle has a node this time, but an i32 node where each of these types needs a list.
        EXPECT_THROW(read(TreeFromText("i32[1]")), std::bad_cast);
    }
}

TEST(CompositePackingTest, TupleReaderIgnoresExtraChildrenAndStopsAtTheFirstMissingOne)
{
    // The first read replaces all three members and ignores the fourth child, 99. The second list
    // has two children, so 6 and "newer" are stored before the third lookup throws.
    std::tuple<long long, std::string, int> members(0, "old", 0);
    Unpack(TreeFromText(R"(list[i64[5], str["new"], i32[1], i32[99]])"), members);
    EXPECT_EQ(members, std::make_tuple(5LL, std::string("new"), 1));

    // What was read before the missing child keeps its new value.
    EXPECT_THROW(Unpack(TreeFromText(R"(list[i64[6], str["newer"]])"), members), std::out_of_range);
    // The final 1 comes from the first read: the missing child left that member alone.
    EXPECT_EQ(members, std::make_tuple(6LL, std::string("newer"), 1));
}

TEST(CompositePackingTest, RecordOfFourMembersNeedsFourChildren)
{
    Sample::FourCounters counters;
    // Three children fill three members at most, and the lookup of the fourth throws instead of
    // leaving `d` at its default unnoticed.
    EXPECT_THROW(Unpack(TreeFromText("list[i64[1], i64[2], i64[3]]"), counters), std::out_of_range);
    // The same object is read again after the failure. The fifth child is ignored, so `d` ends as
    // 4.
    Unpack(TreeFromText("list[i64[1], i64[2], i64[3], i64[4], i64[5]]"), counters);
    EXPECT_EQ(counters.d, 4);
}

TEST(CompositePackingTest, PairChangesOnlyWhenBothMembersWereRead)
{
    // Unlike a tuple, a pair is all or nothing: the list does hold a first value, 1, yet
    // `range.first` stays 10 because the second is missing.
    std::pair<long long, long long> range(10, 20);
    EXPECT_THROW(Unpack(TreeFromText("list[i64[1]]"), range), std::out_of_range);
    EXPECT_EQ(range, std::make_pair(10LL, 20LL));
}

TEST(CompositePackingTest, VectorReaderAppendsAfterExistingElements)
{
    // A caller that wants the vector replaced has to clear it before reading; here the old record
    // stays in front of the new one.
    std::vector<Sample::Record> records{{1, "kept"}};
    Unpack(TreeFromText(R"(list[list[i64[2], str["new"]]])"), records);
    EXPECT_EQ(records, (std::vector<Sample::Record>{{1, "kept"}, {2, "new"}}));
}

TEST(CompositePackingTest, EveryMapReaderRefusesKeyAndValueListsOfDifferentLengths)
{
    // One key too many, one value too many, and a value with no keys at all.
    const std::vector<std::string> mismatched = {"list[i32[100, 110], i64[5]]", "list[i32[100], i64[5, 7]]",
                                                 "list[i32[], i64[5]]"};
    for (const std::string& text : mismatched) {
        SCOPED_TRACE(text);
        const RecursiveAttribute tree = TreeFromText(text);

        // Each map starts with one entry under ByteCount. The first tree also holds a complete
        // pair, 100 with 5, so a reader that stored pairs before comparing the lengths would leave
        // a second entry behind.
        std::map<CounterId, long long> plain{{CounterId::ByteCount, 1}};
        CounterMap fixed = Counters({{CounterId::ByteCount, 1}});
        FastMap<CounterId, long long> growable;
        growable[CounterId::ByteCount] = 1;

        // The functions capture the maps by reference, so the checks after the loop look at the
        // very objects the failed reads were given.
        const std::vector<std::pair<std::string, std::function<void()>>> readers = {
            {"std::map", [&] { Unpack(tree, plain); }},
            {"StaticMap", [&] { Unpack(tree, fixed); }},
            {"FastMap", [&] { Unpack(tree, growable); }},
        };
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(name);
            try {
                read();
                ADD_FAILURE() << "a key without a value (or a value without a key) was accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), kMapLengthMismatch);
            }
        }
        EXPECT_EQ(plain, (std::map<CounterId, long long>{{CounterId::ByteCount, 1}}));
        EXPECT_EQ(fixed, Counters({{CounterId::ByteCount, 1}}));
        // The size rules out an added entry and the lookup a changed one. The result of find
        // dereferences to the value itself, not to a key and value pair.
        EXPECT_EQ(growable.size(), 1u);
        EXPECT_EQ(*growable.find(CounterId::ByteCount), 1);
    }
}

TEST(CompositePackingTest, RepeatedKeysEndWithTheLastValueInAStdMapButStayAsReceivedInCounterMaps)
{
    const RecursiveAttribute tree = TreeFromText("list[i32[100, 100], i64[5, 7]]");

    // Reading merges into a std::map: ByteCount keeps its 3, and key 100 is set to 5 and then to
    // 7.
    std::map<CounterId, long long> plain{{CounterId::ByteCount, 3}};
    Unpack(tree, plain);
    EXPECT_EQ(plain, (std::map<CounterId, long long>{{CounterId::PacketCount, 7}, {CounterId::ByteCount, 3}}));

    // The StaticMap stores both entries under key 100, so its size is 2, and find returns the
    // first of them, 5. Code that looks up a repeated key therefore gets a different value than
    // from a std::map.
    CounterMap fixed;
    Unpack(tree, fixed);
    EXPECT_EQ(fixed.size(), 2u);
    EXPECT_EQ(*fixed.find(CounterId::PacketCount), 5);
}

TEST(CompositePackingTest, GrowableMapReadersRefuseMoreThanTheEntryLimit)
{
    // Builds a map's two children directly, without text, as the limit may be large. All keys are
    // 100, which is enough because the limit counts received entries, not distinct keys.
    auto listsOf = [](std::size_t count) {
        return RecursiveAttribute(std::vector<RecursiveAttribute>{
            RecursiveAttribute(std::vector<int>(count, 100)), RecursiveAttribute(std::vector<long long>(count, 1))});
    };
    const RecursiveAttribute tooMany = listsOf(kMaxMapEntries + 1);

    std::map<int, long long> plain;
    FastMap<CounterId, long long> growable;
    for (const auto& [name, read] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"std::map", [&] { Unpack(tooMany, plain); }},
             {"FastMap", [&] { Unpack(tooMany, growable); }},
         }) {
        SCOPED_TRACE(name);
        try {
            read();
            ADD_FAILURE() << "a map above the entry limit was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kMapTooManyEntries);
        }
    }
    // The limit is checked before anything is stored, so both maps are still empty.
    EXPECT_TRUE(plain.empty());
    EXPECT_TRUE(growable.empty());

    // Exactly kMaxMapEntries is accepted. The size equals that count although every key is the
    // same, so the FastMap keeps repeated keys too; a std::map would end with one entry.
    Unpack(listsOf(kMaxMapEntries), growable);
    EXPECT_EQ(growable.size(), kMaxMapEntries);
}

TEST(CompositePackingTest, FixedCapacityContainersRefuseLongerListsAndStayUnchanged)
{
    auto ints = [](std::size_t count, int value) { return RecursiveAttribute(std::vector<int>(count, value)); };
    auto int64s = [](std::size_t count) { return RecursiveAttribute(std::vector<long long>(count, 1)); };

    std::tuple<StaticVector<CounterId, 16>, StaticVector<long long, 16>> lists;
    // Sixteen elements fill both vectors to their capacity, the largest count that is accepted.
    Unpack(RecursiveAttribute(std::vector<RecursiveAttribute>{ints(16, 100), int64s(16)}), lists);
    EXPECT_EQ(std::get<0>(lists).size(), 16u);
    try {
        // The refused ids are 110 and the stored ones 100, so the check of element 0 below would
        // reveal a partial overwrite.
        Unpack(RecursiveAttribute(std::vector<RecursiveAttribute>{ints(17, 110), int64s(16)}), lists);
        FAIL() << "17 ids fitted into 16 places";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "StaticVector::assign: given range exceeds capacity.");
    }
    EXPECT_EQ(std::get<0>(lists)[0], CounterId::PacketCount);

    CounterMap map = Counters({{CounterId::ByteCount, 1}});
    // The first tree has 17 keys and 17 values, the second 1 key and 17 values. The second also
    // has unequal lengths, yet std::out_of_range is expected, so running out of capacity is
    // reported before the mismatch, which would be a std::runtime_error.
    for (const auto& tree : {RecursiveAttribute(std::vector<RecursiveAttribute>{ints(17, 100), int64s(17)}),
                             RecursiveAttribute(std::vector<RecursiveAttribute>{ints(1, 100), int64s(17)})}) {
        EXPECT_THROW(Unpack(tree, map), std::out_of_range);
        EXPECT_EQ(map, Counters({{CounterId::ByteCount, 1}}));
    }
}

TEST(CompositePackingTest, RangedValueReadFromAReplyIsChecked)
{
    PortNumber port(80);
    try {
        // The range of PortNumber starts at 1, so 0 is just below it. The exception's message is
        // the refused number as text, and the port keeps its 80.
        Unpack(TreeFromText("i32[0]"), port);
        FAIL() << "port 0 was accepted";
    } catch (const Communication::InvalidConfig& e) {
        EXPECT_EQ(e.getMessage(), "0");
    }
    EXPECT_EQ(port.get(), 80);

    DurationNs duration(5);
    try {
        // The same check for a 64-bit range: -5 is refused with its sign in the message, and the
        // old duration stays.
        Unpack(TreeFromText("i64[-5]"), duration);
        FAIL() << "a negative duration was accepted";
    } catch (const Communication::InvalidConfig& e) {
        EXPECT_EQ(e.getMessage(), "-5");
    }
    EXPECT_EQ(duration.get(), 5);
}

} // namespace
} // namespace Korbalux::RPC
