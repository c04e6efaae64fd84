/*
 * Checks how RemoteException turns its parts into text and back. The two-argument constructor
 * splits the remote text into code and info at a tab, while the three-argument one takes the parts
 * as given. Both produce a what() in which the server name comes first and each non-empty part
 * follows after a tab.
 */
#include "api/core/RemoteException.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::string code;
    std::string info;
    std::string message;
};

TEST(RemoteExceptionTest, TextSplitsIntoCodeAndInfoAtTheFirstTabOnly)
{
    // The message is rebuilt from the parts, so a trailing tab is lost: "A\t" becomes "srv\tA".
    const SplitCase cases[] = {
        {"code alone", "ConfigError", "ConfigError", "", "srv\tConfigError"},
        {"code and info", "ConfigError\tbad value", "ConfigError", "bad value", "srv\tConfigError\tbad value"},
        {"second tab stays in the info", "A\tb\tc", "A", "b\tc", "srv\tA\tb\tc"},
        {"leading tab gives an empty code", "\trest", "", "rest", "srv\trest"},
        {"trailing tab gives an empty info", "A\t", "A", "", "srv\tA"},
        {"empty text", "", "", "", "srv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const RemoteException error("srv", row.text);
        EXPECT_EQ(error.GetServer(), "srv");
        EXPECT_EQ(error.GetCode(), row.code);
        EXPECT_EQ(error.GetAdditionalInfo(), row.info);
        EXPECT_STREQ(error.what(), row.message.c_str());
    }
}

TEST(RemoteExceptionTest, ThreePartConstructorKeepsPartsAndJoinsOnlyNonEmptyOnes)
{
    struct Case {
        const char* name;
        std::string server, code, info, message;
    };
    const Case cases[] = {
        {"server only", "S", "", "", "S"},
        {"server and code", "S", "C", "", "S\tC"},
        {"server and info", "S", "", "I", "S\tI"},
        {"all three", "S", "C", "I", "S\tC\tI"},
        {"empty server starts with the tab", "", "C", "", "\tC"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const RemoteException error(row.server, row.code, row.info);
        EXPECT_EQ(error.GetCode(), row.code);
        EXPECT_EQ(error.GetAdditionalInfo(), row.info);
        EXPECT_EQ(RemoteException::CreateExceptionString(row.server, row.code, row.info), row.message);
        EXPECT_STREQ(error.what(), row.message.c_str());
    }
}

TEST(RemoteExceptionTest, CopyOwnsItsOwnText)
{
    std::string what;
    {
        const RemoteException original("srv", "Code\tinfo");
        const RemoteException copy(original);
        what = copy.what();
        // Compares the two addresses, not the characters, so equal text in separate buffers
        // passes.
        EXPECT_NE(copy.what(), original.what());
    }
    EXPECT_EQ(what, "srv\tCode\tinfo");
}

TEST(RemoteExceptionTest, IsCaughtAsRuntimeErrorWithItsOwnText)
{
    // An exception of an unrelated type would leave the test body, which gtest reports as a
    // failure.
    try {
        throw RemoteException("srv", "Code\tinfo");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "srv\tCode\tinfo");
    }
}

} // namespace
