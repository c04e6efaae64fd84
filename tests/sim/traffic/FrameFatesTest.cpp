// What a line decided of a followed run's frames is told back by packet,
// whatever order the frames were decided in, and held only until the
// moments they reached the switch are past.

#include <optional>

#include <gtest/gtest.h>

#include "sim/traffic/FrameFates.h"

namespace sim::traffic {
namespace {

const StreamRun* const kRun = reinterpret_cast<const StreamRun*>(0x1000);
const StreamRun* const kOther = reinterpret_cast<const StreamRun*>(0x2000);

TEST(FrameFatesTest, FatesAreToldByPacketWhateverOrderTheyWereDecidedIn)
{
    FrameFates fates;
    EXPECT_TRUE(fates.watch(kRun));
    EXPECT_FALSE(fates.watch(kRun));
    fates.keep(kRun, 5, 100, 150);
    fates.keep(kRun, 3, 101, std::nullopt); // dropped, and behind the first
    fates.keep(kRun, 8, 102, 160);
    fates.keep(kRun, 5, 103, 999);   // the first word holds
    fates.keep(kOther, 5, 100, 170); // not followed
    EXPECT_EQ(fates.fate(kRun, 5), std::optional<std::optional<long long>>(150));
    EXPECT_EQ(fates.fate(kRun, 3), std::optional<std::optional<long long>>(std::optional<long long>()));
    EXPECT_EQ(fates.fate(kRun, 8), std::optional<std::optional<long long>>(160));
    EXPECT_EQ(fates.fate(kRun, 4), std::nullopt);
    EXPECT_EQ(fates.fate(kRun, 9), std::nullopt);
    EXPECT_EQ(fates.fate(kOther, 5), std::nullopt);
}

TEST(FrameFatesTest, WhatReachedTheSwitchByAMomentIsForgottenAndALateFrameIsKeptAgain)
{
    FrameFates fates;
    fates.watch(kRun);
    for (long long packet = 0; packet < 1'000; ++packet) {
        fates.keep(kRun, packet, 10 * packet, 10 * packet + 5);
    }
    fates.forgetThrough(10 * 899);
    EXPECT_EQ(fates.held(), 100u);
    EXPECT_EQ(fates.fate(kRun, 899), std::nullopt);
    EXPECT_EQ(fates.fate(kRun, 900), std::optional<std::optional<long long>>(9'005));
    // A frame held back by the link is decided after those behind it went.
    fates.keep(kRun, 850, 9'100, 9'200);
    EXPECT_EQ(fates.fate(kRun, 850), std::optional<std::optional<long long>>(9'200));
    fates.forgetThrough(20'000);
    EXPECT_EQ(fates.held(), 0u);
    // A run no longer followed keeps nothing more, and goes once forgotten.
    fates.unwatch(kRun);
    fates.keep(kRun, 2'000, 20'010, 20'020);
    EXPECT_EQ(fates.fate(kRun, 2'000), std::nullopt);
}

TEST(FrameFatesTest, ARunFollowedAgainStartsItsWindowAtItsNewPackets)
{
    FrameFates fates;
    fates.watch(kRun);
    fates.keep(kRun, 10, 100, 150);
    fates.unwatch(kRun);
    // Not forgotten: the line was not asked to since.
    EXPECT_TRUE(fates.watch(kRun));
    fates.keep(kRun, 4'000'000'000LL, 200, 250);
    EXPECT_EQ(fates.fate(kRun, 4'000'000'000LL), std::optional<std::optional<long long>>(250));
    EXPECT_EQ(fates.held(), 1u);
}

} // namespace
} // namespace sim::traffic
