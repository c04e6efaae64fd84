/*
 * Covers RemoteId as a value that is empty, a 64-bit number or a string, and its conversion to and
 * from attribute trees. The first tests fix text form, kind checks, ordering and equality, on
 * which the sorting and map tests rely. The ownership tests copy and move ids across kinds and
 * threads, and use the allocation counters to show that number ids stay off the heap. The
 * remaining tests run Pack and Unpack for single ids and lists, whose rules differ: a single read
 * passes over unrelated kinds, while a list read refuses them.
 */
#include "rpc/RemoteId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "tests/rpc/LargestAllocation.h"
#include "tests/rpc/TreeText.h"

namespace Korbalux::RPC {
namespace {

using Testing::TreeText;

// The text does not tell the kinds apart: the number 7 and the string "7" both print as 7. Code
// that needs the kind has to ask isInt64 or isString.
TEST(RemoteIdTest, TextFormIsTheBareValue)
{
    struct Row {
        const char* name;
        RemoteId id;
        const char* text;
    };
    const Row rows[] = {
        {"empty", RemoteId(), "RemoteId()"},
        {"negative int64", RemoteId(-7LL), "-7"},
        {"largest int64", RemoteId(9223372036854775807LL), "9223372036854775807"},
        {"string", RemoteId(std::string("port-1")), "port-1"},
        {"string spelling a number", RemoteId(std::string("7")), "7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id.toString(), row.text);
        std::ostringstream os;
        os << row.id;
        EXPECT_EQ(os.str(), row.text);
    }
}

// An empty id belongs to neither kind, so both predicates are false and both accessors throw; a
// false isString alone does not mean a number.
TEST(RemoteIdTest, KindIsKnownAndTheOtherKindIsRefused)
{
    const RemoteId number(5LL);
    const RemoteId text(std::string("five"));
    const RemoteId empty;
    EXPECT_TRUE(number.isInt64());
    EXPECT_FALSE(number.isString());
    EXPECT_TRUE(text.isString());
    EXPECT_FALSE(text.isInt64());
    EXPECT_FALSE(empty.isInt64());
    EXPECT_FALSE(empty.isString());

    EXPECT_EQ(number.asInt64(), 5);
    EXPECT_EQ(text.asString(), "five");
    EXPECT_THROW(number.asString(), std::bad_cast);
    EXPECT_THROW(text.asInt64(), std::bad_cast);
    EXPECT_THROW(empty.asInt64(), std::bad_cast);
    EXPECT_THROW(empty.asString(), std::bad_cast);
}

// Kind decides before value, so "b" sorts ahead of -3. Within the numbers the order is by value,
// which puts -3 before 2.
TEST(RemoteIdTest, EmptyOrdersFirstThenStringsThenNumbers)
{
    std::vector<RemoteId> ids{RemoteId(2LL), RemoteId(std::string("b")), RemoteId(), RemoteId(-3LL),
                              RemoteId(std::string("a"))};
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> texts;
    for (const RemoteId& id : ids) {
        texts.push_back(id.toString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"RemoteId()", "a", "b", "-3", "2"}));
}

// Comparing as signed char would turn 0x80 into -128 and place it before 0x7f. The last pair shows
// that length counts: no bytes sort before one zero byte.
TEST(RemoteIdTest, StringsOrderByUnsignedBytesAndPrefixesFirst)
{
    EXPECT_LT(RemoteId(std::string("\x7f")), RemoteId(std::string("\x80")));
    EXPECT_LT(RemoteId(std::string("ab")), RemoteId(std::string("abc")));
    EXPECT_LT(RemoteId(std::string("", 0)), RemoteId(std::string("\0", 1)));
}

// An empty id differs from the number 0, and "a" from "a" followed by a zero byte. Equality has to
// agree with the ordering, which separates "7" from 7 as well.
TEST(RemoteIdTest, EqualityNeedsTheSameKindAndValue)
{
    EXPECT_EQ(RemoteId(7LL), RemoteId(7LL));
    EXPECT_EQ(RemoteId(std::string("a\0b", 3)), RemoteId(std::string("a\0b", 3)));
    EXPECT_EQ(RemoteId(), RemoteId());
    EXPECT_NE(RemoteId(7LL), RemoteId(std::string("7")));
    EXPECT_LT(RemoteId(std::string("7")), RemoteId(7LL));
    EXPECT_NE(RemoteId(), RemoteId(0LL));
    EXPECT_NE(RemoteId(std::string("a")), RemoteId(std::string("a\0", 2)));
}

// Every kind copied and moved over every kind: a text id shares one counted
// block, so a copy, an overwrite or a move that miscounts frees it early or twice.
TEST(RemoteIdTest, CopiesAndMovesOverEveryKindKeepTheValue)
{
    struct Row {
        const char* name;
        RemoteId id;
    };
    const Row rows[] = {
        {"empty", RemoteId()},
        {"int64", RemoteId(-7LL)},
        {"short string", RemoteId(std::string("port-1"))},
        {"string beyond the inline buffer", RemoteId(std::string(100, 'x'))},
    };
    for (const Row& source : rows) {
        SCOPED_TRACE(source.name);
        const RemoteId copied(source.id);
        EXPECT_EQ(copied, source.id);

        // The move consumes this copy, leaving source.id intact for the comparisons that follow.
        RemoteId moving(source.id);
        const RemoteId moved(std::move(moving));
        EXPECT_EQ(moved, source.id);
        EXPECT_EQ(moving, RemoteId()) << "a moved-from id is empty";

        RemoteId self(source.id);
        // Taking the address and dereferencing it hides the self-assignment from compiler
        // warnings. For a text id, dropping the old block before sharing the new one would lose
        // the value here.
        self = *&self;
        EXPECT_EQ(self, source.id);
        self = std::move(*&self);
        EXPECT_EQ(self, source.id);

        // Pairs the four sources with the four targets, 16 in all, including a kind over itself.
        // The target's old content has to be released by the rules of its own kind and not those
        // of the incoming one.
        for (const Row& target : rows) {
            SCOPED_TRACE(target.name);
            RemoteId assigned(target.id);
            assigned = source.id;
            EXPECT_EQ(assigned, source.id);
            EXPECT_EQ(assigned.toString(), source.id.toString());

            RemoteId from(source.id);
            RemoteId moveAssigned(target.id);
            moveAssigned = std::move(from);
            EXPECT_EQ(moveAssigned, source.id);
            EXPECT_EQ(from, RemoteId());
        }
        EXPECT_EQ(copied, source.id) << "the original outlives its copies unchanged";
    }
}

// The reset sets the recorded maximum to 0, and any larger request through operator new would
// raise it. The inner block ends before the reading, so destruction is covered too. The counter
// sees every thread, so nothing else may allocate meanwhile.
TEST(RemoteIdTest, NumberIdsTakeNoHeapBlock)
{
    Testing::ResetLargestAllocation();
    {
        RemoteId id(42LL);
        RemoteId copy(id);
        RemoteId moved(std::move(copy));
        id = moved;
        moved = RemoteId(43LL);
        EXPECT_LT(id, moved);
    }
    EXPECT_EQ(Testing::LargestAllocationBytes(), 0u);
}

TEST(RemoteIdTest, TextIdCopiedOnSeveralThreadsStaysIntact)
{
    const std::string text(64, 't');
    // The four ids are copies of one temporary and so share its text block. Each thread writes
    // just its own id, which leaves the block's count as the contended part. The vector must not
    // grow while threads hold references into it.
    std::vector<RemoteId> ids(4, RemoteId(text));
    std::vector<std::thread> threads;
    for (RemoteId& mine : ids) {
        threads.emplace_back([&mine] {
            for (int round = 0; round < 10000; ++round) {
                RemoteId copy(mine);
                mine = copy;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const RemoteId& id : ids) {
        EXPECT_EQ(id.asString(), text);
    }
}

// The third write finds the number 1 again and overwrites its entry, while "1" keeps its own: two
// entries, with 3 under the number.
TEST(RemoteIdTest, IdsKeyAMapWithoutMixingKinds)
{
    std::map<RemoteId, int> objects;
    objects[RemoteId(1LL)] = 1;
    objects[RemoteId(std::string("1"))] = 2;
    objects[RemoteId(1LL)] = 3;
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects.at(RemoteId(1LL)), 3);
}

// An empty id has no value to put in a node, so packing it throws instead of producing an empty
// tree.
TEST(RemoteIdTest, OneIdPacksAsOneElement)
{
    EXPECT_EQ(TreeText(Pack(RemoteId(42LL))), "i64[42]");
    EXPECT_EQ(TreeText(Pack(RemoteId(std::string("port-1")))), "str[\"port-1\"]");
    EXPECT_THROW(Pack(RemoteId()), std::bad_cast);
}

// The ids become elements of a single node of their common kind, not a list of nodes. With no ids
// there is no kind to take, and the result looks like a default tree, i32[], which must read back
// as an empty list.
TEST(RemoteIdTest, AListOfIdsPacksAsOneNode)
{
    struct Row {
        const char* name;
        std::vector<RemoteId> ids;
        const char* tree;
    };
    const Row rows[] = {
        {"int64 ids", {RemoteId(5LL), RemoteId(6LL)}, "i64[5, 6]"},
        {"string ids", {RemoteId(std::string("a")), RemoteId(std::string("b"))}, "str[\"a\", \"b\"]"},
        {"no ids", {}, "i32[]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Pack(row.ids)), row.tree);
        std::vector<RemoteId> back;
        Unpack(Pack(row.ids), back);
        EXPECT_EQ(back, row.ids);
    }
}

// One node holds elements of one kind, so a mixed list has no representation. Both orders are
// tried so that the outcome cannot depend on which kind comes first, and an empty id among numbers
// is refused as well.
TEST(RemoteIdTest, AListOfMixedKindsIsRefused)
{
    const RemoteId number(5LL);
    const RemoteId text(std::string("s"));
    EXPECT_THROW(Pack(std::vector<RemoteId>{number, text}), std::bad_cast);
    EXPECT_THROW(Pack(std::vector<RemoteId>{text, number}), std::bad_cast);
    EXPECT_THROW(Pack(std::vector<RemoteId>{number, RemoteId()}), std::bad_cast);
}

// An INT32 node without elements is what an empty id list packs to, so it is accepted; one holding
// a number is not. A LIST node is refused even when its child alone would read as an id.
TEST(RemoteIdTest, AListOfIdsIsNoNodeOfOtherValues)
{
    struct Row {
        const char* name;
        RecursiveAttribute tree;
        bool empty;
    };
    const Row rows[] = {
        {"INT32 without elements", Pack(std::vector<int>{}), true},
        {"INT32 number", Pack(5), false},
        {"DOUBLE number", Pack(2.5), false},
        {"LIST of ids", RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(RemoteId(5LL))}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<RemoteId> ids;
        if (row.empty) {
            Unpack(row.tree, ids);
            EXPECT_TRUE(ids.empty());
        } else {
            EXPECT_THROW(Unpack(row.tree, ids), std::bad_cast);
        }
    }
}

// Unlike the readers of plain values, which throw std::bad_cast on a wrong kind, this one returns
// quietly and leaves the target as it was. A caller must therefore look at the id to learn whether
// anything was read.
TEST(RemoteIdTest, ReadingOneIdIgnoresUnrelatedKinds)
{
    struct Row {
        const char* name;
        RecursiveAttribute tree;
        const char* id;
    };
    const Row rows[] = {
        {"INT64", Pack(-4LL), "-4"},
        {"STRING", Pack(std::string("x")), "x"},
        {"first of several", Pack(std::vector<long long>{1, 2}), "1"},
        {"INT32 leaves the target", Pack(5), "RemoteId()"},
        {"DOUBLE leaves the target", Pack(5.0), "RemoteId()"},
        {"LIST leaves the target", Pack(std::vector<RecursiveAttribute>{Pack(5LL)}), "RemoteId()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteId id;
        Unpack(row.tree, id);
        EXPECT_EQ(id.toString(), row.id);
    }
}

// Here the kind is right but no element exists, which does throw, and the target keeps its 3.
TEST(RemoteIdTest, ReadingOneIdFromANodeWithoutElementsIsOutOfRange)
{
    RemoteId id(3LL);
    EXPECT_THROW(Unpack(Pack(std::vector<long long>{}), id), std::out_of_range);
    EXPECT_THROW(Unpack(Pack(std::vector<std::string>{}), id), std::out_of_range);
    EXPECT_EQ(id, RemoteId(3LL));

    // A handle emptied by a move fails differently again, since it has no node whose kind could be
    // ignored.
    RecursiveAttribute moved = Pack(1LL);
    RecursiveAttribute taken = std::move(moved);
    EXPECT_THROW(Unpack(moved, id), std::runtime_error);
}

// Reading a list of ids adds to the vector, whereas reading an int vector replaces its contents. A
// caller that reuses a vector keeps the earlier ids in front, here "kept" before 1, 2 and 3.
TEST(RemoteIdTest, ReadingAListAppendsInOrder)
{
    std::vector<RemoteId> ids{RemoteId(std::string("kept"))};
    Unpack(Pack(std::vector<long long>{1, 2, 3}), ids);
    EXPECT_EQ(ids, (std::vector<RemoteId>{RemoteId(std::string("kept")), RemoteId(1LL), RemoteId(2LL), RemoteId(3LL)}));
}

} // namespace
} // namespace Korbalux::RPC
