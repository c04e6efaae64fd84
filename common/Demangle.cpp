/*
 * Wraps the C++ ABI demangler and falls back to the input text when it fails.
 */
#include "common/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Korbalux::RPC {

std::string Demangle(const char* name)
{
    if (name == nullptr) {
        return {};
    }
    int status = 0;
    // The demangler allocates its result with malloc, so std::free has to release it.
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    if (status != 0 || !readable) {
        return name;
    }
    return readable.get();
}

} // namespace Korbalux::RPC
