/*
 * Checks capabilities and their values: which getter answers for which kind of value, the texts
 * they describe themselves with, and how long they live. Each Capability is built from a wire
 * record, copies what it needs and owns a CapabilityValue as its child. A TreeTestObject named
 * port serves as the parent throughout. Outcome turns a getter's result or its TechnicalError into
 * one string, so that a table row can state either.
 */
#include "api/core/Capabilities.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "TreeTestObject.h"

namespace API {
namespace {

namespace Wire = Korbalux::Communication;
using Testing::TreeTestObject;

// What every getter of a value gives: its result as text, or the error message.
template <typename Get>
std::string Outcome(Get get)
{
    // Only TechnicalError becomes text. Any other exception escapes and fails the test, so a
    // getter that refuses with the wrong type is noticed.
    try {
        std::ostringstream text;
        text << get();
        return text.str();
    } catch (const TechnicalError& error) {
        return std::string("TechnicalError: ") + error.what();
    }
}

TEST(CapabilityValueTest, EachKindOfValueAnswersItsOwnGettersAndRefusesTheOthers)
{
    // Declared before the rows, so the parent outlives the values registered under it.
    TreeTestObject port(nullptr, "port");
    const auto notBoolean = "TechnicalError: BadCastException: Capability value is not a boolean!";
    const auto notInteger = "TechnicalError: BadCastException: Capability value is representable as an integer!";
    const auto notString = "TechnicalError: BadCastException: Capability value is not a string!";
    struct Row {
        const char* name;
        ChildObject<CapabilityValue> value;
        const char* type;
        std::string boolean, integer, text;
    };
    // A boolean also answers the integer getter, as 1 or 0, but an integer does not answer the
    // boolean getter. The text is wrapped in std::string because a bare literal is a pointer, and
    // its built-in conversion to bool ranks above the one to std::string.
    const Row rows[] = {
        {"true", MakeChildObject<CapabilityValue>(&port, true), "Boolean", "1", "1", notString},
        {"false", MakeChildObject<CapabilityValue>(&port, false), "Boolean", "0", "0", notString},
        {"integer", MakeChildObject<CapabilityValue>(&port, -5LL), "Integer", notBoolean, "-5", notString},
        {"text", MakeChildObject<CapabilityValue>(&port, std::string("eth")), "String", notBoolean, notInteger, "eth"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CapabilityValue& value = *row.value.Get();
        // Streams the enumeration itself, so this compares the type's name and not its number.
        EXPECT_EQ(Outcome([&] { return value.TypeGet(); }), row.type);
        EXPECT_EQ(Outcome([&] { return value.BooleanGet(); }), row.boolean);
        EXPECT_EQ(Outcome([&] { return value.IntegerGet(); }), row.integer);
        EXPECT_EQ(Outcome([&] { return value.StringGet(); }), row.text);
    }
}

TEST(CapabilityValueTest, TypeNamesComeFromOneTableWithAFallbackForStrayNumbers)
{
    // The last row casts 7, which matches none of the three named types, and expects the number
    // inside the text instead of an exception.
    const struct {
        CapabilityValue::Type type;
        const char* text;
    } rows[] = {
        {CapabilityValue::Type::BOOLEAN, "Boolean"},
        {CapabilityValue::Type::INTEGER, "Integer"},
        {CapabilityValue::Type::STRING, "String"},
        {static_cast<CapabilityValue::Type>(7), "Unknown capability value type 7"},
    };
    for (const auto& row : rows) {
        std::ostringstream text;
        text << row.type;
        EXPECT_EQ(text.str(), row.text);
    }
}

TEST(CapabilityTest, DescribesItselfAndItsValue)
{
    TreeTestObject port(nullptr, "port");
    Wire::Capability<bool> record(Wire::CapabilityType::VlanStacking, false, "2.1.0");
    // The constructor is given no description, so it is set here to make the expected text
    // independent of the record's own default.
    record.description = "Stacked VLANs";
    const ChildObject<Capability> capability = MakeChildObject<Capability>(&port, record);

    // The capability's attributes come first, sorted by name, and its value follows as a nested
    // block. The description words false as "no", whereas the value's boolean getter streams as 0.
    EXPECT_EQ(capability.Get()->DescriptionGet(),
              "Capability: {\n"
              "  Description: Stacked VLANs\n"
              "  Name: Vlan.Stacking\n"
              "  Version Added: 2.1.0\n"
              "  Capability.Value: {\n"
              "    Type: Boolean\n"
              "    Value: no\n"
              "  }\n"
              "}\n");
}

TEST(CapabilityTest, ValueTextsFollowTheValueKind)
{
    TreeTestObject port(nullptr, "port");
    const struct {
        const char* name;
        ChildObject<Capability> capability;
        // Holds two lines of the nested block. The four spaces after the line break are the
        // indentation of the second one, since the test below supplies only that of the first.
        std::string value;
    } rows[] = {
        {"true", MakeChildObject<Capability>(&port, Wire::Capability<bool>(Wire::CapabilityType::IPv4, true, "1")),
         "Type: Boolean\n    Value: yes"},
        {"negative",
         MakeChildObject<Capability>(&port, Wire::Capability<long long>(Wire::CapabilityType::TxLatency, -5, "1")),
         "Type: Integer\n    Value: -5"},
        {"empty text",
         MakeChildObject<Capability>(&port, Wire::Capability<std::string>(Wire::CapabilityType::IPv6, "", "1")),
         "Type: String\n    Value: (empty)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = row.capability.Get()->DescriptionGet();
        // Searches for the whole nested block, braces included, so a further attribute or a
        // changed order fails too. The full description is printed on failure.
        EXPECT_NE(text.find("  Capability.Value: {\n    " + row.value + "\n  }\n"), std::string::npos) << text;
    }
}

// The port's capability list is re-read and replaced while scripts still hold
// the capabilities made from the old one.
TEST(CapabilityTest, KeepsItsOwnCopyOfTheRecord)
{
    TreeTestObject port(nullptr, "port");
    std::vector<Wire::Capability<std::string>> list{
        Wire::Capability<std::string>(Wire::CapabilityType::PacketDump, "pcap", "2.5.0")};
    const ChildObject<Capability> capability = MakeChildObject<Capability>(&port, list.front());
    // Read from the record before it is changed, because the test relies on whatever description
    // the record came with.
    const std::string description = list.front().description;

    // Overwriting comes before clearing for a reason: a capability that kept a reference to the
    // record would show "changed" here, even if the freed memory still held its old contents.
    list.front().description = "changed";
    list.front().versionAdded = "9.9.9";
    list.front().value = "changed";
    list.clear();
    list.shrink_to_fit();

    EXPECT_EQ(capability.Get()->NameGet(), "PacketDump");
    EXPECT_EQ(capability.Get()->CapabilityDescriptionGet(), description);
    EXPECT_EQ(capability.Get()->VersionAddedGet(), "2.5.0");
    // The value lives in a child object of its own, so its copy has to be checked separately from
    // the capability's fields.
    EXPECT_EQ(capability.Get()->ValueGet()->StringGet(), "pcap");
}

TEST(CapabilityTest, AnUnknownTypeNumberIsNamedUnknown)
{
    TreeTestObject port(nullptr, "port");
    // The cast gives a number without a name of its own. Creation must still succeed, and only the
    // name falls back.
    const ChildObject<Capability> capability =
        MakeChildObject<Capability>(&port, Wire::Capability<bool>(static_cast<Wire::CapabilityType>(9999), true, "1"));
    EXPECT_EQ(capability.Get()->NameGet(), "UNKNOWN");
}

TEST(CapabilityTest, DroppingTheCapabilityDestroysItsValueFirstAndNullsBothHandles)
{
    TreeTestObject port(nullptr, "port");
    ChildObject<Capability> capability =
        MakeChildObject<Capability>(&port, Wire::Capability<long long>(Wire::CapabilityType::TcpRestart, 3, "1"));
    // Proxies watch an object without keeping it alive, so they can tell afterwards whether it has
    // been destroyed.
    const proxy::Proxy<Capability> toCapability(capability.Get());
    const proxy::Proxy<CapabilityValue> toValue(capability.Get()->ValueGet());
    EXPECT_EQ(toValue.Get()->ParentGet(), capability.Get());

    // The handle was the only owner. Assigning an empty one destroys the capability, and its value
    // goes with it.
    capability = ChildObject<Capability>();

    EXPECT_TRUE(toCapability.IsNull());
    EXPECT_TRUE(toValue.IsNull());
    // The destroyed capability must also have left its parent's list, or the port would keep a
    // dangling child.
    EXPECT_TRUE(port.GetMetaDataChildren().empty());
}

} // namespace
} // namespace API
