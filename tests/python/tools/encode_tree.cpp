// Encodes and decodes value trees for the Python cross-check of the wire encoding.
//
//   encode_tree            each input line is a tree description; prints the hex
//                          of its encoding, one line per tree
//   encode_tree --decode   each input line is the hex of an encoding; prints the
//                          description of the decoded tree, or "error: <text>"
//
// Description (tokens separated by blanks, prefix order):
//   L <n> <child>...       list of n children
//   I <n> <int>...         INT32 values
//   J <n> <int>...         INT64 values
//   D <n> <hex>...         DOUBLE values, each as the 16 hex digits of its bits
//   S <n> <hex>...         STRING values, each as hex bytes ("-" for an empty one)

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/RecursiveAttribute.h"
#include "rpc/Serialization.h"

namespace {

using Korbalux::RPC::RecursiveAttribute;

std::string toHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fromHex(const std::string& hex)
{
    if (hex == "-") {
        return {};
    }
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd hex length");
    }
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

template <typename T, typename Parse>
std::vector<T> readValues(std::istream& in, Parse parse)
{
    std::size_t count = 0;
    in >> count;
    std::vector<T> values;
    for (std::size_t i = 0; i < count; ++i) {
        std::string token;
        if (!(in >> token)) {
            throw std::invalid_argument("description ends early");
        }
        values.push_back(parse(token));
    }
    return values;
}

RecursiveAttribute readTree(std::istream& in)
{
    std::string kind;
    if (!(in >> kind)) {
        throw std::invalid_argument("description ends early");
    }
    if (kind == "L") {
        std::size_t count = 0;
        in >> count;
        std::vector<RecursiveAttribute> children;
        for (std::size_t i = 0; i < count; ++i) {
            children.push_back(readTree(in));
        }
        return RecursiveAttribute(std::move(children));
    }
    if (kind == "I") {
        return RecursiveAttribute(readValues<int>(in, [](const std::string& t) { return std::stoi(t); }));
    }
    if (kind == "J") {
        return RecursiveAttribute(readValues<long long>(in, [](const std::string& t) { return std::stoll(t); }));
    }
    if (kind == "D") {
        return RecursiveAttribute(readValues<double>(in, [](const std::string& t) {
            const std::uint64_t bits = std::stoull(t, nullptr, 16);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }));
    }
    if (kind == "S") {
        return RecursiveAttribute(readValues<std::string>(in, fromHex));
    }
    throw std::invalid_argument("unknown kind " + kind);
}

class Describer {
public:
    explicit Describer(std::ostream& out) : out_(out) {}
    void operator()(const std::vector<int>& v)
    {
        write("I", v, [&](int x) { out_ << x; });
    }
    void operator()(const std::vector<long long>& v)
    {
        write("J", v, [&](long long x) { out_ << x; });
    }
    void operator()(const std::vector<double>& v)
    {
        write("D", v, [&](double x) {
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            char text[17];
            std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
            out_ << text;
        });
    }
    void operator()(const std::vector<std::string>& v)
    {
        write("S", v, [&](const std::string& s) { out_ << (s.empty() ? "-" : toHex(s)); });
    }
    void operator()(const std::vector<RecursiveAttribute>& v)
    {
        write("L", v, [&](const RecursiveAttribute& child) {
            Describer inner(out_);
            RecursiveAttribute::GenericVisitorWrapper<Describer> wrapper(inner);
            child.apply(wrapper);
        });
    }

private:
    template <typename T, typename F>
    void write(const char* kind, const std::vector<T>& v, F element)
    {
        out_ << kind << ' ' << v.size();
        for (const T& x : v) {
            out_ << ' ';
            element(x);
        }
    }
    std::ostream& out_;
};

} // namespace

int main(int argc, char** argv)
{
    const bool decode = argc > 1 && std::string(argv[1]) == "--decode";
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            if (decode) {
                const RecursiveAttribute tree = Korbalux::RPC::Deserialize(fromHex(line.empty() ? "-" : line));
                std::ostringstream text;
                Describer describer(text);
                RecursiveAttribute::GenericVisitorWrapper<Describer> wrapper(describer);
                tree.apply(wrapper);
                std::cout << text.str() << '\n';
            } else {
                std::istringstream in(line);
                std::cout << toHex(Korbalux::RPC::Serialize(readTree(in))) << '\n';
            }
        } catch (const std::exception& e) {
            std::cout << "error: " << e.what() << '\n';
        }
    }
    return 0;
}
