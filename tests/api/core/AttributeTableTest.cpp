/*
 * Checks how an attribute table turns typed getters into text, how a derived class's table builds
 * on its base's, and how a condition on an entry decides whether an object shows it. The node
 * classes here return a function-local static table from DescriptionAttributes.
 * GetAttributeGetters pairs that table with one object and gives callable getters by name, while
 * DescriptionOf runs the plain-text printer over the same object. Most expectations compare whole
 * texts, so they fix order and indentation as well as values.
 */
#include "api/core/AttributeTable.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/core/Capabilities.h"
#include "api/core/DescriptionPrinter.h"
#include "api/core/PrivateExceptions.h"
#include "DescribedNode.h"

namespace API::Testing {
namespace {

using ::testing::ElementsAre;

// A class with typed getters of every kind an attribute may return.
class ValueGetters : public MetaData {
public:
    ValueGetters() : MetaData(nullptr, "values") {}
    int Int() const { return -7; }
    // Above the largest signed 32-bit number, 2147483647, so a conversion through int would show
    // up as a different text.
    unsigned int Unsigned() const { return 4000000000u; }
    long long Long() const { return -9000000000LL; }
    bool True() const { return true; }
    bool False() const { return false; }
    // Has more digits than a stream prints by default. Six significant digits turn 1234567.891
    // into 1.23457e+06, the text expected below.
    double Precise() const { return 1234567.891; }
    double Tenth() const { return 0.1; }
    const std::string& Text() const { return fText; }
    CapabilityValue::Type Enumeration() const { return CapabilityValue::Type::INTEGER; }
    // Elements are joined with ", ", and the last one is empty, so the expected text "a, b c, "
    // ends with a separator.
    std::vector<std::string> List() const { return {"a", "b c", ""}; }
    std::vector<std::string> NoList() const { return {}; }
    // Not const: it counts its readers, as a getter that caches a server's answer changes state.
    int Counted() { return ++fReads; }

    const AttributeTable& DescriptionAttributes() const override
    {
        // Built on the first call and then shared by every ValueGetters, so an entry must read
        // from the object it is given and cannot hold an object's value. Entries may be member
        // function pointers, const or not, or callables that take the object.
        static const AttributeTable table = MetaData::DescriptionAttributes().With<ValueGetters>({
            {"int", &ValueGetters::Int},
            {"unsigned", &ValueGetters::Unsigned},
            {"long long", &ValueGetters::Long},
            {"true", &ValueGetters::True},
            {"false", &ValueGetters::False},
            {"precise", &ValueGetters::Precise},
            {"tenth", &ValueGetters::Tenth},
            {"text", &ValueGetters::Text},
            {"enumeration", &ValueGetters::Enumeration},
            {"list", &ValueGetters::List},
            {"empty list", &ValueGetters::NoList},
            {"callable", [](const ValueGetters&) { return 2.5; }},
            {"not const", &ValueGetters::Counted},
        });
        return table;
    }

private:
    std::string fText = "some text";
    int fReads = 0;
};

// Takes a const reference, so a temporary node can be described within one expression; it lives
// until the text has been returned.
std::string DescriptionOf(const MetaData& node)
{
    std::ostringstream text;
    MetaDataPlainTextPrinter(&node, 0).print(text);
    return text.str();
}

TEST(AttributeTableTest, AttributeValuesReadAsTheirStreamText)
{
    ValueGetters node;
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"int", "-7"},
        {"unsigned", "4000000000"},
        {"long long", "-9000000000"},
        {"true", "1"},
        {"false", "0"},
        {"precise", "1.23457e+06"},
        {"tenth", "0.1"},
        {"text", "some text"},
        {"enumeration", "Integer"},
        {"list", "a, b c, "},
        {"empty list", ""},
        {"callable", "2.5"},
        {"not const", "1"},
    };
    const MetaData::AttributeGetters getters = node.GetAttributeGetters();
    // Catches a table entry that has no row here; the loop alone would only notice a row without
    // an entry.
    ASSERT_EQ(getters.size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(getters.at(row.name)(), row.text);
    }
    // The loop has already read this attribute once. A second call giving 2 shows that the getter
    // runs on each call, and does not replay a stored text.
    EXPECT_EQ(getters.at("not const")(), "2");
}

TEST(AttributeTableTest, ObjectsOfOneClassShareItsTableAndEachReadsItsOwnValues)
{
    ValueGetters first;
    ValueGetters second;
    // Compares addresses, not contents: both objects must hand out the very same table.
    EXPECT_EQ(&first.DescriptionAttributes(), &second.DescriptionAttributes());
    // This read takes the first object's counter to 1, so its next read gives 2, while the second
    // object's untouched counter gives 1.
    first.GetAttributeGetters().at("not const")();
    EXPECT_EQ(first.GetAttributeGetters().at("not const")(), "2");
    EXPECT_EQ(second.GetAttributeGetters().at("not const")(), "1");
}

TEST(AttributeTableTest, AGetterReachedThroughANodeOfAnotherClassThrowsBadCast)
{
    // The temporary dies at the end of this statement, but the reference stays valid because the
    // table is a static inside DescriptionAttributes.
    const AttributeTable& table = ValueGetters().DescriptionAttributes();
    const DescribedNode other(nullptr, "other", table);
    EXPECT_THROW(other.GetAttributeGetters().at("int")(), std::bad_cast);
    // The printer does not pass the exception on: it writes the message where the value would
    // stand. The text of bad_cast differs between standard libraries, so it is asked for at run
    // time.
    EXPECT_THAT(DescriptionOf(other),
                ::testing::HasSubstr("  int: (Caught exception: " + std::string(std::bad_cast().what()) + ")\n"));
}

