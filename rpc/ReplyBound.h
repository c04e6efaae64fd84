#pragma once

// How many elements a reply may hold in one of its lists, counted on the
// reply's bytes before anything of it is decoded (rpc/WireDecoder.h): a reply
// beyond its bound is refused for the cost of one walk over its bytes, without
// the value tree and the records its members would have made. A command
// declares its bound beside the reason for its limit (`kReplyBound` of a
// command type, communication/commands/); the client applies it to the
// command's reply, and to each record of its batched form.
//
// No shared state: calls may run on any thread at once.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rpc/WireDecoder.h"

namespace Korbalux::RPC {

struct ReplyListBound {
    // From the reply's value (a batched reply: from each of its records) to the
    // node counted: positions of LIST elements, kEveryElement for every
    // element, whose counts add up. Empty: the value itself.
    std::span<const std::size_t> path;
    // The most elements the node, or the nodes together, may hold.
    std::size_t most;
    // What an element is, in the plural ("devices").
    const char* what;
    // Another list of the same reply with a bound of its own, counted after
    // this one; none when null. Points to a constant, as the path does.
    const ReplyListBound* next = nullptr;
};

// "<count> <what>, more than <most>" for the first bound of the chain whose
// path holds more elements in the success reply (code 100) in `payload`;
// nothing when none does, when the payload is no success reply, or where
// nothing is at a path (decoding then says what the reply is).
std::optional<std::string> ReplyBoundProblem(std::string_view payload, const ReplyListBound& bound);

// The same for each record of a batched success reply, whose value is a LIST
// of records: "record <n>: <problem>" for the first record beyond a bound.
std::optional<std::string> BatchedReplyBoundProblem(std::string_view payload, const ReplyListBound& bound);

// The number of records a batched success reply holds, counted on its bytes;
// nothing when the payload is no success reply or its value no LIST.
std::optional<std::size_t> BatchedReplyRecordCount(std::string_view payload);

} // namespace Korbalux::RPC
