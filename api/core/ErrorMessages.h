#pragma once

#include <map>
#include <string>

// User messages of the API errors, keyed by exception class name.
//
// A template marks the place of the info text with "%s". The mark is replaced
// textually in one left-to-right pass: the info is inserted once and never
// searched again, and no text is ever handed to a printf-style formatter, so an
// info that comes from a server cannot inject format directives or expand itself.
//
// Thread safety: the table is built once, on the first lookup, under the guarded
// initialisation of a function-local static; afterwards it is only read, so any
// thread may call these functions. None of them throws except std::bad_alloc.
namespace API {

// The template stored under `name`, or `name` itself when no template has that key.
// Keys compare byte by byte, case-sensitively.
std::string GetErrorMessage(const std::string& name);

// The finished message of an error:
// - empty info: every ": %s" is dropped, then any remaining "%s" reads "(null)";
// - otherwise "%s" is replaced by the info, or, when the template has no "%s",
//   ". Info: " and the info are appended.
std::string GetErrorMessage(const std::string& name, const std::string& info);

// True when `text` contains "%s" anywhere.
bool ErrorMessageHasArgument(const std::string& text);

namespace Detail {

// Builds a fresh table; the first lookup calls it once for the whole process.
std::map<std::string, std::string> GenerateErrorMessages();

// The process-wide table, built on first use and never changed afterwards.
const std::map<std::string, std::string>& GetAllErrorMessages();

} // namespace Detail
} // namespace API
