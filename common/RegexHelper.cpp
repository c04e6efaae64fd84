/*
 * Compiles a pattern once with regcomp, runs regexec on it for a yes/no answer or for the matched
 * substrings, and frees it in the destructor.
 */
#include "common/RegexHelper.h"

#include <stdexcept>

RegexHelper::RegexHelper(const std::string& pattern, int flags) : mExpression(std::make_unique<regex_t>())
{
    if (regcomp(mExpression.get(), pattern.c_str(), flags) != 0) {
        // regcomp releases what it allocated when it fails; only our block remains.
        throw std::runtime_error("Failed to compile the regular expression.");
    }
}

// Runs only after the constructor succeeded, so regfree never sees an expression that failed to
// compile.
RegexHelper::~RegexHelper() { regfree(mExpression.get()); }

bool RegexHelper::matches(const std::string& text) const
{
    return regexec(mExpression.get(), text.c_str(), 0, nullptr, 0) != REG_NOMATCH;
}

std::vector<std::string> RegexHelper::getMatches(const std::string& text, unsigned count) const
{
    std::vector<regmatch_t> slots(count);
    std::vector<std::string> found;
    if (regexec(mExpression.get(), text.c_str(), slots.size(), slots.data(), 0) == REG_NOMATCH) {
        return found;
    }
    for (const regmatch_t& slot : slots) {
        // regexec marks unused slots with -1: for (a)|(b) on "b", group 1 is unset, so only the
        // whole match is returned.
        if (slot.rm_so < 0 || slot.rm_eo < 0) {
            break;
        }
        found.emplace_back(text, static_cast<std::size_t>(slot.rm_so),
                           static_cast<std::size_t>(slot.rm_eo - slot.rm_so));
    }
    return found;
}
