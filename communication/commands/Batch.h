#pragma once

// The wrappers batched result reads travel in: a command bound to one server
// object, and the request naming many such objects at once.

#include <tuple>
#include <vector>

#include "rpc/RecordDecoding.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication {

// Cmd addressed to one server object by its RemoteId; on the wire it carries
// Cmd's name.
template <typename Cmd>
struct Bound {
    using command_type = Cmd;
    using result_type = typename Cmd::result_type;
};

namespace Detail {

// A command's arguments (the id, then the rest) as its batch carries them: one
// list per argument.
template <typename Arguments>
struct BatchArguments;

template <typename... Rest>
struct BatchArguments<std::tuple<RPC::RemoteId, Rest...>> {
    using type = std::tuple<std::vector<RPC::RemoteId>, std::vector<Rest>...>;
    using rest_type = std::tuple<std::vector<Rest>...>;
};

} // namespace Detail

// The objects of one batched request for a Bound command, in the order they were
// appended, each with the command's arguments after its id. Travels as LIST[one
// node holding every id, then one list per further argument] under the
// command's name followed by "/Batch"; the reply is one record per id, in the
// same order.
//
// The reply is handed over undecoded (result_type): its one reader, the batched
// refresh, reads the records straight into its result objects
// (rpc/RecordDecoding.h); decoded whole it is a records_type.
template <typename BoundCmd>
struct Batch {
    using Arguments = Detail::BatchArguments<typename BoundCmd::command_type::argument_type>;

    using record_type = typename BoundCmd::result_type;
    using records_type = std::vector<record_type>;
    using argument_type = typename Arguments::type;
    using result_type = RPC::UndecodedReply;

    // One object: its id, then the command's further arguments for it.
    template <typename... Rest>
    void append(const RPC::RemoteId& id, const Rest&... rest)
    {
        static_assert(sizeof...(Rest) == std::tuple_size_v<typename Arguments::rest_type>,
                      "Every argument of the command after the id.");
        ids.push_back(id);
        std::apply([&](auto&... lists) { (lists.push_back(rest), ...); }, restLists);
    }

    // The request's argument; the batch is empty afterwards.
    argument_type arguments() &&
    {
        return std::apply([this](auto&... lists) { return argument_type(std::move(ids), std::move(lists)...); },
                          restLists);
    }

    std::vector<RPC::RemoteId> ids;
    typename Arguments::rest_type restLists;
};

} // namespace Korbalux::Communication
