#pragma once

// Writing result records straight into reply bytes, without building their
// value tree first: the writer's side of rpc/RecordDecoding.h. A batched read
// answers with tens of thousands of small records; through the tree each
// costs a dozen nodes allocated, sized, written and released.
//
// The bytes are exactly those Serialize(Pack(value)) gives for the same value
// (rpc/Serialization.h, rpc/CompositePacking.h): `type` first, then the one
// field of the node's kind, numbers packed and only when there are some,
// negative numbers as ten-byte varints, and lengths as the shortest varint.
//
// Writable shapes are those RecordDecoding.h reads: long long, int,
// enumerations (INT32), StaticMap and std::map of such numbers,
// std::vector<long long>, a byte string (std::vector<unsigned char>),
// std::vector of writable elements, and records that
// name their members in wire order through `WireFields(Record&)`
// (communication/ResultRecords.h).
//
// No shared state: calls may run on any thread at once.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "rpc/RecordDecoding.h"

namespace Korbalux::RPC::Canonical {

inline std::size_t VarintBytes(std::uint64_t value)
{
    return (static_cast<std::size_t>(std::bit_width(value | 1)) + 6) / 7;
}

inline std::uint8_t* WriteVarint(std::uint8_t* p, std::uint64_t value)
{
    while (value >= 0x80) {
        *p++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(value);
    return p;
}

// A number as its varint carries it: int32 and enumerations sign-extended.
template <Number T>
std::uint64_t RawNumber(T value)
{
    if constexpr (std::is_enum_v<T>) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<int>(value)));
    } else {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    }
}

// A number node over `count` numbers taken from `at(i)`.
template <Number T, typename At>
struct NumberNode {
    std::size_t count;
    At at;

    std::size_t blockBytes() const
    {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bytes += VarintBytes(RawNumber<T>(at(i)));
        }
        return bytes;
    }
    std::size_t bodyBytes() const
    {
        const std::size_t block = blockBytes();
        return 2 + (block == 0 ? 0 : 1 + VarintBytes(block) + block);
    }
    std::uint8_t* writeBody(std::uint8_t* p) const
    {
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(NumberKind<T>::kKind);
        const std::size_t block = blockBytes();
        if (block != 0) {
            *p++ = NumberKind<T>::kTag;
            p = WriteVarint(p, block);
            for (std::size_t i = 0; i < count; ++i) {
                p = WriteVarint(p, RawNumber<T>(at(i)));
            }
        }
        return p;
    }
};

template <Number T, typename At>
NumberNode<T, At> Numbers(std::size_t count, At at)
{
    return NumberNode<T, At>{count, at};
}

// ---- Forms: the body of a value's message, and its size ----------------------

template <typename T>
struct Form;

template <typename T>
concept Writable = requires(const T& value, std::uint8_t* p)
{
    {
        Form<T>::bodyBytes(value)
        } -> std::same_as<std::size_t>;
    {
        Form<T>::writeBody(p, value)
        } -> std::same_as<std::uint8_t*>;
};

// A value as the element of a list: the list tag, its length, its body.
template <Writable T>
std::size_t ElementBytes(const T& value)
{
    const std::size_t body = Form<T>::bodyBytes(value);
    return 1 + VarintBytes(body) + body;
}

template <Writable T>
std::uint8_t* WriteElement(std::uint8_t* p, const T& value)
{
    *p++ = kListTag;
    p = WriteVarint(p, Form<T>::bodyBytes(value));
    return Form<T>::writeBody(p, value);
}

// A node made of two number nodes (a map's keys and values): its body size and body.
template <typename Keys, typename Values>
std::size_t PairBodyBytes(const Keys& keys, const Values& values)
{
    const std::size_t keyBody = keys.bodyBytes();
    const std::size_t valueBody = values.bodyBytes();
    return 2 + 1 + VarintBytes(keyBody) + keyBody + 1 + VarintBytes(valueBody) + valueBody;
}

template <typename Node>
std::uint8_t* WriteNodeElement(std::uint8_t* p, const Node& node)
{
    *p++ = kListTag;
    p = WriteVarint(p, node.bodyBytes());
    return node.writeBody(p);
}

template <typename Keys, typename Values>
std::uint8_t* WritePairBody(std::uint8_t* p, const Keys& keys, const Values& values)
{
    *p++ = kTypeTag;
    *p++ = static_cast<std::uint8_t>(Kind::List);
    p = WriteNodeElement(p, keys);
    return WriteNodeElement(p, values);
}

