/*
 * Checks a vector of fixed capacity at its limits: empty, exactly full and one element too many. A
 * refused push_back or assign must throw and leave the earlier elements as they were.
 */
#include "common/StaticVector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Korbalux::Communication::StaticVector;

std::vector<long long> Contents(const StaticVector<long long, 4>& v) { return {v.begin(), v.end()}; }

TEST(StaticVectorTest, NewVectorIsEmpty)
{
    StaticVector<long long, 4> v;
    EXPECT_EQ(v.size(), 0u);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.begin(), v.end());
    EXPECT_EQ(v.capacity(), 4u);
}

TEST(StaticVectorTest, PushBackBeyondCapacityThrowsAndKeepsContents)
{
    StaticVector<long long, 4> v;
    for (long long i = 1; i <= 4; ++i) {
        v.push_back(i * 10);
    }
    try {
        // Four elements fill the vector, so this fifth push must throw; returning normally would
        // reach FAIL.
        v.push_back(50);
        FAIL() << "a fifth element fitted into a vector of four";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "StaticVector Capacity exceeded.");
    }
    EXPECT_EQ(Contents(v), (std::vector<long long>{10, 20, 30, 40}));
}

TEST(StaticVectorTest, AssignAcceptsUpToCapacityAndRefusesLongerRanges)
{
    StaticVector<long long, 4> v;
    v.push_back(7);

    const std::vector<long long> full{1, 2, 3, 4};
    // Assigning replaces the 7 pushed before; appending would make five elements.
    v.assign(full.begin(), full.end());
    EXPECT_EQ(Contents(v), full);

    const std::vector<long long> tooLong{9, 9, 9, 9, 9};
    try {
        v.assign(tooLong.begin(), tooLong.end());
        FAIL() << "a range of five was assigned to a vector of four";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "StaticVector::assign: given range exceeds capacity.");
    }
    // No 9 may show up here, so the length has to be checked before elements are overwritten.
    EXPECT_EQ(Contents(v), full);
}

TEST(StaticVectorTest, AtRefusesIndicesBeyondTheCount)
{
    StaticVector<long long, 4> v;
    v.push_back(3);
    EXPECT_EQ(v.at(0), 3);
    // Index 1 is within the capacity of 4 but not the size of 1, and the size decides.
    EXPECT_THROW(v.at(1), std::out_of_range);
}

} // namespace
