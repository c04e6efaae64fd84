#pragma once

// Completing an error with a value its raiser knows and the error lacks.
//
// Servers refuse some values with the bare error class (FrameTooSmall,
// FrameSizeExceedsMDL, BadMACAddress, ...) and no text. Translated as it came,
// such an error has no info, so its message loses the value its template shows
// ("Frame too small") or reads "(null)" in its place ("Frame size exceeds MDL of
// (null)"). The API call that sent the value knows it.

#include <string>
#include <utility>

#include "api/core/Exception.h"

namespace API {

// Runs `call` and returns what it returns. An API error of one of the classes
// `Refusals` (derived classes included) that carries no info gets `value` as
// its info, and goes on with its message recomposed; every other error, and one
// that has an info already, goes on unchanged.
template <typename... Refusals, typename Call>
decltype(auto) WithRefusedValue(const std::string& value, Call&& call)
{
    static_assert(sizeof...(Refusals) > 0, "name the error classes that may lack the value");
    try {
        return std::forward<Call>(call)();
    } catch (Exception& error) {
        if (error.getInfo().empty() && (... || (dynamic_cast<const Refusals*>(&error) != nullptr))) {
            error.setInfo(value);
        }
        throw;
    }
}

// Runs `call` and returns what it returns. An API error of one of the classes
// `Refusals` (derived classes included) goes on with `note` appended to its
// info and its message recomposed: for a refusal whose text the server fills
// with something other than the refused value (the least it takes), so that
// the message still names the value after the server's own text. Every other
// error goes on unchanged.
template <typename... Refusals, typename Call>
decltype(auto) WithRefusedValueAppended(const std::string& note, Call&& call)
{
    static_assert(sizeof...(Refusals) > 0, "name the error classes that lack the value");
    try {
        return std::forward<Call>(call)();
    } catch (Exception& error) {
        if ((... || (dynamic_cast<const Refusals*>(&error) != nullptr))) {
            error.setInfo(error.getInfo() + note);
        }
        throw;
    }
}

} // namespace API
