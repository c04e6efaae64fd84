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

    // ns: when the server made this result, made the session's first one,
    // and was asked for this one.
    long long TimestampGet() const { return At(Id::TimeSnapshotCreated); }
    long long TimeFirstSnapshotCreated() const { return At(Id::TimeFirstSnapshotCreated); }
    long long TimeSnapshotRequested() const { return At(Id::TimeSnapshotRequested); }
    // Segments received, received out of order, and sent.
    long long RxSegmentCountTotalGet() const { return At(Id::RxSegments); }
    long long RxSegmentCountOutOfOrderGet() const { return At(Id::RxOutOfOrder); }
    long long TxSegmentCountTotalGet() const { return At(Id::TxSegments); }
    // Bytes of TCP header and payload received and sent; the totals add both.
    long long RxByteCountHeaderGet() const { return At(Id::RxHeaderBytes); }
    long long RxByteCountPayloadGet() const { return At(Id::RxPayloadBytes); }
    long long RxByteCountTotalGet() const
    {
        const long long header = RxByteCountHeaderGet();
        return header + RxByteCountPayloadGet();
    }
    long long TxByteCountHeaderGet() const { return At(Id::TxHeaderBytes); }
    long long TxByteCountPayloadGet() const { return At(Id::TxPayloadBytes); }
    long long TxByteCountTotalGet() const
    {
        const long long header = TxByteCountHeaderGet();
        return header + TxByteCountPayloadGet();
    }
    // Bytes: the peer's receive window, the congestion window, what is sent
    // and not acknowledged, the slow-start threshold; now, smallest, largest.
    long long ReceiverWindowCurrentGet() const { return At(Id::CurrentReceiverWindow); }
    long long ReceiverWindowMinimumGet() const { return At(Id::MinimumReceiverWindow); }
    long long ReceiverWindowMaximumGet() const { return At(Id::MaximumReceiverWindow); }
    long long CongestionWindowCurrentGet() const { return At(Id::CurrentCongestionWindow); }
    long long CongestionWindowMinimumGet() const { return At(Id::MinimumCongestionWindow); }
    long long CongestionWindowMaximumGet() const { return At(Id::MaximumCongestionWindow); }
    long long FlightSizeCurrentGet() const { return At(Id::CurrentFlightSize); }
    long long FlightSizeMinimumGet() const { return At(Id::MinimumFlightSize); }
    long long FlightSizeMaximumGet() const { return At(Id::MaximumFlightSize); }
    long long SlowStartThresholdCurrentGet() const { return At(Id::CurrentSlowStartThreshold); }
    long long SlowStartThresholdMinimumGet() const { return At(Id::MinimumSlowStartThreshold); }
    long long SlowStartThresholdMaximumGet() const { return At(Id::MaximumSlowStartThreshold); }
    // Fast retransmissions, those after a time-out, and both.
    long long RetransmissionCountFastGet() const { return At(Id::RxtFast); }
    long long RetransmissionCountSlowGet() const { return At(Id::RxtExpired); }
    long long RetransmissionCountTotalGet() const
    {
        const long long fast = RetransmissionCountFastGet();
        return fast + RetransmissionCountSlowGet();
    }
    // Round-trip times, ns.
    long long RoundTripTimeCurrentGet() const { return At(Id::CurrentRoundTripTime); }
    long long RoundTripTimeAverageGet() const { return At(Id::AverageRoundTripTime); }
    long long RoundTripTimeMinimumGet() const { return At(Id::MinimumRoundTripTime); }
    long long RoundTripTimeMaximumGet() const { return At(Id::MaximumRoundTripTime); }
    // ns time stamps of the last segment received and sent, of the SYN
    // received and sent, of the connection's establishment and of the FIN
    // received and sent; with the SYN and FIN counts.
    long long RxTimestampLastGet() const { return At(Id::TimeLastReceived); }
    long long TxTimestampLastGet() const { return At(Id::TimeLastSent); }
    long long TimestampSynReceivedGet() const { return At(Id::TimeSynReceived); }
    long long NumberOfSynReceivedGet() const { return At(Id::NumSynReceived); }
    long long TimestampSynSentGet() const { return At(Id::TimeSynSent); }
    long long NumberOfSynSentGet() const { return At(Id::NumSynSent); }
    long long TimestampEstablishedGet() const { return At(Id::TimeEstablished); }
    long long TimestampFinReceivedGet() const { return At(Id::TimeFinReceived); }
    long long NumberOfFinReceivedGet() const { return At(Id::NumFinReceived); }
    long long TimestampFinSentGet() const { return At(Id::TimeFinSent); }
    long long NumberOfFinSentGet() const { return At(Id::NumFinSent); }
    // The low 32 bits of the server's value, unchecked (0 or above 11 come
    // through as they are).
    TCPConnectionState ConnectionStateGet() const
    {
        return static_cast<TCPConnectionState>(static_cast<std::int32_t>(At(Id::ConnectionState)));
    }
    // ns between consecutive results; the sample's own counter only.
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
