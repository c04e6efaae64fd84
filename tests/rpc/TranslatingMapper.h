#pragma once
// An exception mapper like a connection owner installs: it turns the client's
// own RPC errors into another type, so a test can tell a mapped error (the
// mapper in force for that call ran) from an unmapped one.
#include <stdexcept>
#include <string>

#include "rpc/Exception.h"

namespace Korbalux::RPC::Testing {

struct Translated : std::runtime_error {
    explicit Translated(const std::string& name) : std::runtime_error(name) {}
};

// Rethrows the exception in flight, RPC errors as Translated.
inline void TranslateRpcErrors()
{
    try {
        throw;
    } catch (const Exception& e) {
        throw Translated(e.what());
    }
}

// The text of the Translated error a call throws, for table rows and messages.
template <typename Call>
std::string TranslatedName(Call&& call)
{
    try {
        call();
    } catch (const Translated& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

} // namespace Korbalux::RPC::Testing
