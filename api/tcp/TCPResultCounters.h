#pragma once

// The TCP counters of one HTTP session's connection, as the snapshot
// (TCPResultSnapshot) and every history sample (TCPResultData) read them from
// the counter map the server last sent: what CounterResultSnapshot and
// CounterResultData derive from for the TCPResultCounters interface.
//
// Units: time stamps in nanoseconds on the server's clock, round-trip times
// and the interval duration in nanoseconds, byte counts, windows, flight sizes
// and slow-start thresholds in bytes, the rest plain counts. A counter the map
// lacks throws PrivateExceptions::CounterUnavailable naming it ("RxtFast");
// the totals read their first operand first, so a map lacking both names the
// first. Nothing is defaulted and nothing asks the server.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/core/AttributeTable.h"
#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/tcp/TCPConnectionState.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "communication/commands/TCPSessionInfo.h"

namespace API {

// The interface tag of the TCP counters (CounterGetters below).
class TCPResultCounters {
public:
    virtual ~TCPResultCounters() = default;
};

class TCPCountersFromMap : public TCPResultCounters {
public:
    using CounterMap = Korbalux::Communication::TCP::SessionInfo::Counters;
    using Id = Korbalux::Communication::TCP::SessionInfo::CounterId;

    // When the server made this result, in nanoseconds on its clock, as of the
    // last refresh; sends nothing.
    long long TimestampGet() const { return At(Id::TimeSnapshotCreated); }
    // When the server made the session's first result, in nanoseconds on its
    // clock, as of the last refresh; sends nothing.
    long long TimeFirstSnapshotCreated() const { return At(Id::TimeFirstSnapshotCreated); }
    // When the server was asked for this result, in nanoseconds on its clock, as
    // of the last refresh; sends nothing.
    long long TimeSnapshotRequested() const { return At(Id::TimeSnapshotRequested); }
    // The TCP segments the session received, as of the last refresh; sends
    // nothing.
    long long RxSegmentCountTotalGet() const { return At(Id::RxSegments); }
    // The TCP segments the session received out of order, as of the last refresh;
    // sends nothing.
    long long RxSegmentCountOutOfOrderGet() const { return At(Id::RxOutOfOrder); }
    // The TCP segments the session sent, as of the last refresh; sends nothing.
    long long TxSegmentCountTotalGet() const { return At(Id::TxSegments); }
    // The bytes of TCP header the session received, as of the last refresh; sends
    // nothing.
    long long RxByteCountHeaderGet() const { return At(Id::RxHeaderBytes); }
    // The bytes of TCP payload the session received, as of the last refresh; sends
    // nothing.
    long long RxByteCountPayloadGet() const { return At(Id::RxPayloadBytes); }
    // The TCP bytes the session received, header and payload, as of the last
    // refresh; sends nothing.
    long long RxByteCountTotalGet() const
    {
        const long long header = RxByteCountHeaderGet();
        return header + RxByteCountPayloadGet();
    }
    // The bytes of TCP header the session sent, as of the last refresh; sends
    // nothing.
    long long TxByteCountHeaderGet() const { return At(Id::TxHeaderBytes); }
    // The bytes of TCP payload the session sent, as of the last refresh; sends
    // nothing.
    long long TxByteCountPayloadGet() const { return At(Id::TxPayloadBytes); }
    // The TCP bytes the session sent, header and payload, as of the last refresh;
    // sends nothing.
    long long TxByteCountTotalGet() const
    {
        const long long header = TxByteCountHeaderGet();
        return header + TxByteCountPayloadGet();
    }
    // The peer's receive window now, in bytes, as of the last refresh; sends
    // nothing.
    long long ReceiverWindowCurrentGet() const { return At(Id::CurrentReceiverWindow); }
    // The peer's smallest receive window, in bytes, as of the last refresh; sends
    // nothing.
    long long ReceiverWindowMinimumGet() const { return At(Id::MinimumReceiverWindow); }
    // The peer's largest receive window, in bytes, as of the last refresh; sends
    // nothing.
    long long ReceiverWindowMaximumGet() const { return At(Id::MaximumReceiverWindow); }
    // The congestion window now, in bytes, as of the last refresh; sends nothing.
    long long CongestionWindowCurrentGet() const { return At(Id::CurrentCongestionWindow); }
    // The smallest congestion window, in bytes, as of the last refresh; sends
    // nothing.
    long long CongestionWindowMinimumGet() const { return At(Id::MinimumCongestionWindow); }
    // The largest congestion window, in bytes, as of the last refresh; sends
    // nothing.
    long long CongestionWindowMaximumGet() const { return At(Id::MaximumCongestionWindow); }
    // The flight size now (bytes sent and not acknowledged), in bytes, as of the
    // last refresh; sends nothing.
    long long FlightSizeCurrentGet() const { return At(Id::CurrentFlightSize); }
    // The smallest flight size (bytes sent and not acknowledged), in bytes, as of
    // the last refresh; sends nothing.
    long long FlightSizeMinimumGet() const { return At(Id::MinimumFlightSize); }
    // The largest flight size (bytes sent and not acknowledged), in bytes, as of
    // the last refresh; sends nothing.
    long long FlightSizeMaximumGet() const { return At(Id::MaximumFlightSize); }
    // The slow-start threshold now, in bytes, as of the last refresh; sends
    // nothing.
    long long SlowStartThresholdCurrentGet() const { return At(Id::CurrentSlowStartThreshold); }
    // The smallest slow-start threshold, in bytes, as of the last refresh; sends
    // nothing.
    long long SlowStartThresholdMinimumGet() const { return At(Id::MinimumSlowStartThreshold); }
    // The largest slow-start threshold, in bytes, as of the last refresh; sends
    // nothing.
    long long SlowStartThresholdMaximumGet() const { return At(Id::MaximumSlowStartThreshold); }
    // The fast retransmissions (after duplicate acknowledgements), as of the last
    // refresh; sends nothing.
    long long RetransmissionCountFastGet() const { return At(Id::RxtFast); }
    // The slow retransmissions (after a time-out), as of the last refresh; sends
    // nothing.
    long long RetransmissionCountSlowGet() const { return At(Id::RxtExpired); }
    // The retransmissions, fast and slow, as of the last refresh; sends nothing.
    long long RetransmissionCountTotalGet() const
    {
        const long long fast = RetransmissionCountFastGet();
        return fast + RetransmissionCountSlowGet();
    }
    // The round-trip time now, in nanoseconds, as of the last refresh; sends
    // nothing.
    long long RoundTripTimeCurrentGet() const { return At(Id::CurrentRoundTripTime); }
    // The average round-trip time, in nanoseconds, as of the last refresh; sends
    // nothing.
    long long RoundTripTimeAverageGet() const { return At(Id::AverageRoundTripTime); }
    // The shortest round-trip time, in nanoseconds, as of the last refresh; sends
    // nothing.
    long long RoundTripTimeMinimumGet() const { return At(Id::MinimumRoundTripTime); }
    // The longest round-trip time, in nanoseconds, as of the last refresh; sends
    // nothing.
    long long RoundTripTimeMaximumGet() const { return At(Id::MaximumRoundTripTime); }
    // When the session received its last segment, in nanoseconds on the server's
    // clock, as of the last refresh; sends nothing.
    long long RxTimestampLastGet() const { return At(Id::TimeLastReceived); }
    // When the session sent its last segment, in nanoseconds on the server's
    // clock, as of the last refresh; sends nothing.
    long long TxTimestampLastGet() const { return At(Id::TimeLastSent); }
    // When the session received a SYN, in nanoseconds on the server's clock, as of
    // the last refresh; sends nothing.
    long long TimestampSynReceivedGet() const { return At(Id::TimeSynReceived); }
    // The number of SYN segments the session received, as of the last refresh;
    // sends nothing.
    long long NumberOfSynReceivedGet() const { return At(Id::NumSynReceived); }
    // When the session sent a SYN, in nanoseconds on the server's clock, as of the
    // last refresh; sends nothing.
    long long TimestampSynSentGet() const { return At(Id::TimeSynSent); }
    // The number of SYN segments the session sent, as of the last refresh; sends
    // nothing.
    long long NumberOfSynSentGet() const { return At(Id::NumSynSent); }
    // When the connection was established, in nanoseconds on the server's clock,
    // as of the last refresh; sends nothing.
    long long TimestampEstablishedGet() const { return At(Id::TimeEstablished); }
    // When the session received a FIN, in nanoseconds on the server's clock, as of
    // the last refresh; sends nothing.
    long long TimestampFinReceivedGet() const { return At(Id::TimeFinReceived); }
    // The number of FIN segments the session received, as of the last refresh;
    // sends nothing.
    long long NumberOfFinReceivedGet() const { return At(Id::NumFinReceived); }
    // When the session sent a FIN, in nanoseconds on the server's clock, as of the
    // last refresh; sends nothing.
    long long TimestampFinSentGet() const { return At(Id::TimeFinSent); }
    // The number of FIN segments the session sent, as of the last refresh; sends
    // nothing.
    long long NumberOfFinSentGet() const { return At(Id::NumFinSent); }
    // The connection's TCP state, from the low 32 bits of the server's value,
    // unchecked (0 or above 11 come through as they are), as of the last refresh;
    // sends nothing.
    TCPConnectionState ConnectionStateGet() const
    {
        return static_cast<TCPConnectionState>(static_cast<std::int32_t>(At(Id::ConnectionState)));
    }
    // The time between consecutive results, in nanoseconds: the sample's own
    // counter only. Sends nothing.
    long long IntervalDurationGet() const { return At(Id::IntervalDuration); }

protected:
    virtual const CounterMap& Counters() const = 0;

