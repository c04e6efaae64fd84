#pragma once

// The shape of a server command and of the lists the catalogue is made of.
//
// A command is an empty struct deriving from one of the bases below; its type
// name gives its wire name (rpc/CommandName.h), so the struct's namespace is its
// wire area and its name the command: Korbalux::Communication::VLAN::GetIdByIndex
// travels as "VLAN.GetIdByIndex". Library and simulator both take argument and
// result types from the struct, so a drift between them fails to compile.
//
// A command shape several areas serve alike (SampledResults below) is declared
// once, as a template an area instantiates: its commands are AreaCommands, named
// by the area's namespace and the shape's command name, so they travel exactly
// as hand-written structs of those names would.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rpc/CommandName.h"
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
// ids in, the list of their records out, in order. Arguments after the id
// travel in the batch as one list each, an entry per id. The batch form is newer.
template <typename Record, typename... Args>
struct BatchedCommand : Command<Record, RemoteId, Args...> {
    static constexpr bool batched = true;
};

// A command whose reply is the id of an object it made on the server (or a list
// of such ids), which `Destroy` (a command taking one id alone) ends. A caller that stops waiting
// for the reply (an interrupted wait) never learns the id; the client then ends
// the object itself once the reply arrives, so that giving up on a creation
// leaves nothing behind on the server.
template <typename Destroy, typename Base>
struct Creating : Base {
    using destroyed_by = Destroy;
};

// A command whose reply is the number of a value of wire enumeration E, sent
// as the plain integer of Base's result: a number E does not list is refused
// as a malformed reply to it, as a value read as E itself is (rpc/WireEnum.h).
template <typename E, typename Base>
struct Carries : Base {
    using carried_enum = E;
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

namespace Detail {

// A list as one class deriving from a member tag per command, built once per
// list, so that looking a command up is one base-class query: comparing it with
// each command of a catalogue as types instead, for each command the simulator
// registers, took half of a family's compile time. (Comparing addresses of one
// object per command is no constant expression under the undefined-behaviour
// sanitizer.) The index keeps a command listed twice from being a duplicate
// direct base.
template <typename Cmd>
struct Member {
};

template <std::size_t Index, typename Cmd>
struct Slot : Member<Cmd> {
};

template <typename Indexes, typename... Cmds>
struct MemberSet;

template <std::size_t... Indexes, typename... Cmds>
struct MemberSet<std::index_sequence<Indexes...>, Cmds...> : Slot<Indexes, Cmds>... {
};

template <typename List>
struct ListMembers;

template <typename... Cmds>
struct ListMembers<CommandList<Cmds...>> {
    using type = MemberSet<std::index_sequence_for<Cmds...>, Cmds...>;
};

} // namespace Detail

template <typename Cmd, typename List>
inline constexpr bool ListContains = std::is_base_of_v<Detail::Member<Cmd>, typename Detail::ListMembers<List>::type>;

// Calls visit.template operator()<Cmd>() for each command of the list, in order
// (a braced list evaluates its elements left to right).
template <typename... Cmds, typename Visit>
void ForEachCommand(CommandList<Cmds...>, Visit&& visit)
{
    [[maybe_unused]] const int inOrder[] = {0, (visit.template operator()<Cmds>(), 0)...};
}

// A command's name as a template argument ("GetCounters"); "Get" + name joins two.
template <std::size_t N>
struct CommandName {
    constexpr CommandName(const char (&name)[N]) { std::copy_n(name, N, text); }

    char text[N]{};
};

template <std::size_t A, std::size_t B>
constexpr CommandName<A + B - 1> operator+(const CommandName<A>& first, const CommandName<B>& second)
{
    char joined[A + B - 1]{};
    std::copy_n(first.text, A - 1, joined);
    std::copy_n(second.text, B, joined + A - 1);
    return CommandName<A + B - 1>(joined);
}

// A command a shape template declares for an area: Base as above, Area any type
// of the area's namespace (the area's instance of the shape), which is the wire
// area. AreaCommand<Port::Results, "GetIntervalCount", ...> travels as
// "Port.GetIntervalCount", as a struct Port::GetIntervalCount would.
template <typename Area, CommandName Name, typename Base>
struct AreaCommand : Base {
};

// The sampled results of one object kind, each command addressed by the
// object's id: its cumulative counters (a Record) and its history (a
// HistoryRecord: the interval and cumulative samples the server still holds),
// both also batched, and the history's two sampling settings, the interval
// duration in nanoseconds and the number of samples the server keeps per series,
// the running one included. An area declares it once, naming itself:
//
//     namespace Korbalux::Communication::Stream {
//     struct Results : SampledResults<Results, StreamResult, History> {};
//     }
//
// and serves "Stream.GetCounters", "Stream.GetHistoryCounters",
// "Stream.Get/SetIntervalDuration" and "Stream.Get/SetIntervalBufferLength".
// CountersName, BufferLengthName, HistoryName and GetBufferLengthName rename the
// commands some areas name otherwise (Frame's "GetCumulativeSnapshot", Port's
// "Get/SetIntervalCount", the TCP session's "GetCombinedSnapshotHistory" and
// its buffer length read as "GetBufferLength" but set as
// "SetIntervalBufferLength").
template <typename Area, typename Record, typename HistoryRecord, CommandName CountersName = "GetCounters",
          CommandName BufferLengthName = "IntervalBufferLength", CommandName HistoryName = "GetHistoryCounters",
          CommandName GetBufferLengthName = CommandName("Get") + BufferLengthName>
struct SampledResults {
    using GetCounters = AreaCommand<Area, CountersName, BatchedCommand<Record>>;
    using GetHistory = AreaCommand<Area, HistoryName, BatchedCommand<HistoryRecord>>;
    using GetIntervalDuration = AreaCommand<Area, "GetIntervalDuration", Command<long long, RemoteId>>;
    using SetIntervalDuration = AreaCommand<Area, "SetIntervalDuration", Command<void, RemoteId, long long>>;
    using GetBufferLength = AreaCommand<Area, GetBufferLengthName, Command<long long, RemoteId>>;
    using SetBufferLength =
        AreaCommand<Area, CommandName("Set") + BufferLengthName, Command<void, RemoteId, long long>>;

    // The two reads, then the four settings; Commands is both, in that order.
    using Reads = CommandList<GetCounters, GetHistory>;
    using Settings = CommandList<GetIntervalDuration, SetIntervalDuration, GetBufferLength, SetBufferLength>;
    using Commands = ConcatCommandLists<Reads, Settings>;
};

} // namespace Korbalux::Communication

namespace Korbalux::RPC::Detail {

// The area is the wire name of the Area type less its last part.
template <typename Area, Communication::CommandName Name, typename Base>
struct WireName<Communication::AreaCommand<Area, Name, Base>> {
    static std::string make()
    {
        const std::string& area = KeptWireName<Area>();
        return area.substr(0, area.rfind('.') + 1) + Name.text;
    }
};

} // namespace Korbalux::RPC::Detail
