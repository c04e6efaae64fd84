/*
 * Exercises the tree that MetaData nodes form: construction with a parent lists the node there,
 * and destruction takes it out again. The tests then disturb this life cycle with RegisterChild
 * and UnregisterChild, and by destroying parents before their children. The child's parent pointer
 * and its place in the parent's list are separate facts and may disagree, as a detached child
 * still names its parent. Local parents are declared before their children, so that leaving the
 * scope destroys the children first. The last test searches such a tree by type.
 */
#include "api/core/MetaData.h"

#include <cstddef>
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
    // Kept on the heap so that the middle child can die while its neighbours on both sides live
    // on.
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
    // The text is too long for the usual in-place buffer of a string, so it lies on the heap, and
    // a node that merely pointed at it would read freed memory after the reset.
    auto name = std::make_unique<std::string>("built at run time, longer than a short string");
    const MetaData node(nullptr, *name);
    // Built from a separate temporary with equal text, which is gone at the end of this statement.
    const MetaData twin(nullptr, std::string("built at run time, longer than a short string"));
    name.reset();
    EXPECT_EQ(node.GetMetaDataName(), "built at run time, longer than a short string");
    EXPECT_EQ(twin.GetMetaDataName(), node.GetMetaDataName());
}

// The constructor has already listed the child, so the explicit call is a duplicate. The refusal
// must leave the list as it was, with one entry.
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
    // Unlisting a child that is no longer listed does nothing: it neither throws nor takes out a
    // neighbour.
    parent.UnregisterChild(detached.get());
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, &last));
    EXPECT_EQ(detached->GetMetaDataParent(), &parent);

    // The child still knows its parent at this point, yet its destructor must not disturb a list
    // it has already left.
    detached.reset();
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&first, &last));
}

// Children leave in any order, as a capture's frames do; the list keeps the
// order of those left, also across the points where it closes its holes.
TEST(MetaDataTest, ChildrenLeavingInAnyOrderKeepTheOthersInOrder)
{
    struct Pattern {
        const char* name;
        // Indices of the children in the order they are destroyed. Each index must occur once, or
        // the list would not be empty at the end.
        std::vector<std::size_t> leaving;
    };
    constexpr std::size_t kChildren = 64;
    std::vector<std::size_t> firstToLast;
    std::vector<std::size_t> lastToFirst;
    std::vector<std::size_t> everyOtherThenRest;
    for (std::size_t n = 0; n < kChildren; ++n) {
        firstToLast.push_back(n);
        lastToFirst.push_back(kChildren - 1 - n);
        // Gives the even indices, then the odd ones. With 64 children, n = 0 to 31 yields 0, 2,
        // ... 62; from n = 32 the remainder starts again at 0 and 1 is added, which yields 1, 3,
        // ... 63. This covers each index once only while kChildren is even.
        everyOtherThenRest.push_back((2 * n) % kChildren + (2 * n >= kChildren ? 1 : 0));
    }
    for (const Pattern& pattern : {Pattern{"first to last", firstToLast}, Pattern{"last to first", lastToFirst},
                                   Pattern{"every other, then the rest", everyOtherThenRest}}) {
        SCOPED_TRACE(pattern.name);
        MetaData parent(nullptr, "parent");
        std::vector<std::unique_ptr<MetaData>> children;
        for (std::size_t n = 0; n < kChildren; ++n) {
            children.push_back(std::make_unique<MetaData>(&parent, "child"));
        }
        // Marks the children already destroyed, so that the expected list can be built from the
        // survivors in index order, which is also their registration order.
        std::vector<bool> gone(kChildren, false);
        for (std::size_t step = 0; step < pattern.leaving.size(); ++step) {
            const std::size_t leaving = pattern.leaving[step];
            children[leaving].reset();
            gone[leaving] = true;
            // Read now and then: the reader closes the holes too.
            if (step % 5 == 0) {
                std::vector<MetaData*> expected;
                for (std::size_t n = 0; n < kChildren; ++n) {
                    if (!gone[n]) {
                        expected.push_back(children[n].get());
                    }
                }
                // Reads happen at steps 0, 5, ... 60, so five removals pile up between two of
                // them. The count in the message is step + 1 because the child of this step has
                // already left.
                ASSERT_EQ(parent.GetMetaDataChildren(), expected) << "after " << step + 1 << " left";
            }
        }
        EXPECT_TRUE(parent.GetMetaDataChildren().empty());
    }
}

// Listing again appends and does not restore the old place: first, second, third becomes second,
// third, first. The closing throw shows that the child counts as listed once more.
TEST(MetaDataTest, AnUnlistedChildIsListedAgainLast)
{
    MetaData parent(nullptr, "parent");
    MetaData first(&parent, "first");
    MetaData second(&parent, "second");
    MetaData third(&parent, "third");
    parent.UnregisterChild(&first);
    parent.RegisterChild(&first);
    EXPECT_THAT(parent.GetMetaDataChildren(), ElementsAre(&second, &third, &first));
    EXPECT_THROW(parent.RegisterChild(&first), std::runtime_error);
}

// The refusal depends on the child being listed anywhere, not on its being in this parent's list;
// other has no children at all when it refuses.
TEST(MetaDataTest, ANodeListedByOneParentCannotBeListedByAnother)
{
    MetaData parent(nullptr, "parent");
    MetaData other(nullptr, "other");
    MetaData child(&parent, "child");
    EXPECT_THROW(other.RegisterChild(&child), std::runtime_error);
    EXPECT_TRUE(other.GetMetaDataChildren().empty());
}

// A detached child that outlives its parent must not reach back into it.
TEST(MetaDataTest, ADetachedChildMayOutliveItsParent)
{
    auto parent = std::make_unique<MetaData>(nullptr, "parent");
    auto child = std::make_unique<MetaData>(parent.get(), "child");
    parent->UnregisterChild(child.get());
    parent.reset();
    child.reset();
}

// A child kept alive past its parent (a second owner) must not reach back into
// the freed parent when it dies.
TEST(MetaDataTest, ChildrenOfADestroyedNodeBecomeRoots)
{
    auto parent = std::make_unique<MetaData>(nullptr, "parent");
    auto child = std::make_unique<MetaData>(parent.get(), "child");

    parent.reset();

    // Unlike a detached child, this one was still listed when the parent died, and its parent
    // pointer is cleared.
    EXPECT_EQ(child->GetMetaDataParent(), nullptr);
    child.reset();
}

// Node kinds for the search: a plain node and a "result" kind.
struct Result : MetaData {
    // Adds no data; its type alone sets it apart from a plain node in the search.
    Result(MetaData* parent, const std::string& name) : MetaData(parent, name) {}
};

// Under root lie c, s and d; c holds r, which holds r2, and d holds e, which holds t. A match ends
// the descent on its branch, so r hides r2, while the plain nodes c, d and e are searched through.
// The starting node is not itself a candidate: r yields r2, and r2 yields nothing.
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
