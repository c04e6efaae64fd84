#include "rpc/WireDecoder.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/WireLimits.h"

namespace Korbalux::RPC {

namespace {

// Every message is read twice: a first pass checks all of its fields, finds the
// `type` that wins and counts the elements of each field, so that the second
// pass fills vectors reserved to their final size. Nested messages are skipped
// by the first pass and decoded by the second, so each byte is read at most
// twice whatever the depth.

[[noreturn]] void fail() { throw std::runtime_error("Failed to deserialize message."); }

using Byte = std::uint8_t;

// Tags as the protobuf library reads them: one to five bytes, the value cut to
// 32 bits.
constexpr std::uint32_t kTypeTag = (1 << 3) | 0;
constexpr std::uint32_t kListTag = (2 << 3) | 2;
constexpr std::uint32_t kInt32Tag = (3 << 3) | 0;
constexpr std::uint32_t kInt32PackedTag = (3 << 3) | 2;
constexpr std::uint32_t kInt64Tag = (4 << 3) | 0;
constexpr std::uint32_t kInt64PackedTag = (4 << 3) | 2;
constexpr std::uint32_t kDoubleTag = (5 << 3) | 1;
constexpr std::uint32_t kDoublePackedTag = (5 << 3) | 2;
constexpr std::uint32_t kStringTag = (6 << 3) | 2;

enum WireType : std::uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kLengthDelimited = 2,
    kStartGroup = 3,
    kEndGroup = 4,
    kFixed32 = 5,
};

enum Type : std::uint32_t { kNoType = 0, kList = 1, kInt32 = 2, kInt64 = 3, kDouble = 4, kString = 5 };

constexpr int kMaxVarintBytes = 10;
constexpr int kMaxTagBytes = 5;

// Bytes of one bounded region (the payload, a nested message, a packed block).
// Every read checks the end first.
struct Cursor {
    const Byte* p;
    const Byte* end;

    bool atEnd() const { return p == end; }

    // Bits past 64 are dropped, as by the protobuf library.
    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            if (p == end) {
                fail();
            }
            const Byte b = *p++;
            value |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
            if (b < 0x80) {
                return value;
            }
        }
        fail();
    }

    std::uint32_t tag()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxTagBytes; ++i) {
            if (p == end) {
                fail();
            }
            const Byte b = *p++;
            value |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
            if (b < 0x80) {
                return value;
            }
        }
        fail();
    }

    // A length prefix (at most five bytes) and the region it covers, which must
    // lie inside this one.
    Cursor delimited()
    {
        std::uint64_t size = 0;
        for (int i = 0;; ++i) {
            if (i == kMaxTagBytes || p == end) {
                fail();
            }
            const Byte b = *p++;
            size |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
            if (b < 0x80) {
                break;
            }
        }
        if (size > static_cast<std::uint64_t>(end - p)) {
            fail();
        }
        const Cursor inner{p, p + size};
        p += size;
        return inner;
    }

    const Byte* take(std::size_t bytes)
    {
        if (bytes > static_cast<std::size_t>(end - p)) {
            fail();
        }
        const Byte* start = p;
        p += bytes;
        return start;
    }
};

// Elements in a packed varint block; fails when the block does not end on a
// whole varint or holds one longer than ten bytes.
std::size_t countPackedVarints(Cursor block)
{
    std::size_t count = 0;
    int run = 0;
    for (const Byte* q = block.p; q != block.end; ++q) {
        if (*q < 0x80) {
            ++count;
            run = 0;
        } else if (++run == kMaxVarintBytes) {
            fail();
        }
    }
    if (run != 0) {
        fail();
    }
    return count;
}

void skipField(Cursor& in, std::uint32_t tag, int depthBudget);

