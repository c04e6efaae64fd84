#pragma once

// The single-request HTTP client of a port: Korbalux::Communication::HTTP::Client.
// "Create" names the port; every other command the client it returned. The
// client opens one TCP connection to an HTTP server and runs one request, for
// a number of bytes or for a duration.

#include <cstdint>
#include <map>
#include <string>

#include "communication/commands/Command.h"
#include "communication/commands/HTTPCommands.h"
#include "communication/commands/Schedule.h"

namespace Korbalux::Communication::HTTP::Client {

// The keys of the URI parts "SetRequestURI" answers.
enum class UriInfoId : std::int32_t {
    Address = 10,
    Port = 20,
    Page = 30,
};

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// Names the client; the new schedule's id.
struct CreatePageRequestSchedule : Creating<Schedule::Destroy, Command<RemoteId, RemoteId>> {};
// A RequestStartType.
struct SetRequestStartType : Command<void, RemoteId, std::int32_t> {};
struct StartRequest : Command<void, RemoteId> {};
struct StopRequest : Command<void, RemoteId> {};
struct GetRequestStatus : Carries<RequestStatus, Command<std::int32_t, RemoteId>> {};
struct IsFinished : Command<bool, RemoteId> {};
struct HasSession : Command<bool, RemoteId> {};
// Answers with the error that ended the request, as an exception; success when
// there is none.
struct RethrowException : Command<void, RemoteId> {};
// The URI text; its parts, keyed by UriInfoId values.
struct SetRequestURI : Command<std::map<std::int32_t, std::string>, RemoteId, std::string> {};
struct GetRequestURI : Command<std::string, RemoteId> {};
struct GetClientId : Command<std::string, RemoteId> {};
struct GetServerId : Command<std::string, RemoteId> {};
struct GetServerClientId : Command<std::string, RemoteId> {};
// Bytes; nanoseconds; bytes per second (0: no limit).
struct SetRequestSize : Command<void, RemoteId, long long> {};
struct SetRequestDuration : Command<void, RemoteId, long long> {};
struct SetRateLimit : Command<void, RemoteId, long long> {};
struct SetRequestPage : Command<void, RemoteId, std::string> {};
// The method's name ("GET").
struct SetMethod : Command<void, RemoteId, std::string> {};
struct GetMethod : Command<std::string, RemoteId> {};
// An address, never a host name.
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
struct GetRemoteAddress : Command<std::string, RemoteId> {};
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
struct GetRemotePort : Command<std::int32_t, RemoteId> {};
struct SetLocalPort : Command<void, RemoteId, std::int32_t> {};
struct GetLocalPort : Command<std::int32_t, RemoteId> {};
struct SetCaptureEnabled : Command<void, RemoteId, bool> {};
struct SetLatencyEnabled : Command<void, RemoteId, bool> {};
struct SetTypeOfService : Command<void, RemoteId, std::int32_t> {};
struct SetFlowLabel : Command<void, RemoteId, std::int32_t> {};
// The request's captured HTTP data, whole.
struct GetCapture : Command<std::string, RemoteId> {};

struct Tcp : TcpOptionCommands<Tcp, "SetWindowScaleEnabled", "IsWindowScaleEnabled", "ReceiveWindowScale"> {};
struct History : SessionHistoryCommands<History> {};

using Commands = ConcatCommandLists<
    CommandList<Create, Destroy, CreatePageRequestSchedule, SetRequestStartType, StartRequest, StopRequest,
                GetRequestStatus, IsFinished, HasSession, RethrowException, SetRequestURI, GetRequestURI, GetClientId,
                GetServerId, GetServerClientId, SetRequestSize, SetRequestDuration, SetRateLimit, SetRequestPage,
                SetMethod, GetMethod, SetRemoteAddress, GetRemoteAddress, SetRemotePort, GetRemotePort, SetLocalPort,
                GetLocalPort, SetCaptureEnabled, SetLatencyEnabled, SetTypeOfService, SetFlowLabel, GetCapture>,
    Tcp::Commands, History::Commands>;

} // namespace Korbalux::Communication::HTTP::Client
