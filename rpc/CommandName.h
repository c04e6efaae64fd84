#pragma once

// Wire names of server commands.
//
// Every command is an empty type in Korbalux::Communication, nested by area, with
// member types argument_type and result_type (the traffic server's commands are
// in communication/commands/, one header per area). Its wire name is its type name
// without "Korbalux::Communication::" and with "::" turned into "."
// (Korbalux::Communication::HTTP::Client::Destroy travels as "HTTP.Client.Destroy").
// The name is computed once per command type, on first use, and kept for the
// life of the process, static destructors included: GetTypeName returns a
// reference to that one string.
//
// Korbalux::Communication::GetTypeName<Cmd>() names every command, the bootstrap
// command and the Bound/Batch wrappers included. Inside Korbalux::RPC the
// unqualified GetTypeName(Identity<Cmd>{}) reaches the same rule (a using-
// declaration below) and, by argument-dependent lookup, the bootstrap command's
// own overload. Outside, call it qualified: lookup through the tag finds only the
// innermost namespace of a command (Korbalux::Communication::Port, ...).

#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "common/Demangle.h"

namespace Korbalux::RPC {

template <typename T>
struct Identity {
};

// Replaces every non-overlapping occurrence of `pattern`, scanning left to right;
// an empty pattern leaves the text unchanged.
void Replace(std::string& text, const std::string& pattern, const std::string& replacement);

namespace Detail {

// The bootstrap command of discovery: no arguments, the server's command names.
struct GetCommands {
    using argument_type = std::tuple<>;
    using result_type = std::vector<std::string>;
};

// "RPC.Server.GetCommands", although the type is not in Korbalux::Communication.
std::string GetTypeName(Identity<GetCommands>);

// The rule applied to a demangled type name.
std::string CommandNameFromTypeName(const char* mangledName);

// Each specialisation computes its name in make(); Of<Cmd>() keeps the result.
template <typename Cmd>
struct WireName {
    static std::string make() { return CommandNameFromTypeName(typeid(Cmd).name()); }
};

// Demangling costs about as much as encoding a small request: done once per type.
// The string is never destroyed: a name first made after the root object would
// otherwise go before it at exit, while the root's teardown still sends commands
// by name.
template <typename Cmd>
const std::string& KeptWireName()
{
    static const std::string& name = *new const std::string(WireName<Cmd>::make());
    return name;
}

} // namespace Detail
} // namespace Korbalux::RPC

namespace Korbalux::Communication {

// A command addressed to one server-side object, and the batched request for
// many such objects. Defined with the batched commands; on the wire a Bound
// command carries its inner command's name, and a batch that name + "/Batch".
template <typename Cmd>
struct Bound;
template <typename BoundCmd>
struct Batch;

template <typename Cmd>
const std::string& GetTypeName(RPC::Identity<Cmd> = {})
{
    return RPC::Detail::KeptWireName<Cmd>();
}

} // namespace Korbalux::Communication

namespace Korbalux::RPC {
using Communication::GetTypeName;
} // namespace Korbalux::RPC

namespace Korbalux::RPC::Detail {

// The wrappers are resolved here rather than by overloads of GetTypeName, so
// that GetTypeName<Bound<Cmd>>() with an explicit argument names the inner command too.
template <typename Cmd>
struct WireName<Communication::Bound<Cmd>> {
    static std::string make() { return KeptWireName<Cmd>(); }
};

template <typename BoundCmd>
struct WireName<Communication::Batch<BoundCmd>> {
    static std::string make() { return KeptWireName<BoundCmd>() + "/Batch"; }
};

template <>
struct WireName<GetCommands> {
    static std::string make() { return GetTypeName(Identity<GetCommands>{}); }
};

} // namespace Korbalux::RPC::Detail
