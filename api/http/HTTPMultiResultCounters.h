#pragma once

// The counters of a multi-session HTTP client or server (a flow), as its
// snapshot (HTTPMultiResultSnapshot) and every sample of its history
// (HTTPMultiResultData) read them from the counter map the server last sent:
// what CounterResultSnapshot and CounterResultData derive from for the
// HTTPMultiResultCounters interface.
//
// Units: time stamps and durations in nanoseconds on the server's clock,
// bytes. A counter the map lacks throws PrivateExceptions::CounterUnavailable
// naming it ("RxBytes"). A getter that takes a fallback returns it where the
// server has nothing to report: a time stamp while its direction carried
// nothing (checked first, on the byte count for HTTP, the segment count for
// TCP), a round-trip time while none was measured (the server's 0).
// Speeds are a direction's bytes over the duration the server counted for
// that direction (the duration is read first): HTTP bytes for the HTTP
// speeds, TCP bytes for the TCP ones.
//
// The debug counters are every counter of the latest map under its printed
// name, an unknown id as "CounterId(<id>)"; they are read from that map each
// time, so a counter the latest map lacks is not reported with an older value.

#include <string>
#include <vector>

#include "api/core/AttributeTable.h"
#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "communication/commands/HTTPMulti.h"

namespace API {

// The interface tag of the multi-session HTTP counters (CounterGetters below).
class HTTPMultiResultCounters {
public:
    virtual ~HTTPMultiResultCounters() = default;
};

class HTTPMultiCountersFromMap : public HTTPMultiResultCounters {
public:
    using CounterMap = Korbalux::Communication::HTTP::MultiClient::Counters;
    using Id = Korbalux::Communication::HTTP::MultiClient::CounterId;

    // ns: when the server took these counters, and the interval they cover.
    long long TimestampGet() const { return At(Id::Timestamp); }
    long long IntervalDurationGet() const { return At(Id::SnapshotInterval); }
    // Whether the flow is over (a client finished or stopped, a server stopped).
    bool FinishedGet() const { return At(Id::Finished) != 0; }

