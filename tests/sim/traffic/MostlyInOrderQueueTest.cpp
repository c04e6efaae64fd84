// A queue taken earliest first hands its items out in order whatever order
// they came in, and its ring wraps and grows at both ends without losing one.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/NearlySorted.h"
#include "sim/traffic/ReusedRing.h"

namespace sim::traffic {
namespace {

std::vector<long long> Drained(MostlyInOrderQueue<long long>& queue)
{
    std::vector<long long> out;
    while (!queue.empty()) {
        out.push_back(queue.pop());
    }
    return out;
}

std::vector<long long> InOrder(std::size_t count)
{
    std::vector<long long> items(count);
    for (std::size_t n = 0; n < count; ++n) {
        items[n] = static_cast<long long>(n / 3); // ties among them
    }
    return items;
}

std::vector<long long> Stirred(std::size_t count)
{
    std::vector<long long> items = InOrder(count);
    std::mt19937 random(7);
    for (std::size_t n = 0; n + 1 < count; n += 2) {
        if (random() % 3 == 0) {
            std::swap(items[n], items[n + 1]);
        }
    }
    return items;
}

std::vector<long long> Reversed(std::size_t count)
{
    std::vector<long long> items = InOrder(count);
    std::reverse(items.begin(), items.end());
    return items;
}

std::vector<long long> Shuffled(std::size_t count)
{
    std::vector<long long> items = InOrder(count);
    std::shuffle(items.begin(), items.end(), std::mt19937(11));
    return items;
}

TEST(MostlyInOrderQueueTest, ItemsComeOutEarliestFirstWhateverOrderTheyCameIn)
{
    using Order = std::vector<long long> (*)(std::size_t);
    for (const Order order : {InOrder, Stirred, Reversed, Shuffled}) {
        for (const std::size_t count : {0u, 1u, 2u, 5u, 1'000u, 10'000u}) {
            const std::vector<long long> items = order(count);
            MostlyInOrderQueue<long long> queue;
            for (const long long item : items) {
                queue.push(item);
            }
            EXPECT_EQ(queue.size(), count);
            std::vector<long long> expected = items;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Drained(queue), expected) << count;
        }
    }
}

TEST(MostlyInOrderQueueTest, PushesBetweenPopsKeepTheOrder)
{
    // As a receive hook uses it: later moments come as earlier ones leave,
    // and one put back with a later moment goes behind those already due.
    MostlyInOrderQueue<long long> queue;
    std::multiset<long long> model;
    std::mt19937 random(3);
    long long now = 0;
    for (int step = 0; step < 20'000; ++step) {
        if (random() % 3 != 0 || model.empty()) {
            const long long item = now + static_cast<long long>(random() % 50);
            queue.push(item);
            model.insert(item);
            now += static_cast<long long>(random() % 3);
        } else {
            ASSERT_EQ(queue.earliest(), *model.begin());
            EXPECT_EQ(queue.pop(), *model.begin());
            model.erase(model.begin());
        }
        ASSERT_EQ(queue.size(), model.size());
    }
}

TEST(ReusedRingTest, SlotsPushedAtBothEndsWrapAroundAndSurviveGrowth)
{
    ReusedRing<int> ring;
    std::deque<int> model;
    // Pops at the front move the head round, so front pushes wrap past the
    // first slot and back pushes past the last, growing at any head.
    for (int n = 0; n < 3'000; ++n) {
        if (n % 5 == 4) {
            ring.popFront();
            model.pop_front();
        } else if (n % 3 == 0) {
            ring.pushFrontSlot() = n;
            model.push_front(n);
        } else {
            ring.pushSlot() = n;
            model.push_back(n);
        }
        ASSERT_EQ(ring.size(), model.size());
        ASSERT_EQ(ring.front(), model.front());
    }
    for (std::size_t index = 0; index < model.size(); ++index) {
        ASSERT_EQ(ring.at(index), model[index]) << index;
    }
}

} // namespace
} // namespace sim::traffic
