#pragma once

// The multi-session HTTP client (a flow of many requests towards one server)
// and the multi-session HTTP server of a port:
// Korbalux::Communication::HTTP::MultiClient and HTTP::MultiServer. "Create"
// names the port; every other command the object it returned.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"
#include "communication/commands/HTTPCommands.h"
#include "rpc/CompositePacking.h"

namespace Korbalux::Communication::HTTP::MultiClient {

// The counters of a flow (communication/CounterIds.h: HTTP::MultiClient::CounterId,
// printed by name, an unknown id as "CounterId(<id>)"), the same for a
// multi-session client and server; Counters and History are in
// communication/ResultRecords.h.

// The cumulative record of a flow. Only the counter map travels; the server
// sends no time of its own with it, so `refreshTimestamp` is the taker's to
// set (the library stamps its own clock, in ns since 1970).
struct Snapshot {
    long long refreshTimestamp = 0;
    Counters counters;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
inline RPC::RecursiveAttribute Pack(const Snapshot& record) { return RPC::Pack(record.counters); }
inline void Unpack(const RPC::RecursiveAttribute& in, Snapshot& record) { RPC::Unpack(in, record.counters); }

// The result reads of a client or server (Area names them), both also batched,
// and the sampling settings under the names a sampled history asks for.
template <typename Area, typename Sampling>
struct MultiSessionResults {
    using GetCumulativeSnapshot = AreaCommand<Area, "GetCumulativeSnapshot", BatchedCommand<Snapshot>>;
    using GetHistory = AreaCommand<Area, "GetHistory", BatchedCommand<History>>;
    using GetIntervalDuration = typename Sampling::GetInterval;
    using SetIntervalDuration = typename Sampling::SetInterval;
    using GetBufferLength = typename Sampling::GetBufferLength;
    using SetBufferLength = typename Sampling::SetBufferLength;

    using Commands = CommandList<GetCumulativeSnapshot, GetHistory>;
};

enum class Status : std::int32_t {
    Configuration = 100,
    Scheduled = 110,
    Running = 120,
    Finished = 130,
    Stopped = 140,
};
inline constexpr Status kStatuses[] = {Status::Configuration, Status::Scheduled, Status::Running, Status::Finished,
                                       Status::Stopped};
// Every status a server reports; another is a malformed reply (rpc/WireEnum.h).
constexpr RPC::WireValues<Status> KnownWireValues(Status) { return {"HTTP flow status", kStatuses}; }

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
struct GetStatus : Carries<Status, Command<std::int32_t, RemoteId>> {};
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
struct Results : MultiSessionResults<Results, Sampling> {};

using Commands = ConcatCommandLists<
    CommandList<Create, Destroy, Start, Stop, GetStatus, IsFinished, SetTotalDuration, SetTotalSize, SetSessionDuration,
                SetSessionSize, SetSessionRateLimit, SetMaximumConcurrentRequests, SetCumulativeConnectionLimit,
                SetMaximumConcurrentConnectionAttempts, GetMaximumConcurrentConnectionAttempts, SetRemoteAddress,
                SetRemotePort, SetLocalPortRange, GetLocalPortRange, SetTypeOfService, SetFlowLabel, SetHTTPMethod,
                GetHTTPMethod, SetInitialTimeToWait>,
    Tcp::Commands, Sampling::Commands, Results::Commands>;

} // namespace Korbalux::Communication::HTTP::MultiClient

namespace Korbalux::Communication::HTTP::MultiServer {

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
struct SetPort : Command<void, RemoteId, std::int32_t> {};
struct GetPort : Command<std::int32_t, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};

struct Tcp : TcpOptionCommands<Tcp, "SetWindowScaleEnabled", "IsWindowScaleEnabled", "WindowScaleFactor"> {};
struct Sampling : SnapshotSamplingCommands<Sampling> {};
// The server's records use the client's counters.
struct Results : MultiClient::MultiSessionResults<Results, Sampling> {};

using Commands = ConcatCommandLists<CommandList<Create, Destroy, SetPort, GetPort, Start, Stop>, Tcp::Commands,
                                    Sampling::Commands, Results::Commands>;

} // namespace Korbalux::Communication::HTTP::MultiServer