// A group ends at the end-group tag of its own field number; groups count
// against the nesting limit like messages.
void skipGroup(Cursor& in, std::uint32_t startTag, int depthBudget)
{
    if (--depthBudget < 0) {
        fail();
    }
    while (!in.atEnd()) {
        const std::uint32_t tag = in.tag();
        if (tag == 0 || (tag & 7) == kEndGroup) {
            if (tag != startTag + 1) {
                fail();
            }
            return;
        }
        skipField(in, tag, depthBudget);
    }
    fail();
}

void skipField(Cursor& in, std::uint32_t tag, int depthBudget)
{
    if ((tag >> 3) == 0) {
        fail();
    }
    switch (tag & 7) {
    case kVarint:
        in.varint();
        return;
    case kFixed64:
        in.take(8);
        return;
    case kLengthDelimited:
        in.delimited();
        return;
    case kStartGroup:
        skipGroup(in, tag, depthBudget);
        return;
    case kFixed32:
        in.take(4);
        return;
    default:
        fail();
    }
}

// Walks the fields of one message and hands each known one to the visitor;
// unknown fields (other numbers, other wire types, a `type` outside the enum)
// are skipped. A zero or end-group tag never ends a message well: at the top
// level the payload was not consumed whole, inside it the message did not end
// at its length.
template <typename Visitor>
void walkFields(Cursor in, int depthBudget, Visitor& visitor)
{
    while (!in.atEnd()) {
        const std::uint32_t tag = in.tag();
        switch (tag) {
        case kTypeTag: {
            // The enum check looks at the value cut to an int, as the
            // generated parser does.
            const auto value = static_cast<std::uint32_t>(in.varint());
            if (value >= kList && value <= kString) {
                visitor.type(static_cast<Type>(value));
            }
            break;
        }
        case kListTag:
            if (depthBudget == 0) {
                fail();
            }
            visitor.list(in.delimited());
            break;
        case kInt32PackedTag:
            visitor.packedInt32(in.delimited());
            break;
        case kInt32Tag:
            visitor.int32(in.varint());
            break;
        case kInt64PackedTag:
            visitor.packedInt64(in.delimited());
            break;
        case kInt64Tag:
            visitor.int64(in.varint());
            break;
        case kDoublePackedTag: {
            const Cursor block = in.delimited();
            if ((block.end - block.p) % 8 != 0) {
                fail();
            }
            visitor.doubles(block.p, static_cast<std::size_t>(block.end - block.p) / 8);
            break;
        }
        case kDoubleTag:
            visitor.doubles(in.take(8), 1);
            break;
        case kStringTag:
            visitor.string(in.delimited());
            break;
        default:
            if (tag == 0 || (tag & 7) == kEndGroup) {
                fail();
            }
            skipField(in, tag, depthBudget);
        }
    }
}

// First pass: checks every field of the message and counts.
struct Census {
    Type type = kNoType;
    std::size_t lists = 0;
    std::size_t int32s = 0;
    std::size_t int64s = 0;
    std::size_t doubleCount = 0;
    std::size_t strings = 0;
};

struct Counter {
    Census census;

    void type(Type t) { census.type = t; }
    void list(Cursor) { ++census.lists; }
    void packedInt32(Cursor block) { census.int32s += countPackedVarints(block); }
    void int32(std::uint64_t) { ++census.int32s; }
    void packedInt64(Cursor block) { census.int64s += countPackedVarints(block); }
    void int64(std::uint64_t) { ++census.int64s; }
    void doubles(const Byte*, std::size_t count) { census.doubleCount += count; }
    void string(Cursor) { ++census.strings; }
};

RecursiveAttribute decodeMessage(Cursor in, int depthBudget);

// Second pass: fills the field that belongs to the message's type. Nested
// messages are decoded whatever the type, because a nested message without
// `type` fails the whole payload even where its tree would be dropped.
template <Type kKind>
struct Filler {
    int depthBudget;
    std::vector<RecursiveAttribute>* children = nullptr;
    std::vector<int>* int32s = nullptr;
    std::vector<long long>* int64s = nullptr;
    std::vector<double>* doubleValues = nullptr;
    std::vector<std::string>* strings = nullptr;

