#pragma once

// The information of one HTTP session on a traffic server:
// Korbalux::Communication::HTTP::SessionInfo. "CreateClientInfo" names a
// single-request HTTP client, "CreateServerInfoForClient" an HTTP server and
// one of its server-client ids; every other command names the session
// information those returned.

#include <cstdint>
#include <ostream>
#include <string>

#include "common/FastMap.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"
#include "communication/commands/HTTPCommands.h"

namespace Korbalux::Communication::HTTP {

// What limits a session's request, as it travels.
enum class RequestType : std::int32_t {
    Size = 1,
    Duration = 2,
};

inline constexpr RequestType kRequestTypes[] = {RequestType::Size, RequestType::Duration};
// Every type a server reports; another is a malformed reply (rpc/WireEnum.h).
constexpr RPC::WireValues<RequestType> KnownWireValues(RequestType) { return {"HTTP request type", kRequestTypes}; }

} // namespace Korbalux::Communication::HTTP

namespace Korbalux::Communication::HTTP::SessionInfo {

// The counters of one HTTP session. Times in nanoseconds on the server's
// clock, bytes of HTTP header (the header fields) and payload (the content);
// each id's kind as communication/CounterIds.h has it.
#define BURSTMILL_HTTP_SESSION_COUNTER_IDS(X) \
    X(TimeFirstSnapshotCreated, 100, Value)   \
    X(IntervalDuration, 110, Value)           \
    X(TimeSnapshotCreated, 120, Value)        \
    X(TimeSnapshotRequested, 130, Value)      \
    X(TimeFirstReceived, 140, Value)          \
    X(TimeFirstSent, 150, Value)              \
    X(TimeLastReceived, 160, Value)           \
    X(TimeLastSent, 170, Value)               \
    X(RxHeaderBytes, 180, Count)              \
    X(RxPayloadBytes, 190, Count)             \
    X(TxHeaderBytes, 200, Count)              \
    X(TxPayloadBytes, 210, Count)             \
    X(AverageLatency, 220, Value)             \
    X(MinimumLatency, 230, Value)             \
    X(MaximumLatency, 240, Value)             \
    X(Jitter, 250, Value)                     \
    X(LatencySamples, 260, Count)             \
    X(SessionsStarted, 1000, Count)           \
    X(SessionsFinished, 1010, Count)          \
    X(SessionsErrored, 1020, Count)

BURSTMILL_COUNTER_ID_TABLE(CounterId, BURSTMILL_HTTP_SESSION_COUNTER_IDS)

// The counter's name ("RxHeaderBytes"); an id outside the table as
// "CounterId(<id>)".
inline std::ostream& operator<<(std::ostream& out, CounterId id)
{
    switch (id) {
#define BURSTMILL_HTTP_SESSION_COUNTER_NAME(name, value, kind) \
    case CounterId::name:                                      \
        return out << #name;
        BURSTMILL_HTTP_SESSION_COUNTER_IDS(BURSTMILL_HTTP_SESSION_COUNTER_NAME)
#undef BURSTMILL_HTTP_SESSION_COUNTER_NAME
    }
    return out << "CounterId(" << static_cast<std::int32_t>(id) << ")";
}
#undef BURSTMILL_HTTP_SESSION_COUNTER_IDS

using Counters = FastMap<CounterId, long long>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;

struct Destroy;
struct CreateClientInfo : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The server, then the server-client id.
struct CreateServerInfoForClient : Creating<Destroy, Command<RemoteId, RemoteId, std::string>> {};
struct GetRequestType : Carries<RequestType, Command<std::int32_t, RemoteId>> {};
// Bytes for a request by size, nanoseconds for one by duration.
struct GetRequestValue : Command<long long, RemoteId> {};
// The method's name ("GET").
struct GetMethod : Command<std::string, RemoteId> {};
struct GetRequestStatus : Carries<RequestStatus, Command<std::int32_t, RemoteId>> {};
struct Destroy : Command<void, RemoteId> {};

// The session's counters: cumulative, and the server's sampled history, both
// also batched, with the history's sampling settings.
struct Results : SampledResults<Results, Result, History, "GetCumulativeSnapshot", "IntervalBufferLength",
                                "GetCombinedSnapshotHistory", "GetBufferLength"> {};

using Commands = ConcatCommandLists<CommandList<CreateClientInfo, CreateServerInfoForClient, GetRequestType,
                                                GetRequestValue, GetMethod, GetRequestStatus, Destroy>,
                                    Results::Commands>;

} // namespace Korbalux::Communication::HTTP::SessionInfo
