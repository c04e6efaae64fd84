#pragma once

// A readable, exact text of a value tree for test assertions: kinds, element
// counts and element bits all show, so two trees are the same exactly when their
// texts are. Doubles are written by their bit pattern (NaN payloads and -0 differ).
//
//   Pack(5)                      -> i32[5]
//   LIST of "ab" and int64 -1    -> list[str["ab"], i64[-1]]

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC::Testing {

class TreeTextVisitor {
public:
    explicit TreeTextVisitor(std::ostringstream& os) : os_(os) {}

    void operator()(const std::vector<int>& v)
    {
        write("i32", v, [&](int x) { os_ << x; });
    }
    void operator()(const std::vector<long long>& v)
    {
        write("i64", v, [&](long long x) { os_ << x; });
    }
    void operator()(const std::vector<double>& v)
    {
        write("f64", v, [&](double x) {
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            os_ << "0x" << std::hex << bits << std::dec;
        });
    }
    void operator()(const std::vector<std::string>& v)
    {
        write("str", v, [&](const std::string& s) {
            os_ << '"';
            for (unsigned char c : s) {
                if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
                    os_ << c;
                } else {
                    os_ << "\\x" << std::hex << int(c >> 4) << int(c & 15) << std::dec;
                }
            }
            os_ << '"';
        });
    }
    void operator()(const std::vector<RecursiveAttribute>& v)
    {
        write("list", v, [&](const RecursiveAttribute& child) {
            TreeTextVisitor inner(os_);
            RecursiveAttribute::GenericVisitorWrapper<TreeTextVisitor> wrapper(inner);
            child.apply(wrapper);
        });
    }

private:
    template <typename T, typename F>
    void write(const char* kind, const std::vector<T>& v, F element)
    {
        os_ << kind << '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i != 0) {
                os_ << ", ";
            }
            element(v[i]);
        }
        os_ << ']';
    }

    std::ostringstream& os_;
};

inline std::string TreeText(const RecursiveAttribute& tree)
{
    std::ostringstream os;
    TreeTextVisitor visitor(os);
    RecursiveAttribute::GenericVisitorWrapper<TreeTextVisitor> wrapper(visitor);
    tree.apply(wrapper);
    return os.str();
}

// Hex text of bytes, upper case, space separated: "08 02 1A 01 05".
inline std::string HexText(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of HexText; blanks are ignored.
inline std::string Bytes(const std::string& hex)
{
    std::string out;
    int pending = -1;
    for (char c : hex) {
        if (c == ' ') {
            continue;
        }
        const int value = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : c - 'a' + 10;
        if (pending < 0) {
            pending = value;
        } else {
            out += static_cast<char>(pending << 4 | value);
            pending = -1;
        }
    }
    return out;
}

} // namespace Korbalux::RPC::Testing
