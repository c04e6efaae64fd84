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

// The objects of one batched request for a Bound command, in the order they were
// appended. Travels as LIST[one node holding every id] under the command's name
// followed by "/Batch"; the reply is one record per id, in the same order.
//
// The reply is handed over undecoded (result_type): its one reader, the batched
// refresh, reads the records straight into its result objects
// (rpc/RecordDecoding.h); decoded whole it is a records_type.
template <typename BoundCmd>
struct Batch {
    using record_type = typename BoundCmd::result_type;
    using records_type = std::vector<record_type>;
    using argument_type = std::tuple<std::vector<RPC::RemoteId>>;
    using result_type = RPC::UndecodedReply;

    void append(const RPC::RemoteId& id) { ids.push_back(id); }

    std::vector<RPC::RemoteId> ids;
};

} // namespace Korbalux::Communication
