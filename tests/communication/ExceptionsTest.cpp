/*
 * Checks the listed exception classes: the chain of type names each carries, its what() and
 * message, catching through a base, and the trip through the wire form. The list macro is expanded
 * here with a test macro, which yields each class together with its parent. That check alone would
 * accept whatever tree the list describes, so fixed counts and a handwritten set of chains pin it
 * from outside. Names and message are data held by the object, and they must survive copying into
 * a plain RPC::Exception.
 */
#include "communication/Exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::Communication {
namespace {

using Names = std::vector<std::string>;

// Gives the name chain of a default-built E. The test is an if constexpr, so E() is not even
// instantiated for the root, whose empty result makes a direct child's expected chain just its own
// name.
template <typename E>
Names NamesOf()
{
    if constexpr (std::is_same_v<E, Exception>) {
        return {}; // the root names nothing and is never built on its own
    } else {
        return E().getTypeNames();
    }
}

// One class of the list reduced to plain text, so that a single loop can check classes that are
// all different types.
struct TreeEntry {
    std::string name;
    std::string parent;
    Names names;
    Names parentNames;
    std::string what;
    std::string message;
};

std::vector<TreeEntry> WholeTree()
{
    std::vector<TreeEntry> entries;
// Name is used both as a type and, through #Name, as text, so the expected name cannot drift from
// the class it belongs to. Form is unused but must be accepted, as the list passes three
// arguments. The what() pointer is copied into a std::string before the temporary exception is
// destroyed at the end of the statement.
#define KORBALUX_TEST_ENTRY(Name, Parent, Form) \
    entries.push_back({#Name, #Parent, NamesOf<Name>(), NamesOf<Parent>(), Name().what(), Name().getMessage()});
    KORBALUX_COMMUNICATION_EXCEPTIONS(KORBALUX_TEST_ENTRY)
#undef KORBALUX_TEST_ENTRY
    return entries;
}

TEST(CommunicationExceptionsTest, EveryClassListsItsParentsNamesThenItsOwn)
{
    const std::vector<TreeEntry> tree = WholeTree();
    std::set<std::string> classNames;
    std::set<std::string> listedNames;
    std::size_t configErrorChildren = 0;
    for (const TreeEntry& entry : tree) {
        SCOPED_TRACE(entry.name);
        // Checking one step per class covers whole paths, since every parent in the list is
        // checked the same way. For example, ConfigError's {"DomainError", "ConfigError"} plus the
        // own name gives the three names of BadIPAddress.
        Names expected = entry.parentNames;
        expected.push_back(entry.name);
        EXPECT_EQ(entry.names, expected);
        EXPECT_EQ(entry.what, entry.name);
        EXPECT_EQ(entry.message, "");
        classNames.insert(entry.name);
        listedNames.insert(entry.names.begin(), entry.names.end());
        configErrorChildren += entry.parent == "ConfigError" ? 1 : 0;
    }
    // Adding or removing a class in the list means changing this count, and the next one too if
    // its parent is ConfigError. That second count takes direct children only: BadIPv4Address,
    // below BadIPAddress, is not among the 34.
    EXPECT_EQ(classNames.size(), 52u);
    EXPECT_EQ(configErrorChildren, 34u);
    // Only class names ever appear, and never the root's.
    EXPECT_EQ(listedNames, classNames);
}

TEST(CommunicationExceptionsTest, DefaultConstructedClassesListTheirNamesMostGeneralFirst)
{
    struct Row {
        const char* name;
        Names names;
    };
    const std::vector<Row> rows = {
        {"TechnicalError", NamesOf<TechnicalError>()},
        {"ConfigError", NamesOf<ConfigError>()},
        {"BadIPv4Address", NamesOf<BadIPv4Address>()},
        {"BadIPv6Address", NamesOf<BadIPv6Address>()},
        {"ConfigAttemptedDuringRun", NamesOf<ConfigAttemptedDuringRun>()},
        {"PPPoEDiscoveryTimeout", NamesOf<PPPoEDiscoveryTimeout>()},
        {"TCPConnectionTimout", NamesOf<TCPConnectionTimout>()},
        {"TCPConnectionResetByPeer", NamesOf<TCPConnectionResetByPeer>()},
        {"PortNumberAlreadyUsed", NamesOf<PortNumberAlreadyUsed>()},
        {"UnsupportedRxCounter", NamesOf<UnsupportedRxCounter>()},
    };
    const std::vector<Names> expected = {
        {"TechnicalError"},
        {"DomainError", "ConfigError"},
        {"DomainError", "ConfigError", "BadIPAddress", "BadIPv4Address"},
        {"DomainError", "ConfigError", "BadIPAddress", "BadIPv6Address"},
        {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"},
        {"DomainError", "InitializationError", "PPPoEDiscoveryTimeout"},
        {"DomainError", "InitializationError", "TCPConnectionTimout"},
        {"DomainError", "TCPConnectionResetByPeer"},
        {"DomainError", "ConfigError", "PortNumberAlreadyUsed"},
        {"DomainError", "ConfigError", "UnsupportedRxCounter"},
    };
    // Rows and expected chains are matched by position, so both lists must keep the same order;
    // this check keeps the index below within both.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].names, expected[i]);
    }
}

TEST(CommunicationExceptionsTest, HandlersOfEveryBaseCatchADerivedError)
{
    try {
        // BadIPv4Address is two levels below ConfigError, so this also covers an indirect base.
        // Catching by reference keeps the object whole, and what() still names the class that was
        // thrown.
        throw BadIPv4Address();
    } catch (const ConfigError& e) {
        EXPECT_STREQ(e.what(), "BadIPv4Address");
    }
    try {
        throw ConfigAttemptedDuringRun();
    } catch (const RPC::Exception& e) {
        EXPECT_STREQ(e.what(), "ConfigAttemptedDuringRun");
    }
    try {
        throw TechnicalError();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TechnicalError");
    }
}

TEST(CommunicationExceptionsTest, ValueCarryingErrorsWriteTheValueAsTheirMessage)
{
    struct Row {
        const char* name;
        // Held by value as the base, so the derived part is sliced off on purpose of the row's
        // type; message and names must therefore live in the base to pass the checks below.
        RPC::Exception error;
        std::string message;
        Names names;
    };
    const Names invalid = {"DomainError", "ConfigError", "InvalidConfig"};
    const Names unsupported = {"DomainError", "ConfigError", "UnsupportedConfig"};
    // The rows cover int, long long and character array arguments. The smallest long long has no
    // positive counterpart, so code that negated it before writing the digits would overflow.
    const std::vector<Row> rows = {
        {"int zero", InvalidConfig(0), "0", invalid},
        {"negative long long", InvalidConfig(-5LL), "-5", invalid},
        {"smallest long long", InvalidConfig(LLONG_MIN), "-9223372036854775808", invalid},
        {"large int has no digit grouping", InvalidConfig(2147483647), "2147483647", invalid},
        {"character array", UnsupportedConfig("Multiple Frame Field Modifiers"), "Multiple Frame Field Modifiers",
         unsupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.getMessage(), row.message);
        EXPECT_EQ(row.error.getTypeNames(), row.names);
    }
}

TEST(CommunicationExceptionsTest, CopiesAndTheWireFormKeepMessageAndNames)
{
    const InvalidConfig original(-5LL);
    const InvalidConfig copy = original;
    EXPECT_EQ(copy.getMessage(), "-5");
    EXPECT_STREQ(copy.what(), "InvalidConfig");

    // The rebuilt object is a plain RPC::Exception, as the derived class does not come back from
    // the wire. Its what() still gives "InvalidConfig", the last and most specific name in the
    // chain.
    const RPC::Exception rebuilt = RPC::Extract<RPC::Exception>(RPC::Pack(original));
    EXPECT_EQ(rebuilt.getTypeNames(), original.getTypeNames());
    EXPECT_EQ(rebuilt.getMessage(), "-5");
    EXPECT_STREQ(rebuilt.what(), "InvalidConfig");
}

} // namespace
} // namespace Korbalux::Communication
