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

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/Client.h"

namespace API::Checks {

// ---- Problem texts: nothing when the value may be true ----------------------

// "<what> <value>, none of <low> to <high>".
std::optional<std::string> OutsideRange(std::string_view what, long long value, long long low, long long high);
// "<what> <value>, negative".
std::optional<std::string> Negative(std::string_view what, long long value);
// "<what> of <bytes> bytes, more than <maxBytes>".
std::optional<std::string> LongerThan(std::string_view what, std::size_t bytes, std::size_t maxBytes);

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

// The ids of a counter family that count frames, bytes or events: never below
// zero. Time stamps, latencies, intervals and sizes are not among them, nor is
// anything of a family that names none of these counts.
template <typename Id>
const std::vector<Id>& CountIds()
{
    static const std::vector<Id> ids = [] {
        std::vector<Id> counts;
        if constexpr (requires { Id::PacketCount; }) {
            counts.push_back(Id::PacketCount);
        }
        if constexpr (requires { Id::ByteCount; }) {
            counts.push_back(Id::ByteCount);
        }
        if constexpr (requires { Id::ErrorCount; }) {
            counts.push_back(Id::ErrorCount);
        }
        if constexpr (requires { Id::PacketCountInvalid; }) {
            counts.push_back(Id::PacketCountInvalid);
        }
        if constexpr (requires { Id::PacketCountBelowMinimum; }) {
            counts.push_back(Id::PacketCountBelowMinimum);
            counts.push_back(Id::PacketCountAboveMaximum);
        }
        if constexpr (requires { Id::OutOfSequenceCount; }) {
            counts.push_back(Id::OutOfSequenceCount);
            counts.push_back(Id::InvalidSequenceCount);
            counts.push_back(Id::MissingPacketCount);
        }
        if constexpr (requires { Id::BucketCount; }) {
            counts.push_back(Id::BucketCount);
        }
        return counts;
    }();
    return ids;
}

// The first count of `counters` below zero, as the getters read it (the first
// entry of an id).
template <typename Map>
std::optional<std::string> NegativeCount(const Map& counters)
{
    for (const auto id : CountIds<typename Map::key_type>()) {
        const typename Map::mapped_type* value = nullptr;
        if constexpr (requires { value = counters.find(id); }) {
            value = counters.find(id); // the library's maps answer a pointer
        } else if (const auto found = counters.find(id); found != counters.end()) {
            value = &found->second;
        }
        if (value != nullptr && *value < 0) {
            std::ostringstream name;
            if constexpr (requires { name << id; }) {
                name << id;
            } else {
                name << "counter " << static_cast<long long>(id);
            }
            return Negative(name.str(), static_cast<long long>(*value));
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
