/*
 * Runs the same lookup tests over a map with a fixed capacity of 16 and one without, then tests
 * overflow on the fixed one alone. Both expose their keys and values as two parallel lists, where
 * a key's value stands at the same position. Indexing with a missing key adds it with the value
 * zero, whereas find and contains leave the map as it is.
 */
#include "common/FastMap.h"
#include "common/StaticMap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Korbalux::Communication::FastMap;
using Korbalux::Communication::StaticMap;
using Korbalux::Communication::StaticVector;

enum class CounterId : int { PacketCount = 100, ByteCount = 110, Timestamp = 120 };

// Copies the keys into a vector so that both map types compare with the same expected type. keys()
// is called twice, so it must refer to one stored list: iterators from two separate copies would
// not form a range.
template <typename Map>
std::vector<CounterId> KeyOrder(const Map& map)
{
    return {map.keys().begin(), map.keys().end()};
}

// Both map kinds share their lookup rules; only StaticMap has a capacity.
template <typename Map>
class CounterMapTest : public ::testing::Test {
protected:
    using Keys = std::decay_t<decltype(std::declval<Map>().keys())>;
    using Values = std::decay_t<decltype(std::declval<Map>().values())>;
};
using MapTypes = ::testing::Types<StaticMap<CounterId, long long, 16>, FastMap<CounterId, long long>>;
// Each TYPED_TEST below is built and run once per map type, with TypeParam naming the map.
TYPED_TEST_SUITE(CounterMapTest, MapTypes);

TYPED_TEST(CounterMapTest, NewKeysAppendZeroInInsertionOrderAndAreNeverAddedTwice)
{
    TypeParam map;
    EXPECT_TRUE(map.empty());
    // This read already inserts Timestamp, which is why it comes before PacketCount in the
    // expected order although its 7 is assigned last.
    EXPECT_EQ(map[CounterId::Timestamp], 0);
    map[CounterId::PacketCount] = 5;
    map[CounterId::Timestamp] = 7;
    EXPECT_EQ(map[CounterId::PacketCount], 5);

    EXPECT_EQ(KeyOrder(map), (std::vector<CounterId>{CounterId::Timestamp, CounterId::PacketCount}));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.values().size(), 2u);
}

TYPED_TEST(CounterMapTest, FindReportsAbsenceWithoutAddingTheKey)
{
    TypeParam map;
    map[CounterId::ByteCount] = 42;
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(map.find(CounterId::ByteCount), nullptr);
    EXPECT_EQ(*map.find(CounterId::ByteCount), 42);
    EXPECT_EQ(map.find(CounterId::PacketCount), nullptr);
    EXPECT_FALSE(map.contains(CounterId::PacketCount));
    EXPECT_EQ(map.size(), 1u);
}

TYPED_TEST(CounterMapTest, ListsTakenAsReceivedKeepDuplicatesAndTheFirstOneWins)
{
    typename TestFixture::Keys keys;
    keys.push_back(CounterId::PacketCount);
    keys.push_back(CounterId::PacketCount);
    typename TestFixture::Values values;
    values.push_back(5);
    values.push_back(7);

    const TypeParam map(keys, values);
    // Unlike indexing, this constructor does not merge equal keys: both entries count towards the
    // size, and find stops at the 5, so the 7 is shadowed.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.find(CounterId::PacketCount), 5);
}

TYPED_TEST(CounterMapTest, ListsOfDifferentLengthsAreRefused)
{
    typename TestFixture::Keys keys;
    keys.push_back(CounterId::PacketCount);
    keys.push_back(CounterId::ByteCount);
    typename TestFixture::Values values;
    values.push_back(5);

    // A key without a value would otherwise be looked up past the value list.
    EXPECT_THROW(TypeParam(keys, values), std::invalid_argument);
    // The opposite mismatch, one value and no key, is refused as well.
    EXPECT_THROW(TypeParam(typename TestFixture::Keys{}, values), std::invalid_argument);
}

TEST(StaticMapTest, SeventeenthNewIdOverflowsAndLeavesTheMapUnchanged)
{
    StaticMap<int, long long, 16> map;
    for (int id = 0; id < 16; ++id) {
        // The keys run 100, 110 and so on up to 100 + 10 * 15 = 250, which fills all 16 places;
        // the last one holds 15 and is read back at the end.
        map[100 + 10 * id] = id;
    }
    try {
        // Indexing alone inserts, so no assignment is needed to overflow.
        map[999];
        FAIL() << "a 17th id fitted into a map of 16";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "StaticVector Capacity exceeded.");
    }
    // Both lengths are checked because a throw between appending the key and appending the value
    // would leave the two lists out of step.
    EXPECT_EQ(map.size(), 16u);
    EXPECT_EQ(map.values().size(), 16u);
    EXPECT_FALSE(map.contains(999));

    // Ids already present are still found in a full map, without error.
    EXPECT_NO_THROW(map[250]);
    EXPECT_EQ(map[250], 15);
}

} // namespace
