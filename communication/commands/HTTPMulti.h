#pragma once

// The multi-session HTTP client (a flow of many requests towards one server)
// and the multi-session HTTP server of a port:
// Korbalux::Communication::HTTP::MultiClient and HTTP::MultiServer. "Create"
// names the port; every other command the object it returned.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/Command.h"
#include "communication/commands/HTTPCommands.h"

namespace Korbalux::Communication::HTTP::MultiClient {

enum class Status : std::int32_t {
    Configuration = 100,
    Scheduled = 110,
    Running = 120,
    Finished = 130,
    Stopped = 140,
};

struct Create : Command<RemoteId, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
// A Status.
struct GetStatus : Command<std::int32_t, RemoteId> {};
struct IsFinished : Command<bool, RemoteId> {};
// Nanoseconds and bytes; 0: unlimited.
struct SetTotalDuration : Command<void, RemoteId, long long> {};
struct SetTotalSize : Command<void, RemoteId, long long> {};
struct SetSessionDuration : Command<void, RemoteId, long long> {};
struct SetSessionSize : Command<void, RemoteId, long long> {};
// Bytes per second of each request; 0: none.
struct SetSessionRateLimit : Command<void, RemoteId, long long> {};
struct SetMaximumConcurrentRequests : Command<void, RemoteId, std::int32_t> {};
struct SetCumulativeConnectionLimit : Command<void, RemoteId, std::int32_t> {};
struct SetMaximumConcurrentConnectionAttempts : Command<void, RemoteId, std::int32_t> {};
struct GetMaximumConcurrentConnectionAttempts : Command<std::int32_t, RemoteId> {};
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
// The lowest and the highest local port.
struct SetLocalPortRange : Command<void, RemoteId, std::int32_t, std::int32_t> {};
struct GetLocalPortRange : Command<std::vector<std::int32_t>, RemoteId> {};
struct SetTypeOfService : Command<void, RemoteId, std::int32_t> {};
struct SetFlowLabel : Command<void, RemoteId, std::int32_t> {};
// The method's name ("GET").
struct SetHTTPMethod : Command<void, RemoteId, std::string> {};
struct GetHTTPMethod : Command<std::string, RemoteId> {};
// Nanoseconds between the start and the flow's beginning.
struct SetInitialTimeToWait : Command<void, RemoteId, long long> {};

struct Tcp : TcpOptionCommands<Tcp, "SetWindowScaleEnabled", "IsWindowScaleEnabled", "ReceiveWindowScale"> {};
struct Sampling : SnapshotSamplingCommands<Sampling> {};

using Commands = ConcatCommandLists<
    CommandList<Create, Destroy, Start, Stop, GetStatus, IsFinished, SetTotalDuration, SetTotalSize, SetSessionDuration,
                SetSessionSize, SetSessionRateLimit, SetMaximumConcurrentRequests, SetCumulativeConnectionLimit,
                SetMaximumConcurrentConnectionAttempts, GetMaximumConcurrentConnectionAttempts, SetRemoteAddress,
                SetRemotePort, SetLocalPortRange, GetLocalPortRange, SetTypeOfService, SetFlowLabel, SetHTTPMethod,
                GetHTTPMethod, SetInitialTimeToWait>,
    Tcp::Commands, Sampling::Commands>;

} // namespace Korbalux::Communication::HTTP::MultiClient

namespace Korbalux::Communication::HTTP::MultiServer {

struct Create : Command<RemoteId, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};
struct SetPort : Command<void, RemoteId, std::int32_t> {};
struct GetPort : Command<std::int32_t, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};

struct Tcp : TcpOptionCommands<Tcp, "SetWindowScaleEnabled", "IsWindowScaleEnabled", "WindowScaleFactor"> {};
struct Sampling : SnapshotSamplingCommands<Sampling> {};

using Commands =
    ConcatCommandLists<CommandList<Create, Destroy, SetPort, GetPort, Start, Stop>, Tcp::Commands, Sampling::Commands>;

} // namespace Korbalux::Communication::HTTP::MultiServer
