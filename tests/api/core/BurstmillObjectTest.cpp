/*
 * Checks the tree behaviour of API objects: the order and failure of Refresh, parent links, object
 * ids, and the refresh that DescriptionGet makes before it prints. Most tests build a SmallTree,
 * whose objects write each step to one shared journal, and compare that journal with the expected
 * sequence. Hooks set on single objects make a refresh fail, count or change the tree midway.
 */
#include "api/core/BurstmillObject.h"

#include <memory>
#include <string>
#include <typeinfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/core/PublicExceptions.h"
#include "TreeTestObject.h"

namespace API::Testing {
namespace {

using ::testing::ElementsAre;

// root -> a -> a1, root -> b, built through the ordinary creation idiom.
struct SmallTree {
    // Must stay the first member: members are destroyed in reverse order, and the objects under
    // root still write their finalize and delete lines here while they go.
    Journal journal;
    ChildObject<TreeTestObject> root = MakeChildObject<TreeTestObject>(nullptr, "root", &journal);
    // These raw pointers own nothing. Each is valid only while the parent's children list keeps
    // the object.
    TreeTestObject* a = root.Get()->AddChild("a");
    TreeTestObject* a1 = a->AddChild("a1");
    TreeTestObject* b = root.Get()->AddChild("b");

    // Drops the lines written during creation, so each test's journal starts with its own actions.
    SmallTree() { journal.clear(); }
};

TEST(AbstractObjectTest, RefreshVisitsTheObjectThenEachChildSubtreeInOrder)
{
    SmallTree tree;
    tree.root.Get()->Refresh();
    EXPECT_THAT(tree.journal, ElementsAre("refresh root", "refresh a", "refresh a1", "refresh b"));

    tree.journal.clear();
    tree.a1->Refresh();
    EXPECT_THAT(tree.journal, ElementsAre("refresh a1"));
}

TEST(AbstractObjectTest, RefreshStopsAtTheFirstFailureAndPropagatesIt)
{
    SmallTree tree;
    // The journal line is written before the hook runs, so "refresh a1" still appears. The
    // exception then ends the walk before b.
    tree.a1->onRefresh = [] { throw TechnicalError("lost"); };
    EXPECT_THROW(tree.root.Get()->Refresh(), TechnicalError);
    EXPECT_THAT(tree.journal, ElementsAre("refresh root", "refresh a", "refresh a1"));
}

// A refresh may create objects on first use or drop stale ones; the walk must
// neither trip over the changed list nor reach a destroyed sibling.
TEST(AbstractObjectTest, RefreshCopesWithChildrenAddedAndDestroyedOnTheWay)
{
    SmallTree tree;
    TreeTestObject* root = tree.root.Get();
    tree.a->onRefresh = [root] {
        root->AddChild("late");
        // At this point the list is a, b, late, so index 1 is b.
        root->children.erase(root->children.begin() + 1); // b
    };

    root->Refresh();

    EXPECT_THAT(tree.journal,
                ElementsAre("refresh root", "refresh a", "initialize late", "finalize b", "delete b", "refresh a1"));
    tree.journal.clear();
    // Without this, the second walk would add another child and erase index 1 again, which is now
    // the first "late". The new child is refreshed only from this second walk on.
    tree.a->onRefresh = nullptr;
    root->Refresh();
    EXPECT_THAT(tree.journal, ElementsAre("refresh root", "refresh a", "refresh a1", "refresh late"));
}

TEST(AbstractObjectTest, RefreshFailsOnAChildThatIsNoApiObject)
{
    SmallTree tree;
    // Registers itself under a, behind a1. The walk therefore refreshes a1 first, fails on this
    // node and never reaches b.
    MetaData plain(tree.a, "plain");
    EXPECT_THROW(tree.root.Get()->Refresh(), std::bad_cast);
    EXPECT_THAT(tree.journal, ElementsAre("refresh root", "refresh a", "refresh a1"));
}

TEST(AbstractObjectTest, DetachedChildrenAreNotRefreshedButKeepTheirParent)
{
    SmallTree tree;
    // Only takes a out of the list the walk follows. The handle in root's children still owns it,
    // so the pointer stays valid.
    tree.root.Get()->UnregisterChild(tree.a);

    tree.root.Get()->Refresh();

    EXPECT_THAT(tree.journal, ElementsAre("refresh root", "refresh b"));
    EXPECT_EQ(tree.a->ParentGet(), tree.root.Get());
}

TEST(AbstractObjectTest, ParentGetGivesTheTreeParentAndNullForARoot)
{
    SmallTree tree;
    EXPECT_EQ(tree.root.Get()->ParentGet(), nullptr);
    EXPECT_EQ(tree.a1->ParentGet(), tree.a);
    const TreeTestObject* constA1 = tree.a1;
    EXPECT_EQ(constA1->ParentGet(), tree.a);
}

TEST(AbstractObjectTest, ObjectIdsCountUpByOneAcrossDestroyedObjects)
{
    auto first = std::make_unique<TreeTestObject>(nullptr, "first");
    // Ids are compared relative to this one, because objects made by earlier tests have already
    // advanced the count.
    const std::uint64_t start = first->Id();
    first.reset();
    const TreeTestObject second(nullptr, "second");
    const TreeTestObject third(nullptr, "third");
    EXPECT_EQ(second.Id(), start + 1);
    EXPECT_EQ(third.Id(), start + 2);
}

TEST(AbstractObjectTest, DescriptionGetRefreshesTheSubtreeBeforePrinting)
{
    SmallTree tree;
    int refreshes = 0;
    tree.a1->onRefresh = [&refreshes] { ++refreshes; };
    // The getter reads the counter when the text is printed. "Refreshes: 1" can therefore only
    // appear if a1 was refreshed before printing, and the second description must show 2.
    const AttributeTable counted = AttributeTable::Empty().With<TreeTestObject>(
        {{"Refreshes", [&refreshes](const TreeTestObject&) { return refreshes; }}});
    tree.a1->describedBy = &counted;

    const std::string text = tree.a->DescriptionGet();

    EXPECT_EQ(text,
              "a: {\n"
              "  a1: {\n"
              "    Refreshes: 1\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(tree.a->DescriptionGet(DescriptionFormat::PlainText), "a: {\n  a1: {\n    Refreshes: 2\n  }\n}\n");
}

TEST(AbstractObjectTest, DescriptionGetFailsWithTheRefreshError)
{
    SmallTree tree;
    tree.b->onRefresh = [] { throw TechnicalError("lost"); };
    EXPECT_THROW(tree.root.Get()->DescriptionGet(), TechnicalError);
}

} // namespace
} // namespace API::Testing
