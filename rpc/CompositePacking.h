#pragma once

// Packing of composite values into the value tree and back: tuples, pairs,
// records, vectors of non-scalar elements, std::map, the counter containers of
// the shared contract, enumerations and range-checked numbers.
//
// Nothing on the wire names a type or a member: sender and receiver agree on the
// shape through the command, and the reader reads against the type it expects.
// A composite is always one LIST node whose children encode its parts in order.
//
//   std::tuple<T...>, std::pair, NamedTuple   LIST, child i = member i
//   record                                   LIST of its members in wire order
//   enumeration                              INT32 with one value
//   std::vector<E>, E an enumeration         one INT32 node
//   std::vector<T>, T a scalar, string,      one node (see RecursiveAttribute.h
//     byte or RemoteId                         and RemoteId.h)
//   std::vector<T>, any other T              LIST, child i = element i
//   std::map, StaticMap, FastMap             LIST[keys as a vector, values as a vector]
//   StaticVector<T, N>                       as std::vector<T>
//
// Records and types of other namespaces provide Pack/Unpack overloads in their
// own namespace; the templates here find them by argument-dependent lookup.
// A record's overloads are usually one line each:
//
//     RecursiveAttribute Pack(const Rec& r) { return RPC::Pack(std::tie(r.a, r.b)); }
//     void Unpack(const RecursiveAttribute& in, Rec& r) { RPC::UnpackStruct(in, std::tie(r.a, r.b)); }
//
// Readers throw, and every exception passes through unchanged:
//   std::runtime_error "Tried to read from empty RecursiveAttribute."  empty handle
//   std::bad_cast                                                       node of another kind
//   std::out_of_range                                                   missing child
//   std::runtime_error kMapLengthMismatch                               key and value lists of
//                                                                       different lengths (any map)
//   std::runtime_error kMapTooManyEntries                               a std::map or FastMap above
//                                                                       kMaxMapEntries (rpc/WireLimits.h)
//   std::out_of_range "StaticVector::assign: given range exceeds capacity."
//   UnknownWireValue                                                    a value its enumeration
//                                                                       does not list (rpc/WireEnum.h)
// What was read before a failure is kept: tuple members of lower index, record
// members already read, vector elements already appended. Maps are only written
// once every check has passed. Callers that must not see half-read values read
// into a fresh local.
//
// Packing and reading touch only the values passed in and the nodes they create;
// they keep no state and take no locks.

#include <concepts>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/FastMap.h"
#include "common/NamedTuple.h"
#include "common/StaticMap.h"
#include "common/StaticVector.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "rpc/WireEnum.h"
#include "rpc/WireLimits.h"

