#pragma once

// Reading a success reply straight from its payload bytes into the result,
// without building its value tree first, for the shapes result records are
// made of. A batched refresh answers with thousands of small records; through
// the tree each costs a dozen nodes allocated, walked and released.
//
// Only the one encoding this project's encoder (rpc/Serialization.h) writes is
// read here: every message starts with its `type`, then carries the one field
// of its kind, numbers packed. Anything else (another result code, an error
// reply, fields in another order, unknown fields, a value of another kind or
// count, a map too long for its type) is left to DecodeReply's full reader, so
// that what a reply means and which error it raises never depend on which of
// the two read it: this reader either gives the value the full reader would
// give, or gives up.
//
// Readable shapes: long long, int, enumerations (INT32), StaticMap and std::map
// of such numbers, std::vector<long long>, a byte string (std::vector<unsigned
// char>, one STRING node holding one string), std::vector of readable elements,
// and records that name their members in wire order through an overload
// `auto WireFields(Record&)` returning std::tie(...) of them, found by
// argument-dependent lookup (communication/ResultRecords.h).
//
// No shared state: calls may run on any thread at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/StaticMap.h"
#include "common/StaticVector.h"
#include "rpc/ResultCode.h"
#include "rpc/WireEnum.h"
#include "rpc/WireLimits.h"

namespace Korbalux::RPC::Canonical {

// Thrown by the readers below when the bytes are not what they expect; never
// leaves TryDecodeSuccess.
struct NotCanonical {};

[[noreturn]] inline void GiveUp() { throw NotCanonical{}; }

// The node kinds as the `type` field numbers them.
enum class Kind : std::uint8_t { List = 1, Int32 = 2, Int64 = 3, String = 5 };

inline constexpr std::uint8_t kTypeTag = (1 << 3) | 0;
inline constexpr std::uint8_t kListTag = (2 << 3) | 2;
inline constexpr std::uint8_t kInt32PackedTag = (3 << 3) | 2;
inline constexpr std::uint8_t kInt64PackedTag = (4 << 3) | 2;
inline constexpr std::uint8_t kStringTag = (6 << 3) | 2;
inline constexpr int kMaxVarintBytes = 10;
// Message and block lengths: at most five bytes, as the protobuf parser reads them.
inline constexpr int kMaxLengthBytes = 5;

// One bounded region of the payload; every read checks the end first.
struct Cursor {
    const std::uint8_t* p;
    const std::uint8_t* end;

    bool atEnd() const { return p == end; }

    std::uint8_t byte()
    {
        if (p == end) {
            GiveUp();
        }
        return *p++;
    }

    // Bits past 64 are dropped, as by the protobuf parser.
    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            const std::uint8_t b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
            if (b < 0x80) {
                return value;
            }
        }
        GiveUp();
    }

    // A length prefix and the region it covers, which lies inside this one.
    Cursor delimited()
    {
        std::uint64_t size = 0;
        for (int i = 0;; ++i) {
            if (i == kMaxLengthBytes) {
                GiveUp();
            }
            const std::uint8_t b = byte();
            size |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
            if (b < 0x80) {
                break;
            }
        }
        if (size > static_cast<std::uint64_t>(end - p)) {
            GiveUp();
        }
        const Cursor inner{p, p + size};
        p += size;
        return inner;
    }
};

// The next element of a list node's body, as the body of its own message, its
// `type` already checked against `kind`.
inline Cursor Element(Cursor& list, Kind kind)
{
    if (list.byte() != kListTag) {
        GiveUp();
    }
    Cursor node = list.delimited();
    if (node.byte() != kTypeTag || node.byte() != static_cast<std::uint8_t>(kind)) {
        GiveUp();
    }
    return node;
}

// The packed block of a number node (empty when it has no numbers); the node
// must end with it.
inline Cursor Numbers(Cursor node, std::uint8_t packedTag)
{
    if (node.atEnd()) {
        return node;
    }
    if (node.byte() != packedTag) {
        GiveUp();
    }
    const Cursor block = node.delimited();
    if (!node.atEnd()) {
        GiveUp();
    }
    return block;
}

// The number kinds: the node they travel in and how a varint becomes one.
template <typename T>
struct NumberKind;