template <Number T>
struct Form<T> {
    static auto node(const T& value)
    {
        return Numbers<T>(1, [&value](std::size_t) { return value; });
    }
    static std::size_t bodyBytes(const T& value) { return node(value).bodyBytes(); }
    static std::uint8_t* writeBody(std::uint8_t* p, const T& value) { return node(value).writeBody(p); }
};

template <>
struct Form<std::vector<long long>> {
    static auto node(const std::vector<long long>& values)
    {
        return Numbers<long long>(values.size(), [&values](std::size_t i) { return values[i]; });
    }
    static std::size_t bodyBytes(const std::vector<long long>& values) { return node(values).bodyBytes(); }
    static std::uint8_t* writeBody(std::uint8_t* p, const std::vector<long long>& values)
    {
        return node(values).writeBody(p);
    }
};

// A STRING node holding the one string, as Pack writes a byte vector.
template <>
struct Form<std::vector<unsigned char>> {
    static std::size_t bodyBytes(const std::vector<unsigned char>& bytes)
    {
        return 2 + 1 + VarintBytes(bytes.size()) + bytes.size();
    }
    static std::uint8_t* writeBody(std::uint8_t* p, const std::vector<unsigned char>& bytes)
    {
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(Kind::String);
        *p++ = kStringTag;
        p = WriteVarint(p, bytes.size());
        if (!bytes.empty()) {
            std::memcpy(p, bytes.data(), bytes.size());
        }
        return p + bytes.size();
    }
};

template <Number K, Number V, std::size_t N>
struct Form<Communication::StaticMap<K, V, N>> {
    using Map = Communication::StaticMap<K, V, N>;
    static auto keys(const Map& map)
    {
        return Numbers<K>(map.keys().size(), [&map](std::size_t i) { return map.keys()[i]; });
    }
    static auto values(const Map& map)
    {
        return Numbers<V>(map.values().size(), [&map](std::size_t i) { return map.values()[i]; });
    }
    static std::size_t bodyBytes(const Map& map) { return PairBodyBytes(keys(map), values(map)); }
    static std::uint8_t* writeBody(std::uint8_t* p, const Map& map) { return WritePairBody(p, keys(map), values(map)); }
};

// Walked in key order, as Pack lists a std::map.
template <Number K, Number V>
struct Form<std::map<K, V>> {
    using Map = std::map<K, V>;
    template <bool Key>
    struct Walk {
        const Map& map;
        std::size_t bodyBytes() const
        {
            std::size_t block = 0;
            for (const auto& entry : map) {
                block += VarintBytes(raw(entry));
            }
            return 2 + (block == 0 ? 0 : 1 + VarintBytes(block) + block);
        }
        std::uint8_t* writeBody(std::uint8_t* p) const
        {
            using T = std::conditional_t<Key, K, V>;
            *p++ = kTypeTag;
            *p++ = static_cast<std::uint8_t>(NumberKind<T>::kKind);
            std::size_t block = 0;
            for (const auto& entry : map) {
                block += VarintBytes(raw(entry));
            }
            if (block != 0) {
                *p++ = NumberKind<T>::kTag;
                p = WriteVarint(p, block);
                for (const auto& entry : map) {
                    p = WriteVarint(p, raw(entry));
                }
            }
            return p;
        }
        static std::uint64_t raw(const typename Map::value_type& entry)
        {
            if constexpr (Key) {
                return RawNumber<K>(entry.first);
            } else {
                return RawNumber<V>(entry.second);
            }
        }
    };
    static std::size_t bodyBytes(const Map& map) { return PairBodyBytes(Walk<true>{map}, Walk<false>{map}); }
    static std::uint8_t* writeBody(std::uint8_t* p, const Map& map)
    {
        return WritePairBody(p, Walk<true>{map}, Walk<false>{map});
    }
};

template <typename T>
requires(!Number<T>) && Writable<T> struct Form<std::vector<T>> {
    static std::size_t bodyBytes(const std::vector<T>& elements)
    {
        std::size_t bytes = 2;
        for (const T& element : elements) {
            bytes += ElementBytes(element);
        }
        return bytes;
    }
    static std::uint8_t* writeBody(std::uint8_t* p, const std::vector<T>& elements)
    {
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(Kind::List);
        for (const T& element : elements) {
            p = WriteElement(p, element);
        }
        return p;
    }
};

