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

    // When the server took these counters, in nanoseconds on its clock, as of the
    // last refresh; sends nothing.
    long long TimestampGet() const { return At(Id::Timestamp); }
    // The interval these counters cover, in nanoseconds, as of the last refresh;
    // sends nothing.
    long long IntervalDurationGet() const { return At(Id::SnapshotInterval); }
    // Whether the flow is over (a client finished or stopped, a server stopped),
    // as of the last refresh; sends nothing.
    bool FinishedGet() const { return At(Id::Finished) != 0; }

    // The HTTP bytes the flow received, as of the last refresh; sends nothing.
    long long RxByteCountGet() const { return At(Id::RxBytes); }
    // The HTTP bytes the flow sent, as of the last refresh; sends nothing.
    long long TxByteCountGet() const { return At(Id::TxBytes); }
    // The speed the flow received HTTP bytes at: those bytes over the duration the
    // server counted for receiving, as of the last refresh; sends nothing.
    DataRate RxSpeedGet() const { return Speed(Id::RxDuration, Id::RxBytes); }
    // The speed the flow sent HTTP bytes at: those bytes over the duration the
    // server counted for sending, as of the last refresh; sends nothing.
    DataRate TxSpeedGet() const { return Speed(Id::TxDuration, Id::TxBytes); }
    // When the flow received its first HTTP packet, in nanoseconds on the server's
    // clock; `fallbackNs` while nothing was received. As of the last refresh;
    // sends nothing.
    long long RxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::RxBytes, Id::RxTimeFirst, fallbackNs);
    }
    // When the flow received its last HTTP packet, in nanoseconds on the server's
    // clock; `fallbackNs` while nothing was received. As of the last refresh;
    // sends nothing.
    long long RxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::RxBytes, Id::RxTimeLast, fallbackNs);
    }
    // When the flow sent its first HTTP packet, in nanoseconds on the server's
    // clock; `fallbackNs` while nothing was sent. As of the last refresh; sends
    // nothing.
    long long TxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::TxBytes, Id::TxTimeFirst, fallbackNs);
    }
    // When the flow sent its last HTTP packet, in nanoseconds on the server's
    // clock; `fallbackNs` while nothing was sent. As of the last refresh; sends
    // nothing.
    long long TxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::TxBytes, Id::TxTimeLast, fallbackNs);
    }

    // The TCP bytes the flow received, headers and retransmissions included, as of
    // the last refresh; sends nothing.
    long long TcpRxByteCountGet() const { return At(Id::RxBytesTCP); }
    // The TCP bytes the flow sent, headers and retransmissions included, as of the
    // last refresh; sends nothing.
    long long TcpTxByteCountGet() const { return At(Id::TxBytesTCP); }
    // The speed the flow received TCP bytes at: those bytes over the duration the
    // server counted for receiving, as of the last refresh; sends nothing.
    DataRate TcpRxSpeedGet() const { return Speed(Id::RxDurationTCP, Id::RxBytesTCP); }
    // The speed the flow sent TCP bytes at: those bytes over the duration the
    // server counted for sending, as of the last refresh; sends nothing.
    DataRate TcpTxSpeedGet() const { return Speed(Id::TxDurationTCP, Id::TxBytesTCP); }
    // The TCP segments the flow received, as of the last refresh; sends nothing.
    long long TcpRxSegmentCountGet() const { return At(Id::RxSegmentsTCP); }
    // The TCP segments the flow sent, as of the last refresh; sends nothing.
    long long TcpTxSegmentCountGet() const { return At(Id::TxSegmentsTCP); }
    // When the flow received its first TCP segment, in nanoseconds on the server's
    // clock; `fallbackNs` while none was received. As of the last refresh; sends
    // nothing.
    long long TcpRxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::RxSegmentsTCP, Id::RxTimeFirstTCP, fallbackNs);
    }
    // When the flow received its last TCP segment, in nanoseconds on the server's
    // clock; `fallbackNs` while none was received. As of the last refresh; sends
    // nothing.
    long long TcpRxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::RxSegmentsTCP, Id::RxTimeLastTCP, fallbackNs);
    }
    // When the flow sent its first TCP segment, in nanoseconds on the server's
    // clock; `fallbackNs` while none was sent. As of the last refresh; sends
    // nothing.
    long long TcpTxTimestampFirstGet(long long fallbackNs) const
    {
        return Guarded(Id::TxSegmentsTCP, Id::TxTimeFirstTCP, fallbackNs);
    }
    // When the flow sent its last TCP segment, in nanoseconds on the server's
    // clock; `fallbackNs` while none was sent. As of the last refresh; sends
    // nothing.
    long long TcpTxTimestampLastGet(long long fallbackNs) const
    {
        return Guarded(Id::TxSegmentsTCP, Id::TxTimeLastTCP, fallbackNs);
    }

    // The average TCP round-trip time of the flow's connections, in nanoseconds;
    // `fallbackNs` while none was measured. As of the last refresh; sends nothing.
    long long RoundTripTimeAverageGet(long long fallbackNs) const
    {
        return NonZero(Id::AverageRoundTripTime, fallbackNs);
    }
    // The shortest TCP round-trip time of the flow's connections, in nanoseconds;
    // `fallbackNs` while none was measured. As of the last refresh; sends nothing.
    long long RoundTripTimeMinimumGet(long long fallbackNs) const
    {
        return NonZero(Id::MinimumRoundTripTime, fallbackNs);
    }
    // The longest TCP round-trip time of the flow's connections, in nanoseconds;
    // `fallbackNs` while none was measured. As of the last refresh; sends nothing.
    long long RoundTripTimeMaximumGet(long long fallbackNs) const
    {
        return NonZero(Id::MaximumRoundTripTime, fallbackNs);
    }
    // The TCP segments the flow sent again, as of the last refresh; sends nothing.
    long long RetransmissionsGet() const { return At(Id::Retransmissions); }

    // The TCP connections the flow began (a server: requests received), as of the
    // last refresh; sends nothing.
    long long ConnectionsAttemptedGet() const { return At(Id::ConnectionAttemptsStarted); }
    // The TCP connections of the flow that reached ESTABLISHED, as of the last
    // refresh; sends nothing.
    long long ConnectionsEstablishedGet() const { return At(Id::ConnectionAttemptsSucceeded); }
    // The TCP connection attempts of the flow that were aborted, as of the last
    // refresh; sends nothing.
    long long ConnectionsAbortedGet() const { return At(Id::ConnectionAttemptsAborted); }
    // The TCP connection attempts of the flow the other side refused (a server:
    // 0), as of the last refresh; sends nothing.
    long long ConnectionsRefusedGet() const { return At(Id::ConnectionAttemptsRefused); }
    // The HTTP requests of the flow that finished, as of the last refresh; sends
    // nothing.
    long long SessionsFinishedGet() const { return At(Id::SessionsFinished); }
    // The HTTP requests of the flow aborted on this side, as of the last refresh;
    // sends nothing.
    long long SessionsAbortedGet() const { return At(Id::SessionsAborted); }
    // The HTTP requests of the flow the peer reset, as of the last refresh; sends
    // nothing.
    long long SessionsResetByPeerGet() const { return At(Id::SessionsResetByPeer); }

    // The printed names of the latest counter map's counters, in the server's
    // order; sends nothing.
    std::vector<std::string> DebugCountersNamesGet() const;
    // The latest map's counter printed as `name` (exact, case-sensitive; the last
    // one where a name repeats); CounterUnavailable naming it otherwise. Sends
    // nothing.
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
