// The link's past: the widest jitter of a span of moments counts every
// setting in effect at one of them, a change at a moment applying after it.

#include <gtest/gtest.h>

#include <vector>

#include "sim/traffic/LinkHistory.h"

namespace sim::link_history {
namespace {

LinkImpairment Jitter(long long jitterNs) { return {1'000, jitterNs, 0, 0}; }

// Jitter 10 until 100, 50 after it, 20 after 200, 0 after 300.
LinkHistory FourSettings()
{
    LinkHistory links(Jitter(10));
    links.set(100, Jitter(50));
    links.set(200, Jitter(20));
    links.set(300, Jitter(0));
    return links;
}

TEST(LinkHistoryTest, TheWidestJitterOfASpanCountsTheSettingsInEffectWithinIt)
{
    struct Row {
        const char* name;
        long long fromNs;
        long long toNs;
        long long widestNs;
    };
    const Row rows[] = {
        {"before any change", 0, 50, 10},
        {"up to a change's moment, which keeps the setting before", 0, 100, 10},
        {"one moment past a change", 0, 101, 50},
        {"from a change's moment", 100, 100, 10},
        {"within one setting", 150, 190, 50},
        {"across two changes", 150, 250, 50},
        {"after the widest", 201, 400, 20},
        {"after every change", 301, 1'000, 0},
        {"every moment", -1'000, 1'000, 50},
    };
    const LinkHistory links = FourSettings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(links.widestJitterNs(row.fromNs, row.toNs), row.widestNs);
    }
    EXPECT_EQ(links.present(), Jitter(0));
}

TEST(LinkHistoryTest, ChangesAtOneMomentAndChangesToNothingKeepNoSetting)
{
    LinkHistory links(Jitter(10));
    links.set(100, Jitter(10));
    EXPECT_EQ(links.size(), 1u);
    links.set(100, Jitter(70));
    links.set(100, Jitter(30));
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links.widestJitterNs(0, 200), 30);
    links.set(100, Jitter(10));
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(links.widestJitterNs(0, 200), 10);
}

} // namespace
} // namespace sim::link_history
