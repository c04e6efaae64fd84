/*
 * Pins the plain-text form of a MetaData tree: a node's name and brace, its attributes, its
 * children one step deeper, then the closing brace. Each test builds a small tree from
 * DescribedNode and MetaData, prints it through Print and compares the whole text, so order and
 * blanks count as well. The later tests cover getters that throw and getters that add or destroy
 * nodes while the tree is being walked.
 */
#include "api/core/DescriptionPrinter.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "communication/Exceptions.h"
#include "rpc/Exception.h"
#include "DescribedNode.h"

namespace API::Testing {
namespace {

// Each level stands for two blanks of indentation, so level 2 puts four before the node's own
// braces.
std::string Print(const MetaData& node, std::uint32_t level = 0)
{
    std::ostringstream text;
    MetaDataPlainTextPrinter(&node, level).print(text);
    return text.str();
}

TEST(DescriptionPrinterTest, ANodeWithoutAttributesOrChildrenIsTwoLines)
{
    const MetaData node(nullptr, "Lonely");
    EXPECT_EQ(Print(node), "Lonely: {\n}\n");
    EXPECT_EQ(Print(node, 2), "    Lonely: {\n    }\n");
}

TEST(DescriptionPrinterTest, AttributesPrintInNameOrderAndChildrenNestTwoBlanksDeeper)
{
    // The rows stand in reverse name order, so output that followed the order of declaration would
    // fail. The empty description must show as (empty) rather than as a bare colon.
    const AttributeTable rootTable = AttributeTable::Empty().With<DescribedNode>({
        {"Version Added", [](const DescribedNode&) { return "2.0"; }},
        {"Name", [](const DescribedNode&) { return "IPv4"; }},
        {"Description", [](const DescribedNode&) { return ""; }},
    });
    // This getter returns a number instead of text, and 3 must come out as its digits.
    const AttributeTable deepTable =
        AttributeTable::Empty().With<DescribedNode>({{"Deep", [](const DescribedNode&) { return 3; }}});
    // The tables above are destroyed after the nodes that point to them, since locals go in
    // reverse order of declaration.
    DescribedNode root(nullptr, "Root", rootTable);
    MetaData first(&root, "First");
    MetaData second(&first, "Second");
    // Third sits three levels below Root, which gives its name six blanks and its attribute eight.
    DescribedNode third(&second, "Third", deepTable);
    MetaData sibling(&root, "Sibling");

    EXPECT_EQ(Print(root),
              "Root: {\n"
              "  Description: (empty)\n"
              "  Name: IPv4\n"
              "  Version Added: 2.0\n"
              "  First: {\n"
              "    Second: {\n"
              "      Third: {\n"
              "        Deep: 3\n"
              "      }\n"
              "    }\n"
              "  }\n"
              "  Sibling: {\n"
              "  }\n"
              "}\n");
}

TEST(DescriptionPrinterTest, FailingAttributesAreShownInPlaceAndDoNotStopThePrinting)
{
    struct Row {
        const char* name;
        std::function<std::string()> getter;
        // What must follow "B: " on the attribute's line.
        std::string text;
    };
    // The wording depends on the kind of exception. API, server and RPC errors become "(Error:
    // ...)" with their composed message, while another standard exception becomes "(Caught
    // exception: ...)" with its what() text. An RPC exception built from a text alone is worded as
    // a technical error.
    const Row rows[] = {
        // Also an API error, but a missing counter is no failure worth a message.
        {"counter", []() -> std::string { throw PrivateExceptions::CounterUnavailable("Rx.Frames"); }, "(unavailable)"},
        {"api error", []() -> std::string { throw ConfigError("bad vlan"); }, "(Error: Config error: bad vlan)"},
        {"private api error", []() -> std::string { throw PrivateExceptions::BadCastException("no"); },
         "(Error: BadCastException: no)"},
        {"server error", []() -> std::string { throw Korbalux::Communication::InvalidConfig(5); },
         "(Error: Invalid config: 5)"},
        {"rpc error", []() -> std::string { throw Korbalux::RPC::UnknownCommand("Port.Foo"); },
         "(Error: UnknownCommand. Info: Port.Foo)"},
        {"rpc error without names", []() -> std::string { throw Korbalux::RPC::Exception("gone"); },
         "(Error: Technical error: gone)"},
        {"other exception", []() -> std::string { throw std::out_of_range("index 4"); }, "(Caught exception: index 4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The failing getter stands between two working ones, so the row checks that A stays, that
        // C still prints and that the line of B is properly ended. The capture by reference holds
        // because row outlives the table and the node.
        const AttributeTable table = AttributeTable::Empty().With<DescribedNode>({
            {"A", [](const DescribedNode&) { return "before"; }},
            {"B", [&row](const DescribedNode&) { return row.getter(); }},
            {"C", [](const DescribedNode&) { return "after"; }},
        });
        DescribedNode node(nullptr, "Node", table);
        MetaData child(&node, "Child");

        EXPECT_EQ(Print(node),
                  "Node: {\n"
                  "  A: before\n"
                  "  B: " +
                      row.text +
                      "\n"
                      "  C: after\n"
                      "  Child: {\n"
                      "  }\n"
                      "}\n");
    }
}

TEST(DescriptionPrinterTest, AnExceptionOfNoStandardKindLeavesThePrinter)
{
    // An int is not derived from std::exception, so the printer has no text to show for it and
    // must let it through.
    const AttributeTable table = AttributeTable::Empty().With<DescribedNode>({
        {"A", [](const DescribedNode&) { return "before"; }},
        {"B", [](const DescribedNode&) -> std::string { throw 42; }},
    });
    DescribedNode node(nullptr, "Node", table);
    std::ostringstream text;
    EXPECT_THROW(MetaDataPlainTextPrinter(&node, 0).print(text), int);
    // What was written before the throw stays in the stream: the line of B stops after its blank,
    // with no line end and no closing brace.
    EXPECT_EQ(text.str(), "Node: {\n  A: before\n  B: ");
}

// Objects created on first use may appear while their parent is printed.
TEST(DescriptionPrinterTest, AChildAddedByAGetterDuringPrintingIsPrintedToo)
{
    // root is declared before created and first, so these children are destroyed while their
    // parent still exists.
    MetaData root(nullptr, "Root");
    std::vector<std::unique_ptr<MetaData>> created;
    const AttributeTable table = AttributeTable::Empty().With<DescribedNode>({
        {"Creates",
         [&root, &created](const DescribedNode&) {
             // The printer is in the middle of root's children when these sixteen join them, so
             // its walk has to cope with a list that grows. They were registered after First and
             // therefore print after it.
             for (int i = 0; i < 16; ++i) {
                 created.push_back(std::make_unique<MetaData>(&root, "Late"));
             }
             return "16";
         }},
    });
    DescribedNode first(&root, "First", table);

    const std::string text = Print(root);

    std::string expected = "Root: {\n  First: {\n    Creates: 16\n  }\n";
    for (int i = 0; i < 16; ++i) {
        expected += "  Late: {\n  }\n";
    }
    EXPECT_EQ(text, expected + "}\n");
}

// A getter may drop a sibling while their parent is printed: the others are
// printed, the one that went is not.
TEST(DescriptionPrinterTest, AChildDroppedByAGetterDuringPrintingIsLeftOut)
{
    MetaData root(nullptr, "Root");
    // Made before the table because the getter captures this pointer. The node is registered with
    // root as it is constructed, which puts it ahead of First for now.
    auto dropped = std::make_unique<MetaData>(&root, "Dropped");
    const AttributeTable table = AttributeTable::Empty().With<DescribedNode>({
        {"Drops",
         [&dropped](const DescribedNode&) {
             // Destroys a sibling that the walk over root's children has yet to reach.
             dropped.reset();
             return "1";
         }},
    });
    // Printed first, so that the child it drops comes after it.
    auto first = std::make_unique<DescribedNode>(&root, "First", table);
    // Children print in the order they were registered. Taking Dropped out and registering it
    // again turns Dropped, First into First, Dropped, and Last then joins behind them. Without
    // these two lines Dropped would be printed before the getter could destroy it.
    root.UnregisterChild(dropped.get());
    root.RegisterChild(dropped.get());
    MetaData last(&root, "Last");

    // Last must still appear, so the gap left by Dropped may not make the walk skip its neighbour.
    EXPECT_EQ(Print(root), "Root: {\n  First: {\n    Drops: 1\n  }\n  Last: {\n  }\n}\n");
}

} // namespace
} // namespace API::Testing
