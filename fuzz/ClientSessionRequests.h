#pragma once

// The requests client_session_fuzz makes of its hostile server, one kind per
// command of both catalogues. Made for every command in one file they took the
// compiler 5 GB of memory, so the catalogue is cut into kSlices consecutive
// slices: SliceRequests<S> handles the commands of slice S, and each slice is
// compiled in a file of its own that fuzz/CMakeLists.txt writes (it includes
// ClientSessionSlice.h, which defines these functions, and instantiates them).
// Only those files may see the definitions: a file that saw them would
// instantiate every slice it calls.

#include <cstddef>
#include <functional>

#include "fuzz/FuzzCommands.h"
#include "rpc/Client.h"

namespace ClientSession {

constexpr std::size_t kSlices = BURSTMILL_CLIENT_SESSION_SLICES;

// The first index of FuzzCommands::Catalogue in slice `slice` (kSlices: the end).
constexpr std::size_t SliceBegin(std::size_t slice) { return slice * FuzzCommands::Catalogue::size / kSlices; }

// Each returns false, doing nothing, when the command at `index` of the
// catalogue is not one of this slice's.
template <std::size_t Slice>
struct SliceRequests {
    // Calls the command, its reply decoded.
    static bool call(const Korbalux::RPC::Client& client, std::size_t index);
    // Sends the command and sets `read` to what reads its reply.
    static bool start(const Korbalux::RPC::Client& client, std::size_t index, std::function<void()>& read);
    // A batched refresh of `objects` objects with the command, a batched one:
    // the records read and checked as result objects take them.
    static bool refresh(const Korbalux::RPC::Client& client, std::size_t index, std::size_t objects);
};

} // namespace ClientSession
