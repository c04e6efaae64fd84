#pragma once

// The shape of a server command and of the lists the catalogue is made of.
//
// A command is an empty struct deriving from one of the bases below; its type
// name gives its wire name (rpc/CommandName.h), so the struct's namespace is its
// wire area and its name the command: Korbalux::Communication::VLAN::GetIdByIndex
// travels as "VLAN.GetIdByIndex". Library and simulator both take argument and
// result types from the struct, so a drift between them fails to compile.

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "rpc/RemoteId.h"

namespace Korbalux::Communication {

using RPC::RemoteId;

// Every server of the family serves it.
template <typename Result, typename... Args>
struct Command {
    using argument_type = std::tuple<Args...>;
    using result_type = Result;
    // Missing on older servers (the simulator's legacy profile).
    static constexpr bool newer = false;
    // Also served as "<name>/Batch" (see BatchedCommand).
    static constexpr bool batched = false;
};

// A command older servers lack.
template <typename Result, typename... Args>
struct NewerCommand : Command<Result, Args...> {
    static constexpr bool newer = true;
};

// The read of one object's record, which also goes as "<name>/Batch": a list of
// ids in, the list of their records out, in order. The batch form is newer.
template <typename Record>
struct BatchedCommand : Command<Record, RemoteId> {
    static constexpr bool batched = true;
};

template <typename... Cmds>
struct CommandList {
    static constexpr std::size_t size = sizeof...(Cmds);
};

namespace Detail {

template <typename... Lists>
struct Concat;

template <>
struct Concat<> {
    using type = CommandList<>;
};

template <typename... A>
struct Concat<CommandList<A...>> {
    using type = CommandList<A...>;
};

template <typename... A, typename... B, typename... Rest>
struct Concat<CommandList<A...>, CommandList<B...>, Rest...> : Concat<CommandList<A..., B...>, Rest...> {
};

} // namespace Detail

// The commands of several lists, in order.
template <typename... Lists>
using ConcatCommandLists = typename Detail::Concat<Lists...>::type;

template <typename Cmd, typename List>
inline constexpr bool ListContains = false;

template <typename Cmd, typename... Cmds>
inline constexpr bool ListContains<Cmd, CommandList<Cmds...>> = (std::is_same_v<Cmd, Cmds> || ...);

// Calls visit.template operator()<Cmd>() for each command of the list, in order.
template <typename... Cmds, typename Visit>
void ForEachCommand(CommandList<Cmds...>, Visit&& visit)
{
    (visit.template operator()<Cmds>(), ...);
}

} // namespace Korbalux::Communication
