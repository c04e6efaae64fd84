/*
 * Checks how a command's C++ type becomes the name sent on the wire, and the two text helpers,
 * Replace and Demangle. Empty structs in nested namespaces serve as commands, since only their
 * path matters. Names are asked for both by a qualified call and through an Identity tag, and the
 * two routes must agree on the text and on the stored string.
 */
#include "rpc/CommandName.h"

#include <gtest/gtest.h>

#include "common/Demangle.h"

namespace Korbalux::Communication {
namespace Port {
struct Destroy {};
struct GetCounters {};
} // namespace Port
namespace HTTP::Client {
// Shares its last name with Port's command, so the two can be told apart only if the area stays in
// the name.
struct Destroy {};
} // namespace HTTP::Client
} // namespace Korbalux::Communication

namespace Korbalux::RPC {
namespace {

namespace C = Korbalux::Communication;

// The way a generic sender asks: unqualified, found through the tag's namespaces.
template <typename Cmd>
std::string nameFoundByLookup()
{
    return GetTypeName(Identity<Cmd>{});
}

// Hands on the reference instead of a copy, so that a test can compare addresses.
template <typename Cmd>
const std::string& nameFoundByLookupKept()
{
    return GetTypeName(Identity<Cmd>{});
}

TEST(CommandNameTest, CommandTypesAreNamedByTheirNestedPath)
{
    struct Row {
        const char* name;
        std::string wire;
        const char* expected;
    };
    // The outer Korbalux::Communication is dropped and the remaining path is joined with dots.
    // Bound wrappers vanish however deeply they nest, while Batch adds a suffix: a Batch of a
    // twice bound GetCounters gives "Port.GetCounters/Batch".
    const Row rows[] = {
        {"area and command", C::GetTypeName<C::Port::Destroy>(), "Port.Destroy"},
        {"nested areas", C::GetTypeName<C::HTTP::Client::Destroy>(), "HTTP.Client.Destroy"},
        {"found by lookup", nameFoundByLookup<C::HTTP::Client::Destroy>(), "HTTP.Client.Destroy"},
        {"bound command", C::GetTypeName<C::Bound<C::Port::GetCounters>>(), "Port.GetCounters"},
        {"twice bound", nameFoundByLookup<C::Bound<C::Bound<C::Port::GetCounters>>>(), "Port.GetCounters"},
        {"batch", nameFoundByLookup<C::Batch<C::Bound<C::Port::GetCounters>>>(), "Port.GetCounters/Batch"},
        {"batch of twice bound", C::GetTypeName<C::Batch<C::Bound<C::Bound<C::Port::GetCounters>>>>(),
         "Port.GetCounters/Batch"},
        {"bootstrap by lookup", nameFoundByLookup<Detail::GetCommands>(), "RPC.Server.GetCommands"},
        {"bootstrap by the generic rule", C::GetTypeName<Detail::GetCommands>(), "RPC.Server.GetCommands"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.wire, row.expected);
    }
}

TEST(CommandNameTest, EachCommandsNameIsComputedOnceAndKept)
{
    // Equal addresses, not just equal text, show that both routes return one stored string.
    EXPECT_EQ(&C::GetTypeName<C::Port::Destroy>(), &nameFoundByLookupKept<C::Port::Destroy>());
    EXPECT_EQ(&C::GetTypeName<C::Batch<C::Bound<C::Port::GetCounters>>>(),
              &C::GetTypeName<C::Batch<C::Bound<C::Port::GetCounters>>>());
    EXPECT_NE(&C::GetTypeName<C::Port::Destroy>(), &C::GetTypeName<C::HTTP::Client::Destroy>());
}

TEST(CommandNameTest, ReplaceSubstitutesEveryOccurrenceOnce)
{
    struct Row {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    // The search resumes behind the inserted text: "aaa" with "a" replaced by "aa" ends at six
    // letters, where rescanning would never finish. Matches do not overlap, so "aaaa" holds "aa"
    // twice and gives "bb". An empty pattern changes nothing.
    const Row rows[] = {
        {"a::b::c", "::", ".", "a.b.c"}, {"aaa", "a", "aa", "aaaaaa"}, {"aaaa", "aa", "b", "bb"},
        {"text", "", "x", "text"},       {"::", "::", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Replace edits its argument in place, so it needs a modifiable copy of the row's text.
        std::string text = row.text;
        Replace(text, row.pattern, row.replacement);
        EXPECT_EQ(text, row.expected);
    }
}

TEST(CommandNameTest, DemangleGivesTheReadableNameOrTheTextItself)
{
    EXPECT_EQ(Demangle(typeid(C::Port::Destroy).name()), "Korbalux::Communication::Port::Destroy");
    // Compares the two functions with each other, because the full spelling of std::vector differs
    // between standard libraries.
    EXPECT_EQ(API::Demangle(typeid(std::vector<int>).name()), Demangle(typeid(std::vector<int>).name()));
    EXPECT_EQ(Demangle("not a mangled name"), "not a mangled name");
    // A null name is accepted and gives an empty string.
    EXPECT_EQ(Demangle(nullptr), "");
}

} // namespace
} // namespace Korbalux::RPC
