/*
 * Holds a success reply's lists to their limits by walking its encoded bytes. Each entry point
 * first cuts the value out of the payload, then counts elements in that value or in its records;
 * only the small result code node is decoded into a tree. An absent result can mean either that
 * the reply is within bounds or that it is no success reply, so callers cannot take it as proof of
 * success.
 */
#include "rpc/ReplyBound.h"

#include <array>
#include <exception>
#include <vector>

#include "rpc/Client.h"

namespace Korbalux::RPC {

namespace {

// The value of a success reply (LIST[INT32 100, value, ...]); nothing for any
// other reply. Only the code is decoded, a node of one number.
std::optional<std::string_view> SuccessValue(std::string_view payload)
{
    static constexpr std::array<std::size_t, 1> kCode{0};
    static constexpr std::array<std::size_t, 1> kValue{1};
    const std::optional<std::string_view> code = WireNodeAt(payload, kCode);
    if (!code) {
        return std::nullopt;
    }
    try {
        const RecursiveAttribute tree = DecodeWireTree(*code);
        const std::vector<int>& numbers = tree.values<int>();
        // The empty test must come first, since front() on an empty vector is undefined.
        if (numbers.empty() || numbers.front() != Client::kResultSuccess) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return WireNodeAt(payload, kValue);
}

std::optional<std::string> Beyond(std::string_view value, const ReplyListBound& first)
{
    for (const ReplyListBound* bound = &first; bound != nullptr; bound = bound->next) {
        const std::optional<std::size_t> count = CountWireElements(value, bound->path);
        // The limit itself is allowed: with most = 3, three elements pass and four give "4
        // devices, more than 3". A path without a count is skipped, and the rest of the chain is
        // still checked.
        if (count && *count > bound->most) {
            return std::to_string(*count) + " " + bound->what + ", more than " + std::to_string(bound->most);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReplyBoundProblem(std::string_view payload, const ReplyListBound& bound)
{
    const std::optional<std::string_view> value = SuccessValue(payload);
    return value ? Beyond(*value, bound) : std::nullopt;
}

std::optional<std::string> BatchedReplyBoundProblem(std::string_view payload, const ReplyListBound& bound)
{
    const std::optional<std::string_view> value = SuccessValue(payload);
    if (!value) {
        return std::nullopt;
    }
    std::optional<std::string> problem;
    std::size_t n = 0;
    ForEachWireElement(*value, [&](std::string_view record) {
        if (std::optional<std::string> beyond = Beyond(record, bound)) {
            problem = "record " + std::to_string(n) + ": " + *beyond;
            // Stops the walk at the first offending record. n counts the records that passed, so
            // numbering starts at zero: a fault in the third reads "record 2: ...".
            return false;
        }
        ++n;
        return true;
    });
    return problem;
}

std::optional<std::size_t> BatchedReplyRecordCount(std::string_view payload)
{
    const std::optional<std::string_view> value = SuccessValue(payload);
    if (!value) {
        return std::nullopt;
    }
    std::size_t records = 0;
    const bool isList = ForEachWireElement(*value, [&records](std::string_view) {
        ++records;
        return true;
    });
    // An empty LIST gives 0, which stays distinct from nothing.
    return isList ? std::optional<std::size_t>(records) : std::nullopt;
}

} // namespace Korbalux::RPC
