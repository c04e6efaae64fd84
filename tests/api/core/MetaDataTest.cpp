#include "api/core/MetaData.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace API {
namespace {

using ::testing::ElementsAre;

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

// Names are kept once per text: the node must not depend on the caller's string.
TEST(MetaDataTest, ANodeKeepsItsNameWhenTheTextItWasGivenIsGone)
{
    auto name = std::make_unique<std::string>("built at run time, longer than a short string");
    const MetaData node(nullptr, *name);
    const MetaData twin(nullptr, std::string("built at run time, longer than a short string"));
    name.reset();
    EXPECT_EQ(node.GetMetaDataName(), "built at run time, longer than a short string");
    EXPECT_EQ(twin.GetMetaDataName(), node.GetMetaDataName());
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
