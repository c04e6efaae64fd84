#pragma once

// What the fuzz targets that speak for a client share with the program that
// writes their seeds: the commands of both servers in one list (a command both
// serve comes twice: it is only picked more often), and a command's arguments as
// a request sends them.

#include <cstddef>
#include <string>
#include <tuple>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/RemoteId.h"

namespace FuzzCommands {

using Catalogue = Korbalux::Communication::ConcatCommandLists<Korbalux::Communication::Catalogue,
                                                              Korbalux::Communication::HubsteadCatalogue>;

// An object id where a command takes one (an empty id cannot be sent); every
// other argument as it is default-constructed.
template <typename T>
void Fill(T&)
{
}

inline void Fill(Korbalux::RPC::RemoteId& id) { id = Korbalux::RPC::RemoteId(1LL); }

template <typename Cmd>
typename Cmd::argument_type Arguments()
{
    typename Cmd::argument_type arguments{};
    std::apply([](auto&... each) { (Fill(each), ...); }, arguments);
    return arguments;
}

// Calls visit.template operator()<Cmd>() for the command at `picked` of the
// list, counting only the batched ones when `batchedOnly`; the index is taken
// modulo the number of candidates.
template <typename List, typename Visit>
void VisitPicked(std::size_t picked, bool batchedOnly, Visit&& visit)
{
    std::size_t candidates = 0;
    Korbalux::Communication::ForEachCommand(
        List{}, [&]<typename Cmd>() { candidates += !batchedOnly || Cmd::batched ? 1 : 0; });
    std::size_t index = 0;
    Korbalux::Communication::ForEachCommand(List{}, [&]<typename Cmd>() {
        if (!batchedOnly || Cmd::batched) {
            if (index++ == picked % candidates) {
                visit.template operator()<Cmd>();
            }
        }
    });
}

} // namespace FuzzCommands
