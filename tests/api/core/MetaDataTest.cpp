#include "api/core/MetaData.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/core/Capabilities.h"

namespace API {
namespace {

using ::testing::ElementsAre;

// A tree node with typed getters of every kind an attribute may return.
class Values : public MetaData {
public:
    Values() : MetaData(nullptr, "values") {}
    int Int() const { return -7; }
    unsigned int Unsigned() const { return 4000000000u; }
    long long Long() const { return -9000000000LL; }
    bool True() const { return true; }
    bool False() const { return false; }
    double Precise() const { return 1234567.891; }
    double Tenth() const { return 0.1; }
    const std::string& Text() const { return fText; }
    CapabilityValue::Type Enumeration() const { return CapabilityValue::Type::INTEGER; }
    std::vector<std::string> List() const { return {"a", "b c", ""}; }
    std::vector<std::string> NoList() const { return {}; }

private:
    std::string fText = "some text";
};

TEST(MetaDataTest, AttributeValuesReadAsTheirStreamText)
{
    Values node;
    node.RegisterAttribute("int", &Values::Int);
    node.RegisterAttribute("unsigned", &Values::Unsigned);
    node.RegisterAttribute("long long", &Values::Long);
    node.RegisterAttribute("true", &Values::True);
    node.RegisterAttribute("false", &Values::False);
    node.RegisterAttribute("precise", &Values::Precise);
    node.RegisterAttribute("tenth", &Values::Tenth);
    node.RegisterAttribute("text", &Values::Text);
    node.RegisterAttribute("enumeration", &Values::Enumeration);
    node.RegisterAttribute("list", &Values::List);
    node.RegisterAttribute("empty list", &Values::NoList);
    node.RegisterAttribute("callable", [] { return 2.5; });

    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"int", "-7"},          {"unsigned", "4000000000"}, {"long long", "-9000000000"},
        {"true", "1"},          {"false", "0"},             {"precise", "1.23457e+06"},
        {"tenth", "0.1"},       {"text", "some text"},      {"enumeration", "Integer"},
        {"list", "a, b c, "},   {"empty list", ""},         {"callable", "2.5"},
    };
    const MetaData::AttributeGetters& getters = node.GetAttributeGetters();
    ASSERT_EQ(getters.size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(getters.at(row.name)(), row.text);
    }
}

TEST(MetaDataTest, AMemberGetterOnANodeOfAnotherClassThrowsBadCast)
{
    MetaData node(nullptr, "node");
    node.RegisterAttribute("int", &Values::Int);
    EXPECT_THROW(node.GetAttributeGetters().at("int")(), std::bad_cast);
}

TEST(MetaDataTest, RegisteringAnAttributeAgainReplacesItAndUnregisteringRemovesIt)
{
    MetaData node(nullptr, "node");
    node.RegisterAttribute("x", [] { return 1; });
    node.RegisterAttribute("x", [] { return 2; });
    node.RegisterAttribute("y", [] { return 3; });
    EXPECT_EQ(node.GetAttributeGetters().at("x")(), "2");

    node.UnregisterAttribute("y");
    node.UnregisterAttribute("never registered");
    EXPECT_EQ(node.GetAttributeGetters().size(), 1u);
}

TEST(MetaDataTest, ChildrenAreListedInRegistrationOrderAndLeaveWhenDestroyed)
{
    MetaData parent(nullptr, "parent");
    MetaData first(&parent, "first");
    auto second = std::make_unique<MetaData>(&parent, "second");
    MetaData third(&parent, "third");
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, second.get(), &third));
    EXPECT_EQ(third.GetMetaDataParent(), &parent);

    second.reset();
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, &third));
}

TEST(MetaDataTest, RegisteringAListedChildAgainFails)
{
    MetaData parent(nullptr, "parent");
    MetaData child(&parent, "child");
    try {
        parent.RegisterChild(&child);
        ADD_FAILURE() << "registered twice";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "RegisterChild: object already registered.");
    }
    EXPECT_EQ(parent.GetMetaDataChildren().size(), 1u);
}

TEST(MetaDataTest, ADetachedChildKeepsItsParentAndLeavesTheListAloneWhenDestroyed)
{
    MetaData parent(nullptr, "parent");
    MetaData first(&parent, "first");
    auto detached = std::make_unique<MetaData>(&parent, "detached");
    MetaData last(&parent, "last");

    parent.UnregisterChild(detached.get());
    parent.UnregisterChild(detached.get());
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, &last));
    EXPECT_EQ(detached->GetMetaDataParent(), &parent);

    detached.reset();
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, &last));
}

// A child kept alive past its parent (a second owner) must not reach back into
// the freed parent when it dies.
TEST(MetaDataTest, ChildrenOfADestroyedNodeBecomeRoots)
{
    auto parent = std::make_unique<MetaData>(nullptr, "parent");
    auto child = std::make_unique<MetaData>(parent.get(), "child");

    parent.reset();

    EXPECT_EQ(child->GetMetaDataParent(), nullptr);
    child.reset();
}

// Node kinds for the search: a plain node and a "result" kind.
struct Result : MetaData {
    Result(MetaData* parent, const std::string& name) : MetaData(parent, name) {}
};

TEST(MetaDataTest, GetChildrenByTypeFindsTheTopmostMatchesDepthFirst)
{
    MetaData root(nullptr, "root");
    MetaData c(&root, "c");
    Result r(&c, "r");
    Result r2(&r, "r2");
    Result s(&root, "s");
    MetaData d(&root, "d");
    MetaData e(&d, "e");
    Result t(&e, "t");

    EXPECT_THAT(root.GetChildrenByType<Result>(), ElementsAre(&r, &s, &t));
    EXPECT_THAT(r.GetChildrenByType<Result>(), ElementsAre(&r2));
    EXPECT_TRUE(r2.GetChildrenByType<Result>().empty());
}

} // namespace
} // namespace API
