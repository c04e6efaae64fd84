#pragma once

#include "api/core/Exception.h"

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
ExceptionClassRow Row(const std::string& className, const std::string& publicName) {
    return {className, publicName, [](const std::string& info) -> API::Exception { return E(info); }};
}

template <typename Handler, typename Thrown>
bool IsCaughtAs(const Thrown& error) {
    try {
        throw error;
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}
