// The polling window's adaptation: what it keeps after polls that catch or miss.

#include "rpc/SpinWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace Korbalux::RPC {
namespace {

// Misses until the window is closed; returns how many polls that took.
int CloseWindow(SpinWindow& window)
{
    int misses = 0;
    while (window.current().count() != 0) {
        EXPECT_FALSE(window.poll([] { return false; }));
        ++misses;
    }
    return misses;
}

TEST(SpinWindowTest, PollsThatCatchKeepTheWindowAndMissesCloseIt)
{
    // However often it yields, a window looks until it passes and adapts alike.
    for (const unsigned looksPerYield : {1u, SpinWindow::kSystemCallLooksPerYield}) {
        SCOPED_TRACE("a yield every " + std::to_string(looksPerYield) + " looks");
        SpinWindow window(looksPerYield);
        EXPECT_TRUE(window.poll([] { return true; }));
        EXPECT_EQ(window.current(), SpinWindow::kLongest);

        int looks = 0;
        EXPECT_FALSE(window.poll([&] {
            ++looks;
            return false;
        }));
        EXPECT_GT(looks, 1);
        EXPECT_EQ(window.current(), SpinWindow::kLongest / 2) << "one miss halves the window";
        // Halving from the longest down past the shortest, never for ever.
        EXPECT_GT(CloseWindow(window), 1);
    }
}

// Counts the looks of polls with a closed window up to the next probe.
void PassClosedWaits(SpinWindow& window)
{
    for (unsigned i = 0; i + 1 < SpinWindow::kProbeInterval; ++i) {
        int calls = 0;
        EXPECT_FALSE(window.poll([&] {
            ++calls;
            return false;
        }));
        ASSERT_EQ(calls, 1) << "wait " << i << " polled with a closed window";
    }
}

TEST(SpinWindowTest, AClosedWindowAsksOnceAndProbesNowAndThen)
{
    SpinWindow window;
    CloseWindow(window);
    PassClosedWaits(window);
    // The probe polls: it looks more than once, and its miss keeps the window closed.
    int calls = 0;
    EXPECT_FALSE(window.poll([&] {
        ++calls;
        return false;
    }));
    EXPECT_GT(calls, 1);
    EXPECT_EQ(window.current().count(), 0);

    // A probe that catches opens the window again.
    PassClosedWaits(window);
    EXPECT_TRUE(window.poll([] { return true; }));
    EXPECT_EQ(window.current(), SpinWindow::kLongest);
}

TEST(SpinWindowTest, WhatIsAlreadyThereIsTakenEvenWithTheWindowClosed)
{
    SpinWindow window;
    CloseWindow(window);
    EXPECT_TRUE(window.poll([] { return true; }));
}

} // namespace
} // namespace Korbalux::RPC
