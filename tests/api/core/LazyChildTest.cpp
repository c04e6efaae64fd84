#include "api/core/LazyChild.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TreeTestObject.h"

namespace API::Testing {
namespace {

using ::testing::ElementsAre;

// A child whose Initialize can be made to fail, as it must be before
// MakeChildObject calls it.
class Node : public TreeTestObject {
public:
    Node(const std::string& name, Journal* journal, bool failInitialize) : TreeTestObject(nullptr, name, journal)
    {
        if (failInitialize) {
            onInitialize = [] { throw std::runtime_error("initialise failed"); };
        }
    }
};

class LazyChildTest : public ::testing::Test {
protected:
    // The getter of a parent: every call asks the slot, counting creations.
    Node* Get(bool failInitialize = false)
    {
        return slot->Get([&] {
            ++created;
            return MakeChildObject<Node>("child" + std::to_string(created), &journal, failInitialize);
        });
    }

    Journal journal;
    int created = 0;
    std::optional<LazyChild<Node>> slot{std::in_place};
};

TEST_F(LazyChildTest, TheFirstRequestCreatesTheChildAndLaterOnesReturnIt)
{
    EXPECT_EQ(slot->TryGet(), nullptr);
    Node* first = Get();
    EXPECT_EQ(Get(), first);
    EXPECT_EQ(slot->TryGet(), first);
    EXPECT_EQ(created, 1);
    EXPECT_THAT(journal, ElementsAre("initialize child1"));
}

TEST_F(LazyChildTest, AFailedCreationLeavesTheSlotEmptyAndTheNextRequestStartsAgain)
{
    struct Row {
        const char* name;
        std::function<Node*()> failingRequest;
        std::vector<std::string> journal;
    };
    const Row rows[] = {
        // A server request before the child exists fails: nothing was built.
        {"factory throws",
         [this] {
             return slot->Get([&]() -> ChildObject<Node> {
                 ++created;
                 throw std::runtime_error("create refused");
             });
         },
         {}},
        // The built child is released (finalised and deleted) by its handle.
        {"Initialize throws", [this] { return Get(true); }, {"initialize child1", "finalize child1", "delete child1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        slot.emplace(); // drops the previous row's child
        journal.clear();
        created = 0;

        EXPECT_THROW(row.failingRequest(), std::runtime_error);
        EXPECT_EQ(slot->TryGet(), nullptr);
        EXPECT_EQ(journal, row.journal);

        Node* child = Get();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(created, 2);
        EXPECT_EQ(slot->TryGet(), child);
    }
}

TEST_F(LazyChildTest, DroppingTheSlotFinalisesAndDeletesItsChildOnce)
{
    Get();
    journal.clear();
    slot.reset();
    EXPECT_THAT(journal, ElementsAre("finalize child1", "delete child1"));
}

} // namespace
} // namespace API::Testing
