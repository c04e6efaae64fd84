/*
 * Builds the problem text for a value that fails a check. The text-building functions return
 * nothing when the value passes, so the caller decides how to refuse. The header's reply-side
 * templates hand the text to the client as a refused reply, while RequireNoLongerThan throws it as
 * an exception.
 */
#include "api/core/ValueChecks.h"

#include "api/core/PrivateExceptions.h"
#include "common/Logger.h"
#include "common/Utils.h"

namespace API::Checks {

std::optional<std::string> OutsideRange(std::string_view what, long long value, long long low, long long high)
{
    // Both ends belong to the range: with 0 to 65535, 65535 passes and 65536 is reported.
    if (value >= low && value <= high) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << what << ' ' << value << ", none of " << low << " to " << high;
    return text.str();
}

std::optional<std::string> Negative(std::string_view what, long long value)
{
    if (value >= 0) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << what << ' ' << value << ", negative";
    return text.str();
}

std::optional<std::string> LongerThan(std::string_view what, std::size_t bytes, std::size_t maxBytes)
{
    if (bytes <= maxBytes) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << what << " of " << bytes << " bytes, more than " << maxBytes;
    return text.str();
}

std::optional<std::string> NoneOf(std::string_view what, const std::string& text,
                                  std::span<const std::string_view> names)
{
    const std::string wanted = StringToLower(text);
    for (const std::string_view name : names) {
        if (StringToLower(std::string(name)) == wanted) {
            return std::nullopt;
        }
    }
    std::ostringstream problem;
    problem << what;
    // The size is taken before escaping: 64 bytes are still quoted, 65 are told only as " of 65
    // bytes".
    if (text.size() > kShownTextBytes) {
        problem << " of " << text.size() << " bytes";
    } else {
        problem << " \"" << Korbalux::Logging::EscapeForLog(text) << '"';
    }
    // Only the first name gets the ", none of " lead, so names a and b give ", none of a, b"; an
    // empty list prints neither.
    const char* separator = ", none of ";
    for (const std::string_view name : names) {
        problem << separator << name;
        separator = ", ";
    }
    return problem.str();
}

void RequireNoLongerThan(const std::string& text, std::size_t maxBytes, std::string_view what)
{
    if (const std::optional<std::string> problem = LongerThan(what, text.size(), maxBytes)) {
        throw PrivateExceptions::OutOfRange(*problem);
    }
}

} // namespace API::Checks
