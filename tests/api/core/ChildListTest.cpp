/*
 * Checks the list that creates, initializes, finalises and destroys an object's children. Add
 * builds a child from its arguments and returns a plain pointer, while the list stays the owner;
 * Remove, Clear and the list's destructor all finalise what they drop. The Child type writes its
 * finalize calls to a log shared by the test, which shows both order and number.
 */
#include "api/core/ChildList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace API {
namespace {

// A child that records its life in a shared log and can be told to fail.
struct Child {
    // The two failures differ in what they leave behind: after InConstructor no child exists,
    // after InInitialize a complete one does and has to be finalised.
    enum Failure { None, InConstructor, InInitialize };

    Child(std::vector<std::string>& log, std::string name, Failure failure = None)
        : log(log), name(std::move(name)), failure(failure)
    {
        if (failure == InConstructor) {
            throw std::runtime_error("refused");
        }
    }

    bool Initialize()
    {
        if (failure == InInitialize) {
            throw std::runtime_error("initialize failed");
        }
        return true;
    }
    bool Finalize()
    {
        log.push_back("finalize " + name);
        return true;
    }

    // A reference, so the log must outlive every child that writes to it.
    std::vector<std::string>& log;
    std::string name;
    Failure failure;
};

class ChildListTest : public ::testing::Test {
protected:
    // Declared before the list, hence destroyed after it. Children still in the list at the end of
    // a test are finalised into a log that exists.
    std::vector<std::string> log;
    ChildList<Child> list;
};

TEST_F(ChildListTest, KeepsCreationOrderAndRemovalClosesTheGap)
{
    EXPECT_TRUE(list.Get().empty());
    Child* first = list.Add(log, "first");
    Child* second = list.Add(log, "second");
    Child* third = list.Add(log, "third");
    const std::vector<Child*> before = list.Get();
    EXPECT_EQ(before, (std::vector<Child*>{first, second, third}));

    list.Remove(*second);

    EXPECT_EQ(log, (std::vector<std::string>{"finalize second"}));
    EXPECT_EQ(list.Get(), (std::vector<Child*>{first, third}));
    EXPECT_EQ(before.size(), 3u) << "a vector already handed out is a copy";
}

TEST_F(ChildListTest, RemovingAChildOfAnotherListChangesNeither)
{
    ChildList<Child> other;
    Child* mine = list.Add(log, "mine");
    Child* theirs = other.Add(log, "theirs");

    // A child is looked up by identity, so one the list does not own is ignored: it is neither
    // finalised nor removed from its real owner.
    list.Remove(*theirs);
    other.Remove(*mine);

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.Get(), std::vector<Child*>{mine});
    EXPECT_EQ(other.Get(), std::vector<Child*>{theirs});
}

TEST_F(ChildListTest, ChildrenGoFirstAddedFirst)
{
    {
        // Leaving the block covers the destructor, and Clear below covers the explicit path. Both
        // must drop the first added child first.
        ChildList<Child> scoped;
        scoped.Add(log, "a");
        scoped.Add(log, "b");
        scoped.Add(log, "c");
    }
    list.Add(log, "x");
    list.Add(log, "y");
    list.Clear();

    EXPECT_EQ(log, (std::vector<std::string>{"finalize a", "finalize b", "finalize c", "finalize x", "finalize y"}));
    EXPECT_TRUE(list.Empty());
}

TEST_F(ChildListTest, AFailedCreationLeavesTheListAsItWas)
{
    Child* kept = list.Add(log, "kept");

    EXPECT_THROW(list.Add(log, "refused", Child::InConstructor), std::runtime_error);
    EXPECT_TRUE(log.empty()) << "a child that was never built is not finalised";

    EXPECT_THROW(list.Add(log, "half", Child::InInitialize), std::runtime_error);
    EXPECT_EQ(log, std::vector<std::string>{"finalize half"}) << "a built child is finalised when Initialize fails";

    // Neither failed child may leave an entry behind, not even the one that was built before it
    // failed.
    EXPECT_EQ(list.Get(), std::vector<Child*>{kept});
}

} // namespace
} // namespace API
