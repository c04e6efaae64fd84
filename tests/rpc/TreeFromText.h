/*
 * A recursive descent parser over one string: a node is a kind, an opening bracket, elements
 * parted by commas and a closing bracket, and a list's elements are nodes again. The functions
 * share the cursor pos_, and each leaves it just past what it consumed, so the caller goes on from
 * there. One token of lookahead is enough, so the cursor never moves back.
 */
#pragma once

// Builds a value tree from the text TreeText writes, so that a test table can
// state a wire form once and run it both ways:
//
//   TreeFromText(R"(list[i64[5], str["eth0"], i32[]])")
//
// Supported: i32, i64 and str nodes (strings with \xHH escapes) and lists.
// A malformed text fails the test through std::invalid_argument.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC::Testing {

class TreeTextParser {
public:
    explicit TreeTextParser(std::string_view text) : text_(text) {}

    RecursiveAttribute parseWhole()
    {
        RecursiveAttribute tree = parseNode();
        skipBlanks();
        // Without this check, "i32[1] i32[2]" would pass as its first node alone.
        if (pos_ != text_.size()) {
            fail("trailing text");
        }
        return tree;
    }

private:
    RecursiveAttribute parseNode()
    {
        skipBlanks();
        // The kind is all text up to the next bracket: for "i64[5]" open is 3, the kind is "i64"
        // and the cursor moves to 4. A blank before the bracket would become part of the kind and
        // match none.
        const std::size_t open = text_.find('[', pos_);
        if (open == std::string_view::npos) {
            fail("missing [");
        }
        const std::string_view kind = text_.substr(pos_, open - pos_);
        pos_ = open + 1;
        if (kind == "list") {
            return RecursiveAttribute(elements<RecursiveAttribute>([this] { return parseNode(); }));
        }
        if (kind == "i32") {
            return RecursiveAttribute(elements<int>([this] { return static_cast<int>(parseInteger()); }));
        }
        if (kind == "i64") {
            return RecursiveAttribute(elements<long long>([this] { return parseInteger(); }));
        }
        if (kind == "str") {
            return RecursiveAttribute(elements<std::string>([this] { return parseString(); }));
        }
        fail("unknown kind");
    }

    template <typename T, typename F>
    std::vector<T> elements(F parseOne)
    {
        std::vector<T> out;
        // An empty node such as "i32[]" must be caught before parseOne, which expects an element.
        // peek leaves any other character for it to read.
        skipBlanks();
        if (peek() == ']') {
            ++pos_;
            return out;
        }
        for (;;) {
            out.push_back(parseOne());
            skipBlanks();
            const char next = take();
            if (next == ']') {
                return out;
            }
            if (next != ',') {
                fail("expected , or ]");
            }
        }
    }

    long long parseInteger()
    {
        skipBlanks();
        std::size_t used = 0;
        // stoll stops at the first character that can't belong to the number and reports the
        // length read, sign included: for "-1, 2]" used is 2, leaving the cursor on the comma.
        const long long value = std::stoll(std::string(text_.substr(pos_)), &used);
        pos_ += used;
        return value;
    }

    std::string parseString()
    {
        skipBlanks();
        if (take() != '"') {
            fail("expected \"");
        }
        std::string out;
        // Blanks, commas and brackets count as content here. An escaped quote, \x22, is appended
        // inside the loop body and never meets the loop's condition, so it doesn't end the string.
        for (char c = take(); c != '"'; c = take()) {
            if (c == '\\') {
                if (take() != 'x') {
                    fail("only \\xHH escapes");
                }
                out += static_cast<char>(std::stoi(std::string(text_.substr(pos_, 2)), nullptr, 16));
                pos_ += 2;
            } else {
                out += c;
            }
        }
        return out;
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        }
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    char take()
    {
        if (pos_ >= text_.size()) {
            fail("unexpected end");
        }
        return text_[pos_++];
    }
    // Being noreturn lets parseNode end in a call to this without a return value. After a take,
    // the position reported is one past the character refused.
    [[noreturn]] void fail(const char* what) const
    {
        throw std::invalid_argument(std::string("tree text: ") + what + " at " + std::to_string(pos_) + " in " +
                                    std::string(text_));
    }

    // Only a view: the caller's text must outlive the parser.
    std::string_view text_;
    std::size_t pos_ = 0;
};

inline RecursiveAttribute TreeFromText(std::string_view text) { return TreeTextParser(text).parseWhole(); }

} // namespace Korbalux::RPC::Testing
