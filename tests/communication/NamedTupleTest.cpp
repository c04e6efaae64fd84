/*
 * Builds a NamedTuple over three tags and checks that get with a tag reads and writes the matching
 * slot of the underlying std::tuple.
 */
#include "common/NamedTuple.h"

#include <gtest/gtest.h>

#include <string>

namespace Korbalux::Communication {
namespace {

struct RxBytes {
    using type = long long;
};
// Has the same value type as RxBytes, so only the tag can tell the two elements apart.
struct TxBytes {
    using type = long long;
};
struct Label {
    using type = std::string;
};

TEST(NamedTupleTest, EachTagReachesItsOwnElementInTagOrder)
{
    NamedTuple<RxBytes, TxBytes, Label> counters(10, 20, "eth0");
    EXPECT_EQ(counters.get<RxBytes>(), 10);
    EXPECT_EQ(counters.get<TxBytes>(), 20);
    EXPECT_EQ(counters.get<Label>(), "eth0");

    counters.get<TxBytes>() = 25;
    EXPECT_EQ(std::get<1>(counters.asTuple()), 25);
    EXPECT_EQ(std::get<0>(counters.asTuple()), 10);
}

} // namespace
} // namespace Korbalux::Communication
