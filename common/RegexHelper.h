#pragma once

#include <regex.h>

#include <memory>
#include <string>
#include <vector>

/// One compiled POSIX regular expression, owned for the helper's life.
///
/// Matching only reads the compiled expression, so one helper may be shared
/// by several threads (the process-wide address and time patterns are).
class RegexHelper {
public:
    /// `flags` are the `regcomp` flags; callers pass 3 (REG_EXTENDED |
    /// REG_ICASE). Throws std::runtime_error("Failed to compile the regular
    /// expression.") when the pattern does not compile.
    RegexHelper(const std::string& pattern, int flags);
    ~RegexHelper();
    RegexHelper(const RegexHelper&) = delete;
    RegexHelper& operator=(const RegexHelper&) = delete;

    /// Whether the expression matches anywhere in `text` (anchors are the
    /// pattern's business).
    bool matches(const std::string& text) const;

    /// The whole match, then each group in order, with room for `count`
    /// slots: the list ends before the first group that took no part, even
    /// if later ones did. Empty when nothing matches.
    std::vector<std::string> getMatches(const std::string& text, unsigned count) const;

private:
    std::unique_ptr<regex_t> mExpression;
};
