/*
 * Pins down how an ObjectTable removes objects and what stays true while it does. Tests hang
 * objects under one another with create and createChild, each owned by a connection number, then
 * remove them by id or by owner. A destroy hook notes the id of an object as it goes, and the
 * recorded order is compared with the expected one. Ids are copied before a removal because
 * references to the objects end with it. Tests that need text ids or another hook build their own
 * table beside the fixture's.
 */
#include "sim/ObjectTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/IdAllocator.h"

namespace sim {
namespace {

using Korbalux::RPC::RemoteId;

struct Node : SimObject {
    static constexpr std::string_view kKind = "node";
};
struct Bystander : SimObject {
    static constexpr std::string_view kKind = "bystander";
};

class ObjectTableTest : public ::testing::Test {
protected:
    ObjectTableTest()
    {
        objects.onDestroy<Node>([this](Node& node) {
            // Children go first: none is left when the hook runs.
            EXPECT_TRUE(node.children().empty());
            destroyed.push_back(node.id());
        });
    }

    // Members are built in this order, and objects needs ids to exist already.
    IdAllocator ids;
    ObjectTable objects{ids};
    std::vector<RemoteId> destroyed;
};

TEST_F(ObjectTableTest, DestroyingAnObjectDestroysItsDescendantsDeepestFirstAndRunsTheHookOncePerObject)
{
    Node& grandparent = objects.create<Node>(1);
    Node& parent = objects.createChild<Node>(grandparent, 1);
    const RemoteId parentId = parent.id();
    const RemoteId grandchild = objects.createChild<Node>(parent, 1).id();
    const RemoteId sibling = objects.createChild<Node>(grandparent, 1).id();
    const RemoteId grandparentId = grandparent.id();
    const RemoteId other = objects.create<Node>(1).id();

    // The removal goes through the children in creation order and finishes each one's subtree
    // before the child itself: grandchild, parent, sibling, then grandparent.
    EXPECT_TRUE(objects.destroy(grandparentId));

    EXPECT_EQ(destroyed, (std::vector<RemoteId>{grandchild, parentId, sibling, grandparentId}));
    for (const RemoteId& id : destroyed) {
        EXPECT_EQ(objects.find<SimObject>(id), nullptr);
    }
    EXPECT_NE(objects.find<Node>(other), nullptr);
    EXPECT_FALSE(objects.destroy(grandparentId));
    EXPECT_EQ(destroyed.size(), 4u);
}

TEST_F(ObjectTableTest, ADestroyedChildLeavesItsParentAndTheHookOfAnotherKindStaysQuiet)
{
    Node& parent = objects.create<Node>(1);
    const RemoteId kept = objects.createChild<Bystander>(parent, 1).id();
    const RemoteId gone = objects.createChild<Bystander>(parent, 1).id();

    objects.destroy(gone);

    EXPECT_EQ(parent.children(), std::vector<RemoteId>{kept});
    EXPECT_EQ(objects.get<Bystander>(kept).parent(), parent.id());
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(ObjectTableTest, AConnectionsEndTakesTheChildrenOthersHungOnItsObjects)
{
    Node& port = objects.create<Node>(1);
    // Another connection's object under it: it cannot outlive its parent.
    const RemoteId child = objects.createChild<Node>(port, 2).id();
    const RemoteId portId = port.id();
    const RemoteId othersOwn = objects.create<Node>(2).id();

    // Removes port, owned by 1, and with it the child owned by 2. The separate object of
    // connection 2 has no parent that goes, so it is the one that size() still counts.
    objects.releaseOwnedBy(1);

    EXPECT_EQ(destroyed, (std::vector<RemoteId>{child, portId}));
    EXPECT_NE(objects.find<Node>(othersOwn), nullptr);
    EXPECT_EQ(objects.size(), 1u);
}

TEST_F(ObjectTableTest, ADestroyedIdStaysUnknownWhileObjectsComeAndGoAroundIt)
{
    std::vector<RemoteId> kept;
    const RemoteId gone = objects.create<Node>(1).id();
    objects.destroy(gone);
    // Enough objects to make the table grow several times over.
    for (int i = 0; i < 1000; ++i) {
        const RemoteId id = objects.create<Node>(1).id();
        // Of the 1000 objects, those with i = 0, 3, ..., 999 go again, which is 334, and 666 stay.
        if (i % 3 == 0) {
            objects.destroy(id);
        } else {
            kept.push_back(id);
        }
    }

    EXPECT_EQ(objects.find<SimObject>(gone), nullptr);
    EXPECT_THROW(objects.get<Node>(gone), std::runtime_error);
    for (const RemoteId& id : kept) {
        ASSERT_NE(objects.find<Node>(id), nullptr) << id;
        EXPECT_EQ(objects.get<Node>(id).id(), id);
    }
    EXPECT_EQ(objects.size(), kept.size());
}

TEST_F(ObjectTableTest, AnIdOfAnotherKindOrFormFailsWithTheTextOfAnUnknownId)
{
    IdAllocator textIds({"node"});
    ObjectTable table(textIds);
    const RemoteId text = table.create<Node>(1).id();
    const RemoteId number = table.create<Bystander>(1).id();
    ASSERT_EQ(text, RemoteId(std::string("node-1")));

    // The same digits as a number, a text without the kind, the other kind.
    for (const RemoteId& wrong : {RemoteId(1), RemoteId(std::string("1")), RemoteId(std::string("2")), number}) {
        SCOPED_TRACE(wrong.toString());
        // The text is compared and not just the exception's type: a caller asking with an id of
        // the wrong kind gets the same answer as with one that never existed.
        try {
            table.get<Node>(wrong);
            ADD_FAILURE() << "found";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Remote object not found: " + wrong.toString());
        }
    }
    EXPECT_EQ(table.find<SimObject>(RemoteId()), nullptr);
    EXPECT_EQ(&table.get<Node>(RemoteId(std::string("node-1"))), table.find<SimObject>(text));
}

TEST_F(ObjectTableTest, AConnectionsObjectsGoInIdOrder)
{
    // Text ids order by their bytes: "node-10" before "node-9".
    IdAllocator textIds({"node"});
    ObjectTable table(textIds);
    std::vector<RemoteId> order;
    table.onDestroy<Node>([&](Node& node) { order.push_back(node.id()); });
    std::vector<RemoteId> created;
    for (int i = 0; i < 12; ++i) {
        created.push_back(table.create<Node>(1).id());
    }

    table.releaseOwnedBy(1);

    std::vector<RemoteId> expected = created;
    // The sorted order is node-1, node-10, node-11, node-12, then node-2 up to node-9. Twelve
    // objects are enough for it to differ from creation order, and the last check makes sure the
    // test can tell the two apart.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
    EXPECT_NE(order, created);
}

// The lists of a kind stay true while a removal goes on: a destroy hook that
// reads them (as the families' hooks do, thousands of times in one removal)
// finds every object that has not gone yet, in creation order, its base kind's
// list included, and they stay true once objects are made again.
TEST_F(ObjectTableTest, AKindsListNamesEveryObjectNotGoneYetInCreationOrderWhileARemovalGoesOn)
{
    ObjectTable table(ids);
    std::vector<RemoteId> made;
    // The pointer argument is never read; it only carries the type T, so callers pass a cast null
    // pointer.
    const auto listed = [&table]<typename T>(T*) {
        std::vector<RemoteId> names;
        for (const T* object : table.all<T>()) {
            names.push_back(object->id());
        }
        return names;
    };
    std::vector<RemoteId> gone;
    // Works out the expected list without asking all(): made is in creation order, less what gone
    // holds, filtered by kind, with an empty kind standing for everything. The search in gone has
    // to come first, because object can be null for an id already removed and must not be
    // dereferenced then.
    const auto standing = [&](std::string_view kind) {
        std::vector<RemoteId> names;
        for (const RemoteId& id : made) {
            const SimObject* object = table.find<SimObject>(id);
            if (std::find(gone.begin(), gone.end(), id) == gone.end() && (kind.empty() || object->kind() == kind)) {
                names.push_back(id);
            }
        }
        return names;
    };
    int hooksRun = 0;
    // Hooked on the base type, this runs for both kinds. The id joins gone only after the checks,
    // since the object is still listed while its own hook runs.
    table.onDestroy<SimObject>([&](SimObject& object) {
        // The object going is still there as its hook runs.
        EXPECT_EQ(listed(static_cast<Node*>(nullptr)), standing(Node::kKind));
        EXPECT_EQ(listed(static_cast<Bystander*>(nullptr)), standing(Bystander::kKind));
        EXPECT_EQ(listed(static_cast<SimObject*>(nullptr)), standing(""));
        gone.push_back(object.id());
        ++hooksRun;
    });
    Node& root = table.create<Node>(1);
    made.push_back(root.id());
    // Each round adds a child and a grandchild under root, and a Bystander and a Node of
    // connection 2 that stand alone. That makes 1 + 4 * 2 = 9 objects in root's tree, of which the
    // 4 grandchildren belong to connection 2 yet go with root. The 8 outside it go with their
    // connection, so the hook count rises from 9 to 17.
    for (int i = 0; i < 4; ++i) {
        Node& child = table.createChild<Node>(root, 1);
        made.push_back(child.id());
        made.push_back(table.create<Bystander>(2).id());
        made.push_back(table.createChild<Node>(child, 2).id());
        made.push_back(table.create<Node>(2).id());
    }
    // Listed before the removal, so that the removal keeps the lists.
    EXPECT_EQ(listed(static_cast<SimObject*>(nullptr)), made);

    EXPECT_TRUE(table.destroy(root.id()));
    EXPECT_EQ(hooksRun, 9);
    table.releaseOwnedBy(2);
    EXPECT_EQ(hooksRun, 17);
    EXPECT_TRUE(listed(static_cast<SimObject*>(nullptr)).empty());

    const RemoteId later = table.create<Node>(1).id();
    made.push_back(later);
    EXPECT_EQ(listed(static_cast<Node*>(nullptr)), std::vector<RemoteId>{later});
    EXPECT_TRUE(listed(static_cast<Bystander*>(nullptr)).empty());
}

} // namespace
} // namespace sim
