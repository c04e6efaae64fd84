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

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/FastMap.h"
#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"
#include "rpc/CompositePacking.h"

namespace Korbalux::Communication::TCP::SessionInfo {

// The server sends whichever counters it has; the map holds what came, each
// id once: an id sent twice keeps the value sent last, at the place it was
// first sent.
class Counters : public FastMap<CounterId, long long> {
public:
    Counters() = default;
    // Takes the two lists as received; std::invalid_argument when their
    // lengths differ.
    Counters(std::vector<CounterId> ids, std::vector<long long> values)
        : FastMap<CounterId, long long>(WithoutRepeats(std::move(ids), std::move(values)))
    {
    }

private:
    static FastMap<CounterId, long long> WithoutRepeats(std::vector<CounterId> ids, std::vector<long long> values)
    {
        if (ids.size() != values.size()) {
            return FastMap<CounterId, long long>(std::move(ids), std::move(values));
        }
        // Where each id was first sent, so that a peer's long map costs n log n.
        std::map<CounterId, std::size_t> placeOf;
        std::vector<CounterId> keptIds;
        std::vector<long long> keptValues;
        for (std::size_t n = 0; n < ids.size(); ++n) {
            const auto [place, isNew] = placeOf.try_emplace(ids[n], keptIds.size());
            if (isNew) {
                keptIds.push_back(ids[n]);
                keptValues.push_back(values[n]);
            } else {
                keptValues[place->second] = values[n];
            }
        }
        return FastMap<CounterId, long long>(std::move(keptIds), std::move(keptValues));
    }
};

// Read as a FastMap is (same checks and bounds), then without repeats.
inline void Unpack(const RPC::RecursiveAttribute& in, Counters& out)
{
    FastMap<CounterId, long long> received;
    RPC::Unpack(in, received);
    out = Counters(received.keys(), received.values());
}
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