template <>
struct NumberKind<long long> {
    static constexpr Kind kKind = Kind::Int64;
    static constexpr std::uint8_t kTag = kInt64PackedTag;
    static long long from(std::uint64_t raw) { return static_cast<long long>(raw); }
};

template <>
struct NumberKind<int> {
    static constexpr Kind kKind = Kind::Int32;
    static constexpr std::uint8_t kTag = kInt32PackedTag;
    static int from(std::uint64_t raw) { return static_cast<int>(raw); }
};

// A value its enumeration does not list is left to the full reader, which
// says what it is (rpc/WireEnum.h).
template <typename E>
requires std::is_enum_v<E>
struct NumberKind<E> {
    static constexpr Kind kKind = Kind::Int32;
    static constexpr std::uint8_t kTag = kInt32PackedTag;
    static E from(std::uint64_t raw)
    {
        const E value = static_cast<E>(static_cast<int>(raw));
        if (!IsKnownWireValue(value)) {
            GiveUp();
        }
        return value;
    }
};

template <typename T>
concept Number = requires
{
    NumberKind<T>::kKind;
};

// Appends every number of a number node to `out`; gives up past `limit`
// numbers.
template <Number T, typename List>
void ReadNumbers(Cursor element, List& out, std::size_t limit)
{
    Cursor block = Numbers(element, NumberKind<T>::kTag);
    while (!block.atEnd()) {
        if (out.size() == limit) {
            GiveUp();
        }
        out.push_back(NumberKind<T>::from(block.varint()));
    }
}

// ---- Readers: `element` is the body of the value's message, type checked ------

template <typename T>
struct Shape;

// A reader of a value of type T from the next element of a list node.
template <typename T>
concept Readable = requires(Cursor& list, T& out)
{
    Shape<T>::read(list, out);
};

template <Number T>
struct Shape<T> {
    static void read(Cursor& list, T& out)
    {
        Cursor block = Numbers(Element(list, NumberKind<T>::kKind), NumberKind<T>::kTag);
        // A scalar is its node's only number: extra ones the full reader ignores.
        out = NumberKind<T>::from(block.varint());
        if (!block.atEnd()) {
            GiveUp();
        }
    }
};

template <>
struct Shape<std::vector<long long>> {
    static void read(Cursor& list, std::vector<long long>& out)
    {
        ReadNumbers<long long>(Element(list, Kind::Int64), out, kMaxDecodedPayloadBytes);
    }
};

// A captured frame's bytes: the node's one string. None, or more than one (the
// full reader takes the first), is the full reader's to judge.
template <>
struct Shape<std::vector<unsigned char>> {
    static void read(Cursor& list, std::vector<unsigned char>& out)
    {
        Cursor node = Element(list, Kind::String);
        if (node.byte() != kStringTag) {
            GiveUp();
        }
        const Cursor bytes = node.delimited();
        if (!node.atEnd()) {
            GiveUp();
        }
        out.assign(bytes.p, bytes.end);
    }
};

template <Number K, Number V, std::size_t N>
struct Shape<Communication::StaticMap<K, V, N>> {
    static void read(Cursor& list, Communication::StaticMap<K, V, N>& out)
    {
        Cursor map = Element(list, Kind::List);
        Communication::StaticVector<K, N> keys;
        Communication::StaticVector<V, N> values;
        ReadNumbers<K>(Element(map, NumberKind<K>::kKind), keys, N);
        ReadNumbers<V>(Element(map, NumberKind<V>::kKind), values, N);
        if (!map.atEnd() || keys.size() != values.size()) {
            GiveUp();
        }
        out = Communication::StaticMap<K, V, N>(keys, values);
    }
};

template <Number K, Number V>
struct Shape<std::map<K, V>> {
    static void read(Cursor& list, std::map<K, V>& out)
    {
        Cursor map = Element(list, Kind::List);
        std::vector<K> keys;
        std::vector<V> values;
        ReadNumbers<K>(Element(map, NumberKind<K>::kKind), keys, kMaxMapEntries);
        ReadNumbers<V>(Element(map, NumberKind<V>::kKind), values, kMaxMapEntries);
        if (!map.atEnd() || keys.size() != values.size()) {
            GiveUp();
        }
        for (std::size_t n = 0; n < keys.size(); ++n) {
            out.insert_or_assign(keys[n], values[n]);
        }
    }
};

