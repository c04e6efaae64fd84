/*
 * Checks the link between an object and the back reference that is told when the object is
 * destroyed. Either side may die first: a dying object calls OnDestroy on its current reference,
 * and a dying reference removes itself from the object. The tests use an Observer that records the
 * pointers it is given, and they destroy the two sides in different orders to see who is told and
 * how often.
 */
#include "api/core/WithBackReference.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TreeTestObject.h"

namespace API {
namespace {

using ::testing::ElementsAre;
using Testing::TreeTestObject;

// OnDestroy runs while the object is being destroyed, and the link must still be in place at that
// moment. The stored pointers dangle afterwards, so they may be compared but not dereferenced.
class Observer : public WithBackReference::AbstractBackReference {
public:
    void OnDestroy(WithBackReference* object) override
    {
        // Still reachable: only the derived parts are gone.
        EXPECT_TRUE(object->HasBackReference());
        destroyed.push_back(object);
    }
    std::vector<WithBackReference*> destroyed;
};

TEST(WithBackReferenceTest, WithoutAReferenceGettingItFails)
{
    const TreeTestObject object(nullptr, "object");
    EXPECT_FALSE(object.HasBackReference());
    try {
        object.GetAbstractBackReference();
        ADD_FAILURE() << "returned without a back reference";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Proxy Subject is null.");
    }
}

TEST(WithBackReferenceTest, TheReferenceHearsOnceWhenTheObjectIsDestroyed)
{
    Observer observer;
    auto object = std::make_unique<TreeTestObject>(nullptr, "object");
    // Taken before the reset, because the address is needed for the comparison once the object is
    // gone.
    WithBackReference* part = object.get();
    object->SetBackReference(&observer);
    // Setting the same reference again must not lead to a second notification.
    object->SetBackReference(&observer);
    EXPECT_EQ(object->GetAbstractBackReference(), &observer);

    object.reset();

    EXPECT_THAT(observer.destroyed, ElementsAre(part));
}

TEST(WithBackReferenceTest, AClearedOrReplacedReferenceIsNotTold)
{
    Observer first;
    Observer second;
    {
        // The inner scope destroys both objects while the observers are still alive, so their
        // records can be read afterwards.
        TreeTestObject cleared(nullptr, "cleared");
        cleared.SetBackReference(&first);
        cleared.SetBackReference(nullptr);
        EXPECT_FALSE(cleared.HasBackReference());

        TreeTestObject replaced(nullptr, "replaced");
        replaced.SetBackReference(&first);
        replaced.SetBackReference(&second);
    }
    EXPECT_TRUE(first.destroyed.empty());
    EXPECT_EQ(second.destroyed.size(), 1u);
}

TEST(WithBackReferenceTest, AReferenceDestroyedFirstIsForgotten)
{
    TreeTestObject object(nullptr, "object");
    {
        Observer observer;
        // The observer dies at the end of this scope. If the link stayed, the object's own
        // destruction would later call into a dead observer.
        object.SetBackReference(&observer);
    }
    EXPECT_FALSE(object.HasBackReference());
    EXPECT_THROW(object.GetAbstractBackReference(), std::logic_error);
}

// Links are kept beside the objects, by address: a new object where a linked
// one was must not inherit its link.
TEST(WithBackReferenceTest, AnObjectBuiltWhereALinkedOneDiedStartsWithoutAReference)
{
    Observer observer;
    // Placement new into one aligned buffer guarantees that both objects get the same address,
    // which two heap allocations would not. The destructors must then be called by hand.
    alignas(TreeTestObject) unsigned char storage[sizeof(TreeTestObject)];
    auto* first = new (storage) TreeTestObject(nullptr, "first");
    first->SetBackReference(&observer);
    first->~TreeTestObject();

    auto* second = new (storage) TreeTestObject(nullptr, "second");
    EXPECT_FALSE(second->HasBackReference());
    second->~TreeTestObject();
    // Still one entry: the second object's death must not be reported through the first one's
    // link.
    EXPECT_EQ(observer.destroyed.size(), 1u);
}

} // namespace
} // namespace API
