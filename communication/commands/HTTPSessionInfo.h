#pragma once

// The information of one HTTP session on a traffic server:
// Korbalux::Communication::HTTP::SessionInfo. "CreateClientInfo" names a
// single-request HTTP client, "CreateServerInfoForClient" an HTTP server and
// one of its server-client ids; every other command names the session
// information those returned.

#include <cstdint>
#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::HTTP {

// What limits a session's request, as it travels.
enum class RequestType : std::int32_t {
    Size = 1,
    Duration = 2,
};

} // namespace Korbalux::Communication::HTTP

namespace Korbalux::Communication::HTTP::SessionInfo {

struct CreateClientInfo : Command<RemoteId, RemoteId> {};
// The server, then the server-client id.
struct CreateServerInfoForClient : Command<RemoteId, RemoteId, std::string> {};
// A RequestType.
struct GetRequestType : Command<std::int32_t, RemoteId> {};
// Bytes for a request by size, nanoseconds for one by duration.
struct GetRequestValue : Command<long long, RemoteId> {};
// The method's name ("GET").
struct GetMethod : Command<std::string, RemoteId> {};
// A RequestStatus.
struct GetRequestStatus : Command<std::int32_t, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};

using Commands = CommandList<CreateClientInfo, CreateServerInfoForClient, GetRequestType, GetRequestValue, GetMethod,
                             GetRequestStatus, Destroy>;

} // namespace Korbalux::Communication::HTTP::SessionInfo
