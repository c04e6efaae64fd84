/*
 * Checks that RegexHelper compiles a POSIX pattern on construction, throwing if that fails, and
 * then returns either the matched texts or a plain yes or no.
 */
#include "common/RegexHelper.h"

#include <regex.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

constexpr int kExtendedIgnoreCase = REG_EXTENDED | REG_ICASE;

TEST(RegexHelperTest, ReturnsTheWholeMatchThenEachGroup)
{
    const RegexHelper expression("^([0-9]+)(ns|s)$", kExtendedIgnoreCase);
    EXPECT_EQ(expression.getMatches("15ns", 16), (Strings{"15ns", "15", "ns"}));
    EXPECT_EQ(expression.getMatches("15NS", 16), (Strings{"15NS", "15", "NS"}));
    EXPECT_EQ(expression.getMatches("x", 16), Strings{});
    // The limit counts the whole match too, so 2 leaves room for just the first group and 0 for
    // nothing.
    EXPECT_EQ(expression.getMatches("15ns", 2), (Strings{"15ns", "15"}));
    EXPECT_EQ(expression.getMatches("15ns", 0), Strings{});
}

TEST(RegexHelperTest, StopsAtTheFirstGroupThatTookNoPart)
{
    const RegexHelper expression("^(a)?(b)$", kExtendedIgnoreCase);
    EXPECT_EQ(expression.getMatches("ab", 16), (Strings{"ab", "a", "b"}));
    // The second group did match "b", but the unused first group ends the list before it, so later
    // groups are lost along with it.
    EXPECT_EQ(expression.getMatches("b", 16), Strings{"b"});
}

TEST(RegexHelperTest, MatchesFollowThePatternsAnchors)
{
    const RegexHelper anchored("^[0-9]+$", kExtendedIgnoreCase);
    const RegexHelper free("[0-9]+", kExtendedIgnoreCase);
    EXPECT_TRUE(anchored.matches("123"));
    EXPECT_FALSE(anchored.matches("a123"));
    EXPECT_TRUE(free.matches("a123"));
    EXPECT_FALSE(free.matches("abc"));
}

TEST(RegexHelperTest, APatternThatDoesNotCompileIsRefused)
{
    try {
        RegexHelper expression("([0-9]", kExtendedIgnoreCase);
        ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to compile the regular expression.");
    }
}

} // namespace
