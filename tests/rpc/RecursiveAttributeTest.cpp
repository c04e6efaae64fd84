/*
 * Exercises the conversion between C++ values and RecursiveAttribute trees. Pack turns a value
 * into a node of one kind, Unpack reads it back into a typed target, and TreeText renders a tree
 * so a whole structure can be compared as one string. The refusal tests tell three failures apart:
 * std::bad_cast for a wrong kind, std::out_of_range for a missing element and std::runtime_error
 * for an empty handle. The later tests cover ownership: handles share one node, which must survive
 * self-assignment, the loss of its parent list and use from several threads.
 */
#include "rpc/RecursiveAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "tests/rpc/TreeText.h"

namespace Korbalux::RPC {
namespace {

using Testing::TreeText;

// Being a std::string, it makes EXPECT_EQ compare the characters of what() and not two pointers.
const std::string kEmptyHandleText = "Tried to read from empty RecursiveAttribute.";

struct PackRow {
    const char* name;
    RecursiveAttribute tree;
    const char* text;
};

// The expected text shows the node's kind and elements; doubles appear as their bit pattern, so
// 1.5 is 0x3ff8000000000000. The "on" row matters because a char pointer converts to bool more
// readily than to std::string. Bytes pack as one string, so an empty byte vector has one element
// while an empty string vector has none.
TEST(RecursiveAttributeTest, PackBuildsOneNodeOfTheMatchingKind)
{
    const std::int64_t int64Value = -9;
    const long longValue = 8;
    // The explicit length keeps the text after the zero byte, where the plain literal constructor
    // would stop.
    const std::string withZero("a\0b", 3);
    const std::vector<RecursiveAttribute> children{Pack(1), Pack(std::string("x"))};
    const PackRow rows[] = {
        {"default tree", RecursiveAttribute(), "i32[]"},
        {"int", Pack(5), "i32[5]"},
        {"true", Pack(true), "i32[1]"},
        {"false", Pack(false), "i32[0]"},
        {"long long", Pack(7LL), "i64[7]"},
        {"long", Pack(longValue), "i64[8]"},
        {"int64_t", Pack(int64Value), "i64[-9]"},
        {"double", Pack(1.5), "f64[0x3ff8000000000000]"},
        {"string with a zero byte", Pack(withZero), "str[\"a\\x00b\"]"},
        {"string literal is text, not a boolean", Pack("on"), "str[\"on\"]"},
        {"empty byte vector is one empty string", Pack(std::vector<unsigned char>{}), "str[\"\"]"},
        {"byte vector", Pack(std::vector<unsigned char>{0, 255, 'A'}), "str[\"\\x00\\xffA\"]"},
        {"int vector", Pack(std::vector<int>{1, -2}), "i32[1, -2]"},
        {"int64_t vector", Pack(std::vector<std::int64_t>{1, -2}), "i64[1, -2]"},
        {"long long vector", Pack(std::vector<long long>{3}), "i64[3]"},
        {"double vector", Pack(std::vector<double>{}), "f64[]"},
        {"empty string vector has no element", Pack(std::vector<std::string>{}), "str[]"},
        {"list", Pack(children), "list[i32[1], str[\"x\"]]"},
        {"empty list", Pack(std::vector<RecursiveAttribute>{}), "list[]"},
    };
    for (const PackRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(row.tree), row.text);
    }
}

// T picks both the Pack and the Unpack overload, so one helper covers each supported type. The
// target starts as a value-initialised T, which is why most inputs differ from zero or empty.
template <typename T>
T roundTrip(const T& value)
{
    T out{};
    Unpack(Pack(value), out);
    return out;
}

TEST(RecursiveAttributeTest, UnpackReturnsWhatWasPacked)
{
    EXPECT_EQ(roundTrip(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
    EXPECT_EQ(roundTrip(true), true);
    EXPECT_EQ(roundTrip(std::numeric_limits<long long>::min()), std::numeric_limits<long long>::min());
    EXPECT_EQ(roundTrip(std::numeric_limits<long>::max()), std::numeric_limits<long>::max());
    EXPECT_EQ(roundTrip(std::int64_t{-1}), std::int64_t{-1});
    EXPECT_TRUE(std::isinf(roundTrip(-std::numeric_limits<double>::infinity())));
    EXPECT_EQ(roundTrip(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(roundTrip(std::vector<unsigned char>{0, 1, 0}), (std::vector<unsigned char>{0, 1, 0}));
    EXPECT_EQ(roundTrip(std::vector<int>{4, 5}), (std::vector<int>{4, 5}));
    EXPECT_EQ(roundTrip(std::vector<std::int64_t>{-4, 5}), (std::vector<std::int64_t>{-4, 5}));
    EXPECT_EQ(roundTrip(std::vector<long long>{6}), (std::vector<long long>{6}));
    EXPECT_EQ(roundTrip(std::vector<double>{0.25}), (std::vector<double>{0.25}));
    EXPECT_EQ(roundTrip(std::vector<std::string>{"a", ""}), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(Extract<long long>(Pack(42LL)), 42);
}

// A scalar read takes element 0 and ignores the rest, so {7, 8, 9} gives 7. A bool is read from an
// INT32 node, where 5 counts as true.
TEST(RecursiveAttributeTest, ScalarReadsTakeTheFirstElement)
{
    int number = 0;
    Unpack(RecursiveAttribute(std::vector<int>{7, 8, 9}), number);
    EXPECT_EQ(number, 7);

    bool flag = false;
    Unpack(Pack(5), flag);
    EXPECT_TRUE(flag);
}

// Each reader is given a node it must refuse; `out` must keep its value.
struct RefusalRow {
    const char* name;
    std::function<void()> read;
};

// The type of initial chooses the Unpack overload under test: 3 reads an int, 3LL a long long.
// Both arguments are captured by value because the callable runs after this function has returned.
// The exception is thrown on so that the caller can check its type.
template <typename T>
std::function<void()> reader(RecursiveAttribute tree, T initial)
{
    return [tree, initial] {
        T out = initial;
        try {
            Unpack(tree, out);
        } catch (...) {
            EXPECT_EQ(out, initial) << "the target changed although the read failed";
            throw;
        }
    };
}

// No widening or parsing takes place: an INT32 is not accepted as a long long or a double, nor the
// string "5" as an int. The default tree is an INT32 node, so reading it as an int64 vector fails
// on its kind although it holds no element.
TEST(RecursiveAttributeTest, ReadersRefuseEveryOtherKind)
{
    const RefusalRow rows[] = {
        {"INT64 as bool", reader(Pack(1LL), false)},
        {"INT64 as int", reader(Pack(1LL), 3)},
        {"INT32 as long long", reader(Pack(1), 3LL)},
        {"INT32 as long", reader(Pack(1), 3L)},
        {"INT32 as double", reader(Pack(1), 0.5)},
        {"STRING holding a number as int", reader(Pack(std::string("5")), 3)},
        {"DOUBLE as string", reader(Pack(1.0), std::string("keep"))},
        {"INT32 as byte vector", reader(Pack(1), std::vector<unsigned char>{9})},
        {"default tree as int64 vector", reader(RecursiveAttribute(), std::vector<long long>{9})},
        {"LIST as int vector", reader(Pack(std::vector<RecursiveAttribute>{}), std::vector<int>{9})},
        {"STRING as list",
         [] {
             std::vector<RecursiveAttribute> out;
             Unpack(Pack(std::string("x")), out);
         }},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.read(), std::bad_cast);
    }
}

// Here the kind matches and only the element is absent, hence a different exception. A byte vector
// is read from the first string, so a string node without elements fails the same way.
TEST(RecursiveAttributeTest, ScalarReadOfANodeWithoutElementsIsOutOfRange)
{
    int number = 3;
    EXPECT_THROW(Unpack(RecursiveAttribute(), number), std::out_of_range);
    EXPECT_EQ(number, 3);

    std::vector<unsigned char> bytes{1};
    EXPECT_THROW(Unpack(Pack(std::vector<std::string>{}), bytes), std::out_of_range);

    // A vector read has no minimum length: it succeeds on the empty node and replaces the old
    // contents.
    std::vector<int> numbers{1, 2};
    Unpack(RecursiveAttribute(), numbers);
    EXPECT_TRUE(numbers.empty());
}

TEST(RecursiveAttributeTest, MovedFromHandleIsEmptyAndRefusesReads)
{
    RecursiveAttribute source = Pack(5);
    // Packing a moved handle passes its node on and leaves source holding none.
    RecursiveAttribute taken = Pack(std::move(source));
    EXPECT_EQ(TreeText(taken), "i32[5]");

    int number = 0;
    try {
        Unpack(source, number);
        FAIL() << "read from an empty handle succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), kEmptyHandleText);
    }

    // Reading into a handle copies the emptiness without complaint.
    RecursiveAttribute copy = Pack(1);
    Unpack(source, copy);
    // The copy held 1 before; failing now shows that the empty handle replaced its node.
    EXPECT_THROW(Unpack(copy, number), std::runtime_error);
    EXPECT_THROW(TreeText(Pack(source)), std::runtime_error);
}

// Equal addresses, not equal values, prove that copying, packing and unpacking a handle leave the
// integers where they are.
TEST(RecursiveAttributeTest, CopiesShareTheNodeInsteadOfCopyingData)
{
    const RecursiveAttribute tree = Pack(std::vector<int>{1, 2, 3});
    RecursiveAttribute copy = tree;
    RecursiveAttribute packed = Pack(tree);
    RecursiveAttribute unpacked;
    Unpack(tree, unpacked);
    EXPECT_EQ(&copy.values<int>(), &tree.values<int>());
    EXPECT_EQ(&packed.values<int>(), &tree.values<int>());
    EXPECT_EQ(&unpacked.values<int>(), &tree.values<int>());
}

TEST(RecursiveAttributeTest, SelfAssignmentKeepsTheNode)
{
    RecursiveAttribute tree = Pack(std::string("kept"));
    // The node has a single owner, so an assignment that released the old node before taking the
    // new one would destroy it. Going through a reference keeps the self-assignment from being
    // obvious to the compiler.
    RecursiveAttribute& alias = tree;
    tree = alias;
    EXPECT_EQ(TreeText(tree), "str[\"kept\"]");
    tree = std::move(alias);
    EXPECT_EQ(TreeText(tree), "str[\"kept\"]");
}

// The list handle ends with the inner block, so each child must hold its own share of its node.
TEST(RecursiveAttributeTest, ChildrenOutliveTheListTheyWereReadFrom)
{
    std::vector<RecursiveAttribute> children;
    {
        RecursiveAttribute list = Pack(std::vector<RecursiveAttribute>{Pack(std::string("child")), Pack(2)});
        Unpack(list, children);
    }
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(TreeText(children[0]), "str[\"child\"]");
    EXPECT_EQ(TreeText(children[1]), "i32[2]");
}

// Every round takes and drops references to the list node and both children. If the counts were
// not atomic, a lost update could free a node early, and the final read after both joins would
// meet it.
TEST(RecursiveAttributeTest, HandlesToOneNodeMayBeCopiedAndDroppedOnSeveralThreads)
{
    const RecursiveAttribute shared = Pack(std::vector<RecursiveAttribute>{Pack(1), Pack(std::string("s"))});
    auto churn = [&shared] {
        for (int i = 0; i < 20000; ++i) {
            RecursiveAttribute copy = shared;
            std::vector<RecursiveAttribute> children;
            Unpack(copy, children);
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    EXPECT_EQ(TreeText(shared), "list[i32[1], str[\"s\"]]");
}

} // namespace
} // namespace Korbalux::RPC