    // HTTP bytes received and sent, and their speeds.
    long long RxByteCountGet() const { return At(Id::RxBytes); }
    long long TxByteCountGet() const { return At(Id::TxBytes); }
    DataRate RxSpeedGet() const { return Speed(Id::RxDuration, Id::RxBytes); }
    DataRate TxSpeedGet() const { return Speed(Id::TxDuration, Id::TxBytes); }
    // ns time stamps of the first and last HTTP packet each way; `fallbackNs`
    // while that direction carried no HTTP byte.
    long long RxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::RxBytes, Id::RxTimeFirst, fallbackNs);
    }
    long long RxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::RxBytes, Id::RxTimeLast, fallbackNs);
    }
    long long TxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::TxBytes, Id::TxTimeFirst, fallbackNs);
    }
    long long TxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::TxBytes, Id::TxTimeLast, fallbackNs);
    }

    // TCP bytes (headers and retransmissions included) and segments, and their speeds.
    long long TcpRxByteCountGet() const { return At(Id::RxBytesTCP); }
    long long TcpTxByteCountGet() const { return At(Id::TxBytesTCP); }
    DataRate TcpRxSpeedGet() const { return Speed(Id::RxDurationTCP, Id::RxBytesTCP); }
    DataRate TcpTxSpeedGet() const { return Speed(Id::TxDurationTCP, Id::TxBytesTCP); }
    long long TcpRxSegmentCountGet() const { return At(Id::RxSegmentsTCP); }
    long long TcpTxSegmentCountGet() const { return At(Id::TxSegmentsTCP); }
    // ns time stamps of the first and last TCP segment each way; `fallbackNs`
    // while no segment went that way.
    long long TcpRxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::RxSegmentsTCP, Id::RxTimeFirstTCP, fallbackNs);
    }
    long long TcpRxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::RxSegmentsTCP, Id::RxTimeLastTCP, fallbackNs);
    }
    long long TcpTxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::TxSegmentsTCP, Id::TxTimeFirstTCP, fallbackNs);
    }
    long long TcpTxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::TxSegmentsTCP, Id::TxTimeLastTCP, fallbackNs);
    }

    // ns TCP round-trip times; `fallbackNs` while none was measured.
    long long RoundTripTimeAverageGet(long long fallbackNs) const
    {
        return NonZero(Id::AverageRoundTripTime, fallbackNs);
    }
    long long RoundTripTimeMinimumGet(long long fallbackNs) const
    {
        return NonZero(Id::MinimumRoundTripTime, fallbackNs);
    }
    long long RoundTripTimeMaximumGet(long long fallbackNs) const
    {
        return NonZero(Id::MaximumRoundTripTime, fallbackNs);
    }
    long long RetransmissionsGet() const { return At(Id::Retransmissions); }

    // TCP connection attempts: started (a server: requests received), that
    // reached ESTABLISHED, aborted, refused by the other side (a server: 0).
    long long ConnectionsAttemptedGet() const { return At(Id::ConnectionAttemptsStarted); }
    long long ConnectionsEstablishedGet() const { return At(Id::ConnectionAttemptsSucceeded); }
    long long ConnectionsAbortedGet() const { return At(Id::ConnectionAttemptsAborted); }
    long long ConnectionsRefusedGet() const { return At(Id::ConnectionAttemptsRefused); }
    // HTTP requests that finished, that were aborted here, that the peer reset.
    long long SessionsFinishedGet() const { return At(Id::SessionsFinished); }
    long long SessionsAbortedGet() const { return At(Id::SessionsAborted); }
    long long SessionsResetByPeerGet() const { return At(Id::SessionsResetByPeer); }

    // The printed names of the latest map's counters, in the server's order.
    std::vector<std::string> DebugCountersNamesGet() const;
    // The latest map's counter printed as `name` (exact, case-sensitive; the
    // last one where a name repeats); CounterUnavailable naming it otherwise.
    long long DebugCountersGetByName(const std::string& name) const;

protected:
    virtual const CounterMap& Counters() const = 0;

    // The description attributes of the counters, then `more`.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        using O = const Object&;
        std::vector<AttributeTable::Row<Object>> rows{
            {"RxByteCount", [](O self) { return DataSize(self.RxByteCountGet()); }},
            {"TxByteCount", [](O self) { return DataSize(self.TxByteCountGet()); }},
            {"RxSpeed", [](O self) { return self.RxSpeedGet(); }},
            {"TxSpeed", [](O self) { return self.TxSpeedGet(); }},
            {"ConnectionsAttempted", [](O self) { return self.ConnectionsAttemptedGet(); }},
            {"ConnectionsEstablished", [](O self) { return self.ConnectionsEstablishedGet(); }},
            {"ConnectionsAborted", [](O self) { return self.ConnectionsAbortedGet(); }},
            {"ConnectionsRefused", [](O self) { return self.ConnectionsRefusedGet(); }},
            {"SessionsFinished", [](O self) { return self.SessionsFinishedGet(); }},
            {"SessionsAborted", [](O self) { return self.SessionsAbortedGet(); }},
            {"SessionsResetByPeer", [](O self) { return self.SessionsResetByPeerGet(); }},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return base.With<Object>(rows);
    }

private:
    long long At(Id id) const { return GetCounter(Counters(), id); }
    long long Guarded(Id guard, Id stamp, long long fallbackNs) const
    {
        return At(guard) != 0 ? At(stamp) : fallbackNs;
    }
    long long NonZero(Id id, long long fallbackNs) const
    {
        const long long value = At(id);
        return value != 0 ? value : fallbackNs;
    }
    DataRate Speed(Id duration, Id bytes) const
    {
        const long long durationNs = At(duration);
        return DataRate(DataSize(At(bytes)), Duration(durationNs));
    }
};

template <>
struct CounterGetters<HTTPMultiResultCounters, Korbalux::Communication::HTTP::MultiClient::Counters> {
    using type = HTTPMultiCountersFromMap;
};

} // namespace API
