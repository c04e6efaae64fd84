#pragma once

// Readable type names for command names and error texts.

#include <string>

namespace Korbalux::RPC {

// The platform ABI demangler's form of a type name as typeid(...).name() spells
// it; the text unchanged when it cannot be demangled (an empty text for null).
std::string Demangle(const char* name);

} // namespace Korbalux::RPC

namespace API {

// The same readable form as Korbalux::RPC::Demangle.
inline std::string Demangle(const char* name) { return Korbalux::RPC::Demangle(name); }

} // namespace API
