#pragma once

// The TCP view of one HTTP session on a traffic server:
// Korbalux::Communication::TCP::SessionInfo. "Create" names the HTTP session
// information; every other command the TCP session information it returned.
// There is no destroy: the server drops it with its HTTP session information.
//
// The TCP counters of the session travel as a counter map keyed by CounterId
// (communication/CounterIds.h): cumulative ("GetCumulativeSnapshot") and as
// the server's sampled history ("GetCombinedSnapshotHistory"), both also
// batched, with the history's two sampling settings.

#include <cstdint>
#include <string>

#include "common/FastMap.h"
#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::TCP::SessionInfo {

// The server sends whichever counters it has; the map holds what came.
using Counters = FastMap<CounterId, long long>;
using Result = CounterResult<Counters>;
using History = CounterHistory<Counters>;

// The connection's state, as the server numbers it.
enum class ConnectionState : std::int32_t {
    Closed = 1,
    Listen = 2,
    SynReceived = 3,
    SynSent = 4,
    Established = 5,
    FinWait1 = 6,
    FinWait2 = 7,
    Closing = 8,
    CloseWait = 9,
    LastAck = 10,
    TimeWait = 11,
};

struct Create : Command<RemoteId, RemoteId> {};
// A ConnectionState.
struct GetConnectionState : Command<std::int32_t, RemoteId> {};
// Bytes.
struct GetMaximumSegmentSize : Command<std::int32_t, RemoteId> {};
// The algorithm's name ("newreno").
struct GetCongestionAvoidanceAlgorithm : Command<std::string, RemoteId> {};

struct Results : SampledResults<Results, Result, History, "GetCumulativeSnapshot", "IntervalBufferLength",
                                "GetCombinedSnapshotHistory", "GetBufferLength"> {};

using Commands =
    ConcatCommandLists<CommandList<Create, GetConnectionState, GetMaximumSegmentSize, GetCongestionAvoidanceAlgorithm>,
                       Results::Commands>;

} // namespace Korbalux::Communication::TCP::SessionInfo