    void type(Type) {}
    void list(Cursor message)
    {
        RecursiveAttribute child = decodeMessage(message, depthBudget - 1);
        if constexpr (kKind == kList) {
            children->push_back(std::move(child));
        }
    }
    void packedInt32(Cursor block)
    {
        if constexpr (kKind == kInt32) {
            while (!block.atEnd()) {
                int32s->push_back(static_cast<int>(block.varint()));
            }
        }
    }
    void int32(std::uint64_t value)
    {
        if constexpr (kKind == kInt32) {
            int32s->push_back(static_cast<int>(value));
        }
    }
    void packedInt64(Cursor block)
    {
        if constexpr (kKind == kInt64) {
            while (!block.atEnd()) {
                int64s->push_back(static_cast<long long>(block.varint()));
            }
        }
    }
    void int64(std::uint64_t value)
    {
        if constexpr (kKind == kInt64) {
            int64s->push_back(static_cast<long long>(value));
        }
    }
    void doubles(const Byte* bytes, std::size_t count)
    {
        if constexpr (kKind == kDouble) {
            if (count == 0) {
                return; // an empty vector may have no storage to copy to
            }
            // Little-endian IEEE 754, as on this platform.
            const std::size_t old = doubleValues->size();
            doubleValues->resize(old + count);
            std::memcpy(doubleValues->data() + old, bytes, 8 * count);
        }
    }
    void string(Cursor entry)
    {
        if constexpr (kKind == kString) {
            const auto* text = reinterpret_cast<const char*>(entry.p);
            strings->emplace_back(text, static_cast<std::size_t>(entry.end - entry.p));
        }
    }
};

template <Type kKind, typename T>
RecursiveAttribute fillNode(Cursor in, int depthBudget, std::size_t count, std::vector<T>* Filler<kKind>::*field)
{
    std::vector<T> values;
    values.reserve(count);
    Filler<kKind> filler{depthBudget};
    filler.*field = &values;
    walkFields(in, depthBudget, filler);
    return RecursiveAttribute(std::move(values));
}

RecursiveAttribute decodeMessage(Cursor in, int depthBudget)
{
    Counter counter;
    walkFields(in, depthBudget, counter);
    const Census& census = counter.census;
    switch (census.type) {
    case kList:
        return fillNode<kList>(in, depthBudget, census.lists, &Filler<kList>::children);
    case kInt32:
        return fillNode<kInt32>(in, depthBudget, census.int32s, &Filler<kInt32>::int32s);
    case kInt64:
        return fillNode<kInt64>(in, depthBudget, census.int64s, &Filler<kInt64>::int64s);
    case kDouble:
        return fillNode<kDouble>(in, depthBudget, census.doubleCount, &Filler<kDouble>::doubleValues);
    case kString:
        return fillNode<kString>(in, depthBudget, census.strings, &Filler<kString>::strings);
    case kNoType:
        break;
    }
    fail();
}

// Looking into the bytes: each node on a path is walked once for its census
// and once for its children; nothing is decoded.

Cursor cursorOf(std::string_view bytes)
{
    if (bytes.size() > kMaxDecodedPayloadBytes) {
        fail();
    }
    const auto* begin = reinterpret_cast<const Byte*>(bytes.data());
    return Cursor{begin, begin + bytes.size()};
}

std::string_view viewOf(Cursor node)
{
    return {reinterpret_cast<const char*>(node.p), static_cast<std::size_t>(node.end - node.p)};
}

Census censusOf(Cursor node, int depthBudget)
{
    Counter counter;
    walkFields(node, depthBudget, counter);
    return counter.census;
}

