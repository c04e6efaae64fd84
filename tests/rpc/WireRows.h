#pragma once

// A table of values and their wire forms, run both ways: each value packs to its
// tree, and the tree reads back into a target that started elsewhere.

#include <gtest/gtest.h>

#include <vector>

#include "TreeFromText.h"
#include "TreeText.h"
#include "rpc/CompositePacking.h"

namespace Korbalux::RPC::Testing {

template <typename T>
struct WireRow {
    const char* name;
    T value;
    const char* tree;
};

template <typename T>
void RunBothWays(const std::vector<WireRow<T>>& rows, const T& elsewhere)
{
    // Unqualified, as generic packing code calls them: the overloads are found
    // in the value's own namespace.
    using RPC::Pack;
    using RPC::Unpack;
    for (const WireRow<T>& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Pack(row.value)), row.tree);
        T read = elsewhere;
        Unpack(TreeFromText(row.tree), read);
        EXPECT_EQ(read, row.value);
    }
}

} // namespace Korbalux::RPC::Testing