// WireFields takes the record by reference to fill it; writing only reads
// through the references it ties.
template <typename Record>
auto ConstFields(const Record& record)
{
    return WireFields(const_cast<Record&>(record));
}

template <typename Fields>
struct AllWritable : std::false_type {
};
template <typename... Field>
struct AllWritable<std::tuple<Field&...>> : std::bool_constant<(Writable<Field> && ...)> {
};

template <typename Record>
concept WritableRecord = requires(Record& record)
{
    WireFields(record);
}
&&AllWritable<decltype(WireFields(std::declval<Record&>()))>::value;

template <typename Record>
requires WritableRecord<Record>
struct Form<Record> {
    static std::size_t bodyBytes(const Record& record)
    {
        return std::apply([](const auto&... field) { return std::size_t{2} + (ElementBytes(field) + ... + 0); },
                          ConstFields(record));
    }
    static std::uint8_t* writeBody(std::uint8_t* p, const Record& record)
    {
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(Kind::List);
        std::apply([&p](const auto&... field) { ((p = WriteElement(p, field)), ...); }, ConstFields(record));
        return p;
    }
};

// The payload of a reply with result code `code` whose value is a list of
// records, written one record at a time as they are made, so that a batch of
// any length is never held twice beside its bytes. The records are written
// behind room for the reply's head, whose length is known only at the end; the
// head then goes right before them and the bytes move forward by the room left
// over, in place: no second buffer of megabytes to fault in and copy to.
class RecordListReply {
public:
    // `expectedRecords` sizes the buffer after the first record, when known.
    explicit RecordListReply(std::size_t expectedRecords = 0) : expected_(expectedRecords), bytes_(kHeadRoom, '\0') {}

    template <Writable Record>
    void append(const Record& record)
    {
        // Sized once, for both the room and the element's length.
        const std::size_t body = Form<Record>::bodyBytes(record);
        reserve(1 + VarintBytes(body) + body);
        auto* begin = reinterpret_cast<std::uint8_t*>(bytes_.data());
        std::uint8_t* p = begin + used_;
        *p++ = kListTag;
        p = WriteVarint(p, body);
        used_ = static_cast<std::size_t>(Form<Record>::writeBody(p, record) - begin);
    }

    std::string finish(ResultCode code) &&
    {
        const std::size_t recordBytes = used_ - kHeadRoom;
        // LIST[INT32 code, LIST[records]]: the reply's type, its code, then the
        // list's own tag, length and type before the records.
        std::uint8_t head[kHeadRoom];
        std::uint8_t* p = head;
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(Kind::List);
        p = WriteElement(p, static_cast<int>(code));
        *p++ = kListTag;
        p = WriteVarint(p, 2 + recordBytes);
        *p++ = kTypeTag;
        *p++ = static_cast<std::uint8_t>(Kind::List);
        const auto headBytes = static_cast<std::size_t>(p - head);
        std::memcpy(bytes_.data() + kHeadRoom - headBytes, head, headBytes);
        bytes_.resize(used_);
        bytes_.erase(0, kHeadRoom - headBytes);
        return std::move(bytes_);
    }

private:
    // The longest head: the reply's type (2); the code's element (at most 16:
    // tag, length, type, block tag, block length, a ten-byte varint); the
    // list's tag (1), length (at most 10) and type (2).
    static constexpr std::size_t kHeadRoom = 2 + 16 + 1 + kMaxVarintBytes + 2;

    void reserve(std::size_t bytes)
    {
        if (bytes_.size() - used_ >= bytes) {
            return;
        }
        bytes_.resize(std::max({2 * bytes_.size(), used_ + bytes, kHeadRoom + bytes * expected_}));
    }

    std::size_t expected_;
    // The head's room, the records up to used_, then room for more.
    std::string bytes_;
    std::size_t used_ = kHeadRoom;
};

// The payload of a reply with result code `code` whose value is `value`:
// LIST[INT32 code, value], as the value's tree would be written.
template <Writable T>
std::string EncodeReply(const T& value, ResultCode code)
{
    const int codeValue = static_cast<int>(code);
    const std::size_t bytes = 2 + ElementBytes(codeValue) + ElementBytes(value);
    std::string payload(bytes, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(payload.data());
    *p++ = kTypeTag;
    *p++ = static_cast<std::uint8_t>(Kind::List);
    p = WriteElement(p, codeValue);
    WriteElement(p, value);
    return payload;
}

} // namespace Korbalux::RPC::Canonical
