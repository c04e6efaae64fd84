#include "sim/ObjectTable.h"

#include <gtest/gtest.h>

#include <optional>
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

    objects.releaseOwnedBy(1);

    EXPECT_EQ(destroyed, (std::vector<RemoteId>{child, portId}));
    EXPECT_NE(objects.find<Node>(othersOwn), nullptr);
    EXPECT_EQ(objects.size(), 1u);
}

} // namespace
} // namespace sim