// Hands each child of a LIST node to `each`, in order, until it returns false;
// false when the node is no LIST.
template <typename Each>
bool forEachChild(Cursor node, int depthBudget, Each&& each)
{
    if (censusOf(node, depthBudget).type != kList) {
        return false;
    }
    struct Children {
        Each& each;
        bool going = true;

        void type(Type) {}
        void list(Cursor child)
        {
            if (going) {
                going = each(child);
            }
        }
        void packedInt32(Cursor) {}
        void int32(std::uint64_t) {}
        void packedInt64(Cursor) {}
        void int64(std::uint64_t) {}
        void doubles(const Byte*, std::size_t) {}
        void string(Cursor) {}
    } children{each};
    walkFields(node, depthBudget, children);
    return true;
}

std::optional<Cursor> nodeAt(Cursor node, std::span<const std::size_t> path, int& depthBudget)
{
    for (const std::size_t step : path) {
        std::optional<Cursor> found;
        std::size_t index = 0;
        if (step == kEveryElement || depthBudget == 0 ||
            !forEachChild(node, depthBudget,
                          [&](Cursor child) {
                              if (index++ != step) {
                                  return true;
                              }
                              found = child;
                              return false;
                          }) ||
            !found) {
            return std::nullopt;
        }
        node = *found;
        --depthBudget;
    }
    return node;
}

std::optional<std::size_t> countAt(Cursor node, std::span<const std::size_t> path, int depthBudget)
{
    if (path.empty()) {
        const Census census = censusOf(node, depthBudget);
        switch (census.type) {
        case kList:
            return census.lists;
        case kInt32:
            return census.int32s;
        case kInt64:
            return census.int64s;
        case kDouble:
            return census.doubleCount;
        case kString:
            return census.strings;
        case kNoType:
            break;
        }
        return std::nullopt;
    }
    if (path.front() != kEveryElement) {
        int budget = depthBudget;
        const std::optional<Cursor> child = nodeAt(node, path.first(1), budget);
        return child ? countAt(*child, path.subspan(1), budget) : std::nullopt;
    }
    std::optional<std::size_t> total = 0;
    if (depthBudget == 0 || !forEachChild(node, depthBudget, [&](Cursor child) {
            const std::optional<std::size_t> count = countAt(child, path.subspan(1), depthBudget - 1);
            total = count ? std::optional<std::size_t>(*total + *count) : std::nullopt;
            return total.has_value();
        })) {
        return std::nullopt;
    }
    return total;
}

} // namespace

std::optional<std::string_view> WireNodeAt(std::string_view bytes, std::span<const std::size_t> path)
{
    try {
        int depthBudget = kMaxMessageNestingDepth;
        const std::optional<Cursor> node = nodeAt(cursorOf(bytes), path, depthBudget);
        return node ? std::optional<std::string_view>(viewOf(*node)) : std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::optional<std::size_t> CountWireElements(std::string_view bytes, std::span<const std::size_t> path)
{
    try {
        return countAt(cursorOf(bytes), path, kMaxMessageNestingDepth);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

bool ForEachWireElement(std::string_view bytes, const std::function<bool(std::string_view element)>& each)
{
    // What `each` throws is its caller's, not a sign of bytes that do not parse.
    std::exception_ptr thrown;
    bool isList = false;
    try {
        isList = forEachChild(cursorOf(bytes), kMaxMessageNestingDepth, [&](Cursor child) {
            try {
                return each(viewOf(child));
            } catch (...) {
                thrown = std::current_exception();
                return false;
            }
        });
    } catch (const std::runtime_error&) {
        isList = false;
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return isList;
}

RecursiveAttribute DecodeWireTree(std::string_view bytes)
{
    if (bytes.size() > kMaxDecodedPayloadBytes) {
        fail();
    }
    const auto* begin = reinterpret_cast<const Byte*>(bytes.data());
    return decodeMessage(Cursor{begin, begin + bytes.size()}, kMaxMessageNestingDepth);
}

} // namespace Korbalux::RPC