// TableBase: "B", "Shared", "a"; TableDerived: "Shared" (its own), "_c", "b".
// Byte-wise order puts upper case before '_' before lower case.
class TableBase : public MetaData {
public:
    explicit TableBase(const char* name = "Base") : MetaData(nullptr, name) {}
    const AttributeTable& DescriptionAttributes() const override
    {
        // Listed as a, Shared, B, yet printed as B, Shared, a: the output follows the names'
        // order, not the order of the list.
        static const AttributeTable table = MetaData::DescriptionAttributes().With<TableBase>({
            {"a", [](const TableBase&) { return "base a"; }},
            {"Shared", [](const TableBase&) { return "from base"; }},
            {"B", [](const TableBase&) { return "base B"; }},
        });
        return table;
    }
};

class TableDerived : public TableBase {
public:
    TableDerived() : TableBase("Derived") {}
    const AttributeTable& DescriptionAttributes() const override
    {
        // The base must be named in this call. An unqualified call would dispatch back to this
        // override and enter the static's initialization again while it is still running.
        static const AttributeTable table = TableBase::DescriptionAttributes().With<TableDerived>({
            {"b", [](const TableDerived&) { return "derived b"; }},
            {"Shared", [](const TableDerived&) { return "from derived"; }},
            {"_c", [](const TableDerived&) { return "derived _c"; }},
        });
        return table;
    }
};

TEST(AttributeTableTest, ADerivedClassAddsToItsBaseAndReplacesEntriesOfTheSameName)
{
    EXPECT_EQ(DescriptionOf(TableDerived()),
              "Derived: {\n"
              "  B: base B\n"
              "  Shared: from derived\n"
              "  _c: derived _c\n"
              "  a: base a\n"
              "  b: derived b\n"
              "}\n");
    // Building the derived table leaves the base's as it was.
    EXPECT_EQ(DescriptionOf(TableBase()),
              "Base: {\n"
              "  B: base B\n"
              "  Shared: from base\n"
              "  a: base a\n"
              "}\n");
}

TEST(AttributeTableTest, ANameListedTwiceInOneTableKeepsTheLastEntry)
{
    // Starting from Empty leaves x as the only attribute. The table is declared before the node
    // that uses it and so outlives it.
    const AttributeTable table = AttributeTable::Empty().With<DescribedNode>({
        {"x", [](const DescribedNode&) { return 1; }},
        {"x", [](const DescribedNode&) { return 2; }},
    });
    const DescribedNode node(nullptr, "node", table);
    EXPECT_EQ(DescriptionOf(node), "node: {\n  x: 2\n}\n");
}

// Whether an object has an attribute may depend on its state; the table says so
// per entry, and the object itself still stores nothing.
class ConditionalLink : public MetaData {
public:
    ConditionalLink() : MetaData(nullptr, "Link") {}
    bool up = false;
    bool failCondition = false;
    // Serves as the condition of "Speed" only. "Down since" tests the up field directly, so
    // failCondition does not affect it.
    bool IsUp() const
    {
        if (failCondition) {
            throw PrivateExceptions::CounterUnavailable("ConditionalLink.State");
        }
        return up;
    }
    const AttributeTable& DescriptionAttributes() const override
    {
        // The optional third element is the condition, given as a member function or a callable.
        // An entry without one, such as "Name", is present in every state.
        static const AttributeTable table = MetaData::DescriptionAttributes().With<ConditionalLink>({
            {"Name", [](const ConditionalLink&) { return "eth0"; }},
            {"Speed", [](const ConditionalLink&) { return "10G"; }, &ConditionalLink::IsUp},
            {"Down since", [](const ConditionalLink&) { return 42; },
             [](const ConditionalLink& link) { return !link.up; }},
        });
        return table;
    }
};

TEST(AttributeTableTest, AConditionalAttributeIsThereOnlyWhileItsConditionHolds)
{
    ConditionalLink link;
    EXPECT_EQ(DescriptionOf(link), "Link: {\n  Down since: 42\n  Name: eth0\n}\n");
    // The map of getters obeys the conditions too: an attribute whose condition is false has no
    // key at all.
    EXPECT_THAT(link.GetAttributeGetters(), ElementsAre(::testing::Key("Down since"), ::testing::Key("Name")));

    // Changing the field is enough to swap the two conditional attributes. The conditions are
    // evaluated anew for each description, although the table itself is built once.
    link.up = true;
    EXPECT_EQ(DescriptionOf(link), "Link: {\n  Name: eth0\n  Speed: 10G\n}\n");
    EXPECT_THAT(link.GetAttributeGetters(), ElementsAre(::testing::Key("Name"), ::testing::Key("Speed")));
}

TEST(AttributeTableTest, AConditionThatFailsShowsItsFailureInPlace)
{
    ConditionalLink link;
    link.failCondition = true;
    // A condition that throws does not hide its entry. With up false, "Speed" would normally be
    // missing; here it appears with "(unavailable)" as its value, and the other attributes print
    // as usual.
    EXPECT_EQ(DescriptionOf(link), "Link: {\n  Down since: 42\n  Name: eth0\n  Speed: (unavailable)\n}\n");
}

} // namespace
} // namespace API::Testing
