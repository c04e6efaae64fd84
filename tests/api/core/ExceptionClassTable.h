#pragma once

#include "api/core/ErrorMessages.h"
#include "api/core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// One row per concrete error class: how to build it from an info text, and the
// names a script and the message table must see.
struct ExceptionClassRow {
    std::string className;
    std::string publicName;
    std::function<API::Exception(const std::string&)> build;
};

template <typename E>
ExceptionClassRow Row(const std::string& className, const std::string& publicName)
{
    return {className, publicName, [](const std::string& info) -> API::Exception { return E(info); }};
}

template <typename Handler, typename Thrown>
bool IsCaughtAs(const Thrown& error)
{
    try {
        throw error;
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What every class must show when built from an info text raised inside the
// library: its public and private names, the info, the local server text, and
// the message of its own table entry.
inline void ExpectBuiltWithItsNames(const ExceptionClassRow& row)
{
    SCOPED_TRACE(row.className);
    const API::Exception error = row.build("info");
    EXPECT_EQ(error.getPublicName(), row.publicName);
    EXPECT_EQ(error.GetCode(), row.className);
    EXPECT_EQ(error.getInfo(), "info");
    EXPECT_EQ(error.GetServer(), "localhost");
    // A class whose name has no template would show its bare name.
    EXPECT_NE(API::GetErrorMessage(row.className), row.className);
    EXPECT_EQ(error.getMessage(), API::GetErrorMessage(row.className, "info"));
}
