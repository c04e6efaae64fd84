#pragma once

// Values that cannot be true, refused where a reply is read, and texts a
// script may not send because the protocol that carries them has no room for
// them. One place per shape: a number in a closed range, a count, a text of
// bounded length, the counts of a counter map.
//
// A reply that decoded but holds what no server may answer (a negative count,
// a session id no 16-bit field holds, an address text longer than any address)
// is refused through Client::refuseReply: a TechnicalError "Malformed reply to
// <command>: <problem>" through the connection's mapper, as a reply that
// cannot be decoded is. Only what cannot be true is refused: what a real server
// may send (a latency below zero between clocks that differ, a session id 0)
// passes unchanged.
//
// Threads: any; the checks hold no state.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/core/EnumNames.h"
#include "communication/CounterKind.h"
#include "rpc/Client.h"

namespace API::Checks {

// ---- Problem texts: nothing when the value may be true ----------------------

// "<what> <value>, none of <low> to <high>".
std::optional<std::string> OutsideRange(std::string_view what, long long value, long long low, long long high);
// "<what> <value>, negative".
std::optional<std::string> Negative(std::string_view what, long long value);
// "<what> of <bytes> bytes, more than <maxBytes>".
std::optional<std::string> LongerThan(std::string_view what, std::size_t bytes, std::size_t maxBytes);

// The longest text a problem repeats; a longer one is told by its length.
inline constexpr std::size_t kShownTextBytes = 64;

// "<what> "<text>", none of <names>" when `text` equals none of `names`
// regardless of letter case, the text escaped as log lines escape theirs (a
// server's text cannot break the message); one longer than kShownTextBytes
// "<what> of <bytes> bytes, none of <names>".
std::optional<std::string> NoneOf(std::string_view what, const std::string& text,
                                  std::span<const std::string_view> names);

// The same over the names of an enumeration's table (api/core/EnumNames.h).
template <typename E, std::size_t N>
std::optional<std::string> NoneOf(std::string_view what, const std::string& text, const Detail::EnumName<E> (&table)[N])
{
    std::array<std::string_view, N> names;
    for (std::size_t n = 0; n < N; ++n) {
        names[n] = table[n].name;
    }
    return NoneOf(what, text, names);
}

// ---- Reply side: the value unchanged, or the reply of Cmd refused -----------

template <typename Cmd>
void RefuseIf(const Korbalux::RPC::Client& client, const std::optional<std::string>& problem)
{
    if (problem) {
        client.refuseReply<Cmd>(*problem);
    }
}

template <typename Cmd, typename T>
T InRange(const Korbalux::RPC::Client& client, T value, long long low, long long high, std::string_view what)
{
    RefuseIf<Cmd>(client, OutsideRange(what, static_cast<long long>(value), low, high));
    return value;
}

template <typename Cmd, typename T>
T NotNegative(const Korbalux::RPC::Client& client, T value, std::string_view what)
{
    RefuseIf<Cmd>(client, Negative(what, static_cast<long long>(value)));
    return value;
}

template <typename Cmd>
std::string NoLongerThan(const Korbalux::RPC::Client& client, std::string text, std::size_t maxBytes,
                         std::string_view what)
{
    RefuseIf<Cmd>(client, LongerThan(what, text.size(), maxBytes));
    return text;
}

// ---- Counter maps ----------------------------------------------------------

// Whether the counter-id table of Id says which ids count (KindOf, see
// communication/CounterKind.h). A family without one has no counts to check.
template <typename Id>
concept CountKindsKnown = requires(Id id)
{
    {
        KindOf(id)
        } -> std::same_as<Korbalux::Communication::CounterKind>;
};

// "<counter> <value>, negative" for one entry of a counter map when its id is
// a count and its value below zero.
template <typename Id, typename Value>
std::optional<std::string> NegativeCountEntry(Id id, Value value)
{
    if constexpr (CountKindsKnown<Id>) {
        if (value < 0 && KindOf(id) == Korbalux::Communication::CounterKind::Count) {
            std::ostringstream name;
            if constexpr (requires { name << id; }) {
                name << id;
            } else {
                name << "counter " << static_cast<long long>(id);
            }
            return Negative(name.str(), static_cast<long long>(value));
        }
    }
    return std::nullopt;
}

// The first entry of `counters` (a library counter map or a std::map) whose
// id its family counts and whose value is below zero. Every entry is looked
// at, a repeated id's too: a record holding a negative count anywhere cannot
// be true, whichever entry a getter reads.
template <typename Map>
std::optional<std::string> NegativeCount(const Map& counters)
{
    if constexpr (requires { counters.keys(); }) {
        const std::size_t size = counters.size();
        for (std::size_t n = 0; n < size; ++n) {
            if (auto problem = NegativeCountEntry(counters.keys()[n], counters.values()[n])) {
                return problem;
            }
        }
    } else {
        for (const auto& [id, value] : counters) {
            if (auto problem = NegativeCountEntry(id, value)) {
                return problem;
            }
        }
    }
    return std::nullopt;
}

// The first per-size count below zero of a map from frame size to count.
template <typename SizeMap>
std::optional<std::string> NegativeSizeCount(const SizeMap& perSize)
{
    for (const auto& [size, count] : perSize) {
        if (count < 0) {
            return Negative("count of frame size " + std::to_string(size), count);
        }
    }
    return std::nullopt;
}

// ---- Script side -----------------------------------------------------------

// Refuses, before anything is sent, a text that the protocol carrying it cannot
// hold: PrivateExceptions::OutOfRange (a ConfigError) "<what> of <bytes> bytes,
// more than <maxBytes>". The text itself is not repeated: it may be a secret.
void RequireNoLongerThan(const std::string& text, std::size_t maxBytes, std::string_view what);

} // namespace API::Checks