namespace Korbalux::RPC {

inline constexpr const char* kMapLengthMismatch =
    "Deserialization failed for std::map: number of keys != number of values.";
inline constexpr const char* kMapTooManyEntries =
    "Deserialization failed for map: more entries than a reply may carry.";

namespace Detail {

template <std::size_t... I>
using Sequence = std::index_sequence<I...>;

// Element types whose vectors travel as one node and have overloads of their own.
template <typename T>
concept NodeElement = std::same_as<T, int> || std::same_as<T, long> || std::same_as<T, long long> ||
    std::same_as<T, double> || std::same_as<T, std::string> || std::same_as<T, unsigned char> ||
    std::same_as<T, RecursiveAttribute> || std::same_as<T, RemoteId>;

template <typename T>
concept Enumeration = std::is_enum_v<T>;

// Element types whose vectors travel as a LIST of one child per element.
template <typename T>
concept ListElement = !NodeElement<T> && !Enumeration<T>;

} // namespace Detail

// ---- Declarations first, so that composites nest in any order -----------------

template <typename... Ts>
RecursiveAttribute Pack(std::tuple<Ts...>&& members);
template <typename... Ts>
RecursiveAttribute Pack(const std::tuple<Ts...>& members);
template <typename A, typename B>
RecursiveAttribute Pack(std::pair<A, B>&& members);
template <typename A, typename B>
RecursiveAttribute Pack(const std::pair<A, B>& members);
template <typename... Tags>
RecursiveAttribute Pack(const Communication::NamedTuple<Tags...>& members);
template <Detail::Enumeration E>
RecursiveAttribute Pack(E value);
template <Detail::Enumeration E>
RecursiveAttribute Pack(const std::vector<E>& values);
template <Detail::ListElement T>
RecursiveAttribute Pack(const std::vector<T>& elements);
template <Detail::ListElement T>
RecursiveAttribute Pack(std::vector<T>&& elements);
template <typename K, typename V, typename C, typename A>
RecursiveAttribute Pack(const std::map<K, V, C, A>& map);
template <typename T, std::size_t N>
RecursiveAttribute Pack(const Communication::StaticVector<T, N>& elements);
template <typename K, typename V, std::size_t N>
RecursiveAttribute Pack(const Communication::StaticMap<K, V, N>& map);
template <typename K, typename V>
RecursiveAttribute Pack(const Communication::FastMap<K, V>& map);

template <typename... Ts>
void Unpack(const RecursiveAttribute& in, std::tuple<Ts...>& out);
// Changes `out` only when both members were read.
template <typename A, typename B>
void Unpack(const RecursiveAttribute& in, std::pair<A, B>& out);
template <typename... Tags>
void Unpack(const RecursiveAttribute& in, Communication::NamedTuple<Tags...>& out);
template <Detail::Enumeration E>
void Unpack(const RecursiveAttribute& in, E& out);
// Replaces `out`.
template <Detail::Enumeration E>
void Unpack(const RecursiveAttribute& in, std::vector<E>& out);
// Appends to `out`; callers pass an empty vector.
template <Detail::ListElement T>
void Unpack(const RecursiveAttribute& in, std::vector<T>& out);
// Adds to `out`; a key received twice ends with its last value.
template <typename K, typename V, typename C, typename A>
void Unpack(const RecursiveAttribute& in, std::map<K, V, C, A>& out);
// Replaces `out`; unchanged when the list does not fit.
template <typename T, std::size_t N>
void Unpack(const RecursiveAttribute& in, Communication::StaticVector<T, N>& out);
// Replace `out` with the two lists exactly as received (duplicates included).
template <typename K, typename V, std::size_t N>
void Unpack(const RecursiveAttribute& in, Communication::StaticMap<K, V, N>& out);
template <typename K, typename V>
void Unpack(const RecursiveAttribute& in, Communication::FastMap<K, V>& out);

namespace Detail {

// The record reader: member I from child I, straight into the record's fields.
// Extra children are ignored; a missing one throws std::out_of_range.
template <typename Tuple, std::size_t... I>
void UnpackStructImpl(const RecursiveAttribute& in, Tuple&& members, Sequence<I...>)
{
    const std::vector<RecursiveAttribute>& children = in.values<RecursiveAttribute>();
    (Unpack(children.at(I), std::get<I>(members)), ...);
}

template <typename Tuple, std::size_t... I>
RecursiveAttribute PackMembers(Tuple&& members, Sequence<I...>)
{
    std::vector<RecursiveAttribute> children;
    children.reserve(sizeof...(I));
    // The comma fold packs in member order, so a member that refuses to pack
    // (a ranged value out of range) fails after those before it.
    (children.push_back(Pack(std::get<I>(std::forward<Tuple>(members)))), ...);
    return RecursiveAttribute(std::move(children));
}

inline void CheckMapLists(std::size_t keyCount, std::size_t valueCount)
{
    if (keyCount != valueCount) {
        throw std::runtime_error(kMapLengthMismatch);
    }
    if (keyCount > kMaxMapEntries) {
        throw std::runtime_error(kMapTooManyEntries);
    }
}

template <typename Keys, typename Values>
RecursiveAttribute PackTwoLists(Keys&& keys, Values&& values)
{
    std::vector<RecursiveAttribute> children;
    children.reserve(2);
    children.push_back(Pack(std::forward<Keys>(keys)));
    children.push_back(Pack(std::forward<Values>(values)));
    return RecursiveAttribute(std::move(children));
}

} // namespace Detail

// Reads a record through references to its members in wire order:
// UnpackStruct(in, std::tie(r.a, r.b, r.c)).
template <typename... Ts>
void UnpackStruct(const RecursiveAttribute& in, std::tuple<Ts&...>&& members)
{
    Detail::UnpackStructImpl(in, std::move(members), std::index_sequence_for<Ts...>{});
}

// ---- Definitions ---------------------------------------------------------------

// Strings and vectors held by value are moved into the tree; members held by
// reference (a tuple from std::tie) are copied and left alone.
template <typename... Ts>
RecursiveAttribute Pack(std::tuple<Ts...>&& members)
{
    return Detail::PackMembers(std::move(members), std::index_sequence_for<Ts...>{});
}

template <typename... Ts>
RecursiveAttribute Pack(const std::tuple<Ts...>& members)
{
    return Detail::PackMembers(members, std::index_sequence_for<Ts...>{});
}

template <typename A, typename B>
RecursiveAttribute Pack(std::pair<A, B>&& members)
{
    return Pack(std::tuple<A, B>(std::move(members.first), std::move(members.second)));
}

template <typename A, typename B>
RecursiveAttribute Pack(const std::pair<A, B>& members)
{
    return Pack(std::tie(members.first, members.second));
}

template <typename... Tags>
RecursiveAttribute Pack(const Communication::NamedTuple<Tags...>& members)
{
    return Pack(members.asTuple());
}

template <Detail::Enumeration E>
RecursiveAttribute Pack(E value)
{
    return Pack(static_cast<int>(value));
}

template <Detail::Enumeration E>
RecursiveAttribute Pack(const std::vector<E>& values)
{
    std::vector<int> numbers;
    numbers.reserve(values.size());
    for (E value : values) {
        numbers.push_back(static_cast<int>(value));
    }
    return Pack(std::move(numbers));
}

template <Detail::ListElement T>
RecursiveAttribute Pack(const std::vector<T>& elements)
{
    std::vector<RecursiveAttribute> children;
    children.reserve(elements.size());
    for (const T& element : elements) {
        children.push_back(Pack(element));
    }
    return RecursiveAttribute(std::move(children));
}

template <Detail::ListElement T>
RecursiveAttribute Pack(std::vector<T>&& elements)
{
    std::vector<RecursiveAttribute> children;
    children.reserve(elements.size());
    for (T& element : elements) {
        children.push_back(Pack(std::move(element)));
    }
    return RecursiveAttribute(std::move(children));
}

template <typename K, typename V, typename C, typename A>
RecursiveAttribute Pack(const std::map<K, V, C, A>& map)
{
    std::vector<K> keys;
    std::vector<V> values;
    keys.reserve(map.size());
    values.reserve(map.size());
    for (const auto& [key, value] : map) {
        keys.push_back(key);
        values.push_back(value);
    }
    return Detail::PackTwoLists(std::move(keys), std::move(values));
}

template <typename T, std::size_t N>
RecursiveAttribute Pack(const Communication::StaticVector<T, N>& elements)
{
    return Pack(std::vector<T>(elements.begin(), elements.end()));
}

template <typename K, typename V, std::size_t N>
RecursiveAttribute Pack(const Communication::StaticMap<K, V, N>& map)
{
    return Detail::PackTwoLists(map.keys(), map.values());
}

template <typename K, typename V>
RecursiveAttribute Pack(const Communication::FastMap<K, V>& map)
{
    return Detail::PackTwoLists(map.keys(), map.values());
}

template <typename... Ts>
void Unpack(const RecursiveAttribute& in, std::tuple<Ts...>& out)
{
    Detail::UnpackStructImpl(in, out, std::index_sequence_for<Ts...>{});
}

template <typename A, typename B>
void Unpack(const RecursiveAttribute& in, std::pair<A, B>& out)
{
    std::tuple<A, B> fresh{};
    Unpack(in, fresh);
    out.first = std::move(std::get<0>(fresh));
    out.second = std::move(std::get<1>(fresh));
}

template <typename... Tags>
void Unpack(const RecursiveAttribute& in, Communication::NamedTuple<Tags...>& out)
{
    Unpack(in, out.asTuple());
}

template <Detail::Enumeration E>
void Unpack(const RecursiveAttribute& in, E& out)
{
    int number = 0;
    Unpack(in, number);
    CheckWireValue(static_cast<E>(number));
    out = static_cast<E>(number);
}

template <Detail::Enumeration E>
void Unpack(const RecursiveAttribute& in, std::vector<E>& out)
{
    std::vector<int> numbers;
    Unpack(in, numbers);
    std::vector<E> values;
    values.reserve(numbers.size());
    for (int number : numbers) {
        CheckWireValue(static_cast<E>(number));
        values.push_back(static_cast<E>(number));
    }
    out = std::move(values);
}

template <Detail::ListElement T>
void Unpack(const RecursiveAttribute& in, std::vector<T>& out)
{
    const std::vector<RecursiveAttribute>& children = in.values<RecursiveAttribute>();
    out.reserve(out.size() + children.size());
    for (const RecursiveAttribute& child : children) {
        T element{};
        Unpack(child, element);
        out.push_back(std::move(element));
    }
}

template <typename K, typename V, typename C, typename A>
void Unpack(const RecursiveAttribute& in, std::map<K, V, C, A>& out)
{
    std::tuple<std::vector<K>, std::vector<V>> lists;
    Unpack(in, lists);
    auto& [keys, values] = lists;
    Detail::CheckMapLists(keys.size(), values.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out.insert_or_assign(std::move(keys[i]), std::move(values[i]));
    }
}

template <typename T, std::size_t N>
void Unpack(const RecursiveAttribute& in, Communication::StaticVector<T, N>& out)
{
    std::vector<T> elements;
    Unpack(in, elements);
    out.assign(elements.begin(), elements.end());
}

template <typename K, typename V, std::size_t N>
void Unpack(const RecursiveAttribute& in, Communication::StaticMap<K, V, N>& out)
{
    std::tuple<Communication::StaticVector<K, N>, Communication::StaticVector<V, N>> lists;
    Unpack(in, lists);
    auto& [keys, values] = lists;
    Detail::CheckMapLists(keys.size(), values.size());
    out = Communication::StaticMap<K, V, N>(keys, values);
}

template <typename K, typename V>
void Unpack(const RecursiveAttribute& in, Communication::FastMap<K, V>& out)
{
    std::tuple<std::vector<K>, std::vector<V>> lists;
    Unpack(in, lists);
    auto& [keys, values] = lists;
    Detail::CheckMapLists(keys.size(), values.size());
    out = Communication::FastMap<K, V>(std::move(keys), std::move(values));
}

} // namespace Korbalux::RPC