    // The 36 counter attributes every TCP result shows, then `more`.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        using O = const Object&;
        // A time stamp relative to the session's first result; the stamp is read first.
        const auto relative = [](long long (TCPCountersFromMap::*getter)() const) {
            return [getter](O self) {
                const long long stamp = (self.*getter)();
                return Duration(stamp - self.TimeFirstSnapshotCreated());
            };
        };
        const auto fin = [](long long (TCPCountersFromMap::*count)() const,
                            long long (TCPCountersFromMap::*stamp)() const) {
            return [count, stamp](O self) -> std::string {
                if ((self.*count)() == 0) {
                    return "(not available)";
                }
                const long long at = (self.*stamp)();
                return Detail::AttributeValueText(Duration(at - self.TimeFirstSnapshotCreated()));
            };
        };
        const auto size = [](long long (TCPCountersFromMap::*getter)() const) {
            return [getter](O self) { return DataSize((self.*getter)()); };
        };
        const auto duration = [](long long (TCPCountersFromMap::*getter)() const) {
            return [getter](O self) { return Duration((self.*getter)()); };
        };
        using T = TCPCountersFromMap;
        std::vector<AttributeTable::Row<Object>> rows{
            {"Tx.SegmentCount", [](O self) { return self.TxSegmentCountTotalGet(); }},
            {"Rx.SegmentCount", [](O self) { return self.RxSegmentCountTotalGet(); }},
            {"Rx.SegmentCount.OutOfOrder", [](O self) { return self.RxSegmentCountOutOfOrderGet(); }},
            {"Rx.ByteCount.Header", size(&T::RxByteCountHeaderGet)},
            {"Rx.ByteCount.Payload", size(&T::RxByteCountPayloadGet)},
            {"Rx.ByteCount.Total", size(&T::RxByteCountTotalGet)},
            {"Tx.ByteCount.Header", size(&T::TxByteCountHeaderGet)},
            {"Tx.ByteCount.Payload", size(&T::TxByteCountPayloadGet)},
            {"Tx.ByteCount.Total", size(&T::TxByteCountTotalGet)},
            {"ReceiverWindow.Current", size(&T::ReceiverWindowCurrentGet)},
            {"ReceiverWindow.Minimum", size(&T::ReceiverWindowMinimumGet)},
            {"ReceiverWindow.Maximum", size(&T::ReceiverWindowMaximumGet)},
            {"CongestionWindow.Current", size(&T::CongestionWindowCurrentGet)},
            {"CongestionWindow.Minimum", size(&T::CongestionWindowMinimumGet)},
            {"CongestionWindow.Maximum", size(&T::CongestionWindowMaximumGet)},
            {"FlightSize.Current", size(&T::FlightSizeCurrentGet)},
            {"FlightSize.Minimum", size(&T::FlightSizeMinimumGet)},
            {"FlightSize.Maximum", size(&T::FlightSizeMaximumGet)},
            {"SlowStartThreshold.Current", size(&T::SlowStartThresholdCurrentGet)},
            {"SlowStartThreshold.Minimum", size(&T::SlowStartThresholdMinimumGet)},
            {"SlowStartThreshold.Maximum", size(&T::SlowStartThresholdMaximumGet)},
            {"RoundTripTime.Average", duration(&T::RoundTripTimeAverageGet)},
            {"RoundTripTime.Current", duration(&T::RoundTripTimeCurrentGet)},
            {"RoundTripTime.Minimum", duration(&T::RoundTripTimeMinimumGet)},
            {"RoundTripTime.Maximum", duration(&T::RoundTripTimeMaximumGet)},
            {"RetransmissionCount.Total", [](O self) { return self.RetransmissionCountTotalGet(); }},
            {"RetransmissionCount.Fast", [](O self) { return self.RetransmissionCountFastGet(); }},
            {"RetransmissionCount.Slow", [](O self) { return self.RetransmissionCountSlowGet(); }},
            {"Rx.Time.Last", relative(&T::RxTimestampLastGet)},
            {"Tx.Time.Last", relative(&T::TxTimestampLastGet)},
            {"Timestamp", [](O self) { return self.TimestampGet(); }},
            {"Time.SynSent", relative(&T::TimestampSynSentGet)},
            {"Time.SynReceived", relative(&T::TimestampSynReceivedGet)},
            {"Time.Established", relative(&T::TimestampEstablishedGet)},
            {"Time.FinSent", fin(&T::NumberOfFinSentGet, &T::TimestampFinSentGet)},
            {"Time.FinReceived", fin(&T::NumberOfFinReceivedGet, &T::TimestampFinReceivedGet)},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return base.With<Object>(rows);
    }

    // The bytes of a total over the time from the session's first result to
    // `last`; the getters read in the order last stamp, first stamp, bytes.
    template <typename Object>
    static DataRate RateOver(const Object& self, long long (TCPCountersFromMap::*last)() const,
                             long long (TCPCountersFromMap::*total)() const)
    {
        const long long lastNs = (self.*last)();
        const long long spanNs = lastNs - self.TimeFirstSnapshotCreated();
        return DataRate(DataSize((self.*total)()), Duration(spanNs));
    }

private:
    long long At(Id id) const { return GetCounter(Counters(), id); }
};

template <>
struct CounterGetters<TCPResultCounters, Korbalux::Communication::TCP::SessionInfo::Counters> {
    using type = TCPCountersFromMap;
};

} // namespace API
