#pragma once

// The telnet clients of a port: Korbalux::Communication::Telnet::Client. The
// server opens a TCP connection from the port's address to a remote telnet
// server, sends the text it is given and buffers what comes back until it is
// collected. "Create" names the port; every other command the client it
// returned.

#include <cstdint>
#include <string>

#include "common/NamedTuple.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Telnet::Client {

// Bytes the session received and sent since it was opened.
struct RxBytes {
    using type = long long;
};
struct TxBytes {
    using type = long long;
};
using ByteCounters = NamedTuple<RxBytes, TxBytes>;

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// An address of the port's layer-3 family, never a host name.
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
struct GetRemoteAddress : Command<std::string, RemoteId> {};
// 23 until set.
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
struct GetRemotePort : Command<std::int32_t, RemoteId> {};
// A free port of the traffic port until set.
struct SetLocalPort : Command<void, RemoteId, std::int32_t> {};
struct GetLocalPort : Command<std::int32_t, RemoteId> {};
// Starts the connection; nothing when one is open.
struct Open : Command<void, RemoteId> {};
struct Send : Command<void, RemoteId, std::string> {};
// Everything received since the last Receive; never waits.
struct Receive : Command<std::string, RemoteId> {};
// Closes and resets the session; nothing when none is open.
struct Close : Command<void, RemoteId> {};
// The connection state, 1 (CLOSED) to 11 (TIME_WAIT).
struct GetConnectionState : Command<std::int32_t, RemoteId> {};
struct GetByteCounters : Command<ByteCounters, RemoteId> {};

using Commands =
    CommandList<Create, Destroy, SetRemoteAddress, GetRemoteAddress, SetRemotePort, GetRemotePort, SetLocalPort,
                GetLocalPort, Open, Send, Receive, Close, GetConnectionState, GetByteCounters>;

} // namespace Korbalux::Communication::Telnet::Client