template <typename T>
requires(!Number<T>) && Readable<T> struct Shape<std::vector<T>> {
    static void read(Cursor& list, std::vector<T>& out)
    {
        Cursor elements = Element(list, Kind::List);
        while (!elements.atEnd()) {
            T element{};
            Shape<T>::read(elements, element);
            out.push_back(std::move(element));
        }
    }
};

template <typename Fields>
struct AllReadable : std::false_type {
};
template <typename... Field>
struct AllReadable<std::tuple<Field&...>> : std::bool_constant<(Readable<Field> && ...)> {
};

// A record whose members are all readable.
template <typename Record>
concept Described = requires(Record& record)
{
    WireFields(record);
}
&&AllReadable<decltype(WireFields(std::declval<Record&>()))>::value;

template <typename Record>
requires Described<Record>
struct Shape<Record> {
    static void read(Cursor& list, Record& out)
    {
        Cursor members = Element(list, Kind::List);
        std::apply([&members](auto&... field) { (Shape<std::decay_t<decltype(field)>>::read(members, field), ...); },
                   WireFields(out));
        // Extra members are the full reader's to judge.
        if (!members.atEnd()) {
            GiveUp();
        }
    }
};

// Opens a reply: true when `payload` starts as the encoder writes a code-100
// reply (LIST[INT32 code, value]) and fits the payload limit; `reply` then
// stands before the value.
inline bool OpenSuccess(std::string_view payload, ResultCode success, Cursor& reply)
{
    if (payload.size() > kMaxDecodedPayloadBytes) {
        return false;
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(payload.data());
    reply = Cursor{begin, begin + payload.size()};
    if (reply.byte() != kTypeTag || reply.byte() != static_cast<std::uint8_t>(Kind::List)) {
        return false;
    }
    int code = 0;
    Shape<int>::read(reply, code);
    return code == success;
}

// The value of a code-100 reply when `payload` is exactly in the encoder's form
// and holds a T; nothing otherwise (see the top of this file).
template <Readable T>
std::optional<T> TryDecodeSuccess(std::string_view payload, ResultCode success)
{
    try {
        Cursor reply{};
        if (!OpenSuccess(payload, success, reply)) {
            return std::nullopt;
        }
        std::optional<T> value(std::in_place);
        Shape<T>::read(reply, *value);
        if (!reply.atEnd()) {
            return std::nullopt;
        }
        return value;
    } catch (const NotCanonical&) {
        return std::nullopt;
    }
}

// Reads a code-100 reply whose value is a list of Records one record at a time,
// each into a fresh local handed to sink(index, record), without building the
// list: gives the number of records, or nothing when TryDecodeSuccess would give
// nothing. The sink may have been called for the records before a fault, so a
// caller that must change nothing on a bad reply runs it once with a sink that
// keeps nothing, then again. What the sink throws passes through.
template <Readable Record, typename Sink>
std::optional<std::size_t> TryReadEach(std::string_view payload, ResultCode success, Sink&& sink)
{
    try {
        Cursor reply{};
        if (!OpenSuccess(payload, success, reply)) {
            return std::nullopt;
        }
        Cursor records = Element(reply, Kind::List);
        if (!reply.atEnd()) {
            return std::nullopt;
        }
        std::size_t count = 0;
        while (!records.atEnd()) {
            Record record{};
            Shape<Record>::read(records, record);
            sink(count, static_cast<const Record&>(record));
            ++count;
        }
        return count;
    } catch (const NotCanonical&) {
        return std::nullopt;
    }
}

} // namespace Korbalux::RPC::Canonical

namespace Korbalux::RPC {

// A reply handed over undecoded, to a caller that reads it in place (a batched
// refresh reads its records straight into the result objects): the payload,
// and the command and mapper to decode it with as DecodeReply would.
struct UndecodedReply {
    std::string command;
    std::string payload;
    ExceptionMapper mapper;
};

} // namespace Korbalux::RPC
