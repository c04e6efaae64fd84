#pragma once

// The HTTP counters of one HTTP session, as the snapshot (HTTPResultSnapshot)
// and every history sample (HTTPResultData) read them from the counter map
// the server last sent: what CounterResultSnapshot and CounterResultData derive
// from for the HTTPResultCounters interface.
//
// Units: time stamps in nanoseconds on the server's clock, bytes of HTTP header
// and payload. A counter the map lacks throws
// PrivateExceptions::CounterUnavailable naming it ("RxHeaderBytes"); the
// totals read the header first. The latencies never throw: a missing one
// gives the caller's default. Rates are a direction's total over its
// duration: the span from its first to its last packet for a cumulative
// result, the interval for an interval sample; a total of 0 is a rate of 0
// bytes over 0 ns, whatever the times.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/core/AttributeTable.h"
#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "communication/commands/HTTPSessionInfo.h"

namespace API {

class HTTPSessionInfo;

// The interface tag of the HTTP session counters (CounterGetters below).
class HTTPResultCounters {
public:
    virtual ~HTTPResultCounters() = default;
};

class HTTPCountersFromMap : public HTTPResultCounters {
public:
    using CounterMap = Korbalux::Communication::HTTP::SessionInfo::Counters;
    using Id = Korbalux::Communication::HTTP::SessionInfo::CounterId;

    // The rate of the direction that carries the request's content: received for a
    // client's GET or a server's PUT, sent for a client's PUT or a server's GET;
    // InvalidEnumException<HTTPRequestMethod> for another method. As of the last
    // refresh; sends nothing.
    DataRate AverageDataSpeedGet() const;
    // The bytes of HTTP headers the session received, as of the last refresh;
    // sends nothing.
    long long RxByteCountHeaderGet() const { return At(Id::RxHeaderBytes); }
    // The bytes of HTTP payload (bodies) the session received, as of the last
    // refresh; sends nothing.
    long long RxByteCountPayloadGet() const { return At(Id::RxPayloadBytes); }
    // The speed the session received HTTP bytes at: its received total over the
    // span from its first to its last packet received (a cumulative result) or
    // over the interval (an interval sample), as of the last refresh; sends
    // nothing.
    DataRate RxByteCountRateGet() const;
    // The HTTP bytes the session received, headers and payload, as of the last
    // refresh; sends nothing.
    long long RxByteCountTotalGet() const
    {
        const long long header = RxByteCountHeaderGet();
        return header + RxByteCountPayloadGet();
    }
    // The bytes of HTTP headers the session sent, as of the last refresh; sends
    // nothing.
    long long TxByteCountHeaderGet() const { return At(Id::TxHeaderBytes); }
    // The speed the session sent HTTP bytes at: its sent total over the span from
    // its first to its last packet sent (a cumulative result) or over the interval
    // (an interval sample), as of the last refresh; sends nothing.
    DataRate TxByteCountRateGet() const;
    // The bytes of HTTP payload (bodies) the session sent, as of the last refresh;
    // sends nothing.
    long long TxByteCountPayloadGet() const { return At(Id::TxPayloadBytes); }
    // The HTTP bytes the session sent, headers and payload, as of the last
    // refresh; sends nothing.
    long long TxByteCountTotalGet() const
    {
        const long long header = TxByteCountHeaderGet();
        return header + TxByteCountPayloadGet();
    }
    // When the session sent its first packet, in nanoseconds on the server's clock
    // (0: not yet), as of the last refresh; sends nothing.
    long long TxTimestampFirstGet() const { return At(Id::TimeFirstSent); }
    // When the session sent its last packet, in nanoseconds on the server's clock
    // (0: not yet), as of the last refresh; sends nothing.
    long long TxTimestampLastGet() const { return At(Id::TimeLastSent); }
    // When the session received its first packet, in nanoseconds on the server's
    // clock (0: not yet), as of the last refresh; sends nothing.
    long long RxTimestampFirstGet() const { return At(Id::TimeFirstReceived); }
    // When the session received its last packet, in nanoseconds on the server's
    // clock (0: not yet), as of the last refresh; sends nothing.
    long long RxTimestampLastGet() const { return At(Id::TimeLastReceived); }
    // The smallest latency the server measured for the session, in nanoseconds;
    // `defaultNs` when it measured none. As of the last refresh; sends nothing.
    long long LatencyMinimumGet(long long defaultNs) const { return Or(Id::MinimumLatency, defaultNs); }
    // The largest latency the server measured for the session, in nanoseconds;
    // `defaultNs` when it measured none. As of the last refresh; sends nothing.
    long long LatencyMaximumGet(long long defaultNs) const { return Or(Id::MaximumLatency, defaultNs); }
    // The average latency the server measured for the session, in nanoseconds;
    // `defaultNs` when it measured none. As of the last refresh; sends nothing.
    long long LatencyAverageGet(long long defaultNs) const { return Or(Id::AverageLatency, defaultNs); }
    // The jitter of the latency the server measured for the session, in
    // nanoseconds; `defaultNs` when it measured none. As of the last refresh;
    // sends nothing.
    long long JitterGet(long long defaultNs) const { return Or(Id::Jitter, defaultNs); }
    // The interval the counters cover, in nanoseconds, as of the last refresh;
    // sends nothing.
    long long IntervalDurationGet() const { return At(Id::IntervalDuration); }
    // When the server took these counters, in nanoseconds on its clock, as of the
    // last refresh; sends nothing.
    long long TimestampGet() const { return At(Id::TimeSnapshotCreated); }
    // When the server took the session's first counters, in nanoseconds on its
    // clock, as of the last refresh; sends nothing.
    long long TimeFirstSnapshotCreated() const { return At(Id::TimeFirstSnapshotCreated); }

protected:
    virtual const CounterMap& Counters() const = 0;
    // Whether the counters cover one interval (the rates then use it).
    virtual bool CoversOneInterval() const = 0;
    // The session the counters are of.
    virtual const HTTPSessionInfo* SessionOf() const = 0;

    // The counter attributes of an HTTP result, then `more`. A sample names
    // its totals "Rx.ByteCount" and "Tx.ByteCount" and shows the average data
    // speed; the snapshot names them "Rx.ByteCount.Total" and
    // "Tx.ByteCount.Total" and has no average.
    enum class Shape { Snapshot, Sample };
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, Shape shape,
                                            std::vector<AttributeTable::Row<Object>> more)
    {
        using O = const Object&;
        using T = HTTPCountersFromMap;
        const auto relative = [](long long (T::*getter)() const) {
            return [getter](O self) -> std::string {
                const long long stamp = (self.*getter)();
                if (stamp == 0) {
                    return "(not available)";
                }
                return Detail::AttributeValueText(Duration(stamp - self.TimeFirstSnapshotCreated()));
            };
        };
        const auto size = [](long long (T::*getter)() const) {
            return [getter](O self) { return DataSize((self.*getter)()); };
        };
        const auto latency = [](long long (T::*getter)(long long) const) {
            return [getter](O self) { return Duration((self.*getter)(0)); };
        };
        const bool sample = shape == Shape::Sample;
        std::vector<AttributeTable::Row<Object>> rows{
            {"Rx.ByteCount.Header", size(&T::RxByteCountHeaderGet)},
            {"Rx.ByteCount.Payload", size(&T::RxByteCountPayloadGet)},
            {sample ? "Rx.ByteCount" : "Rx.ByteCount.Total", size(&T::RxByteCountTotalGet)},
            {"Tx.ByteCount.Header", size(&T::TxByteCountHeaderGet)},
            {"Tx.ByteCount.Payload", size(&T::TxByteCountPayloadGet)},
            {sample ? "Tx.ByteCount" : "Tx.ByteCount.Total", size(&T::TxByteCountTotalGet)},
            {"Rx.ByteCount.Rate", [](O self) { return self.RxByteCountRateGet(); }},
            {"Tx.ByteCount.Rate", [](O self) { return self.TxByteCountRateGet(); }},
            {"Tx.Time.First", relative(&T::TxTimestampFirstGet)},
            {"Tx.Time.Last", relative(&T::TxTimestampLastGet)},
            {"Rx.Time.First", relative(&T::RxTimestampFirstGet)},
            {"Rx.Time.Last", relative(&T::RxTimestampLastGet)},
            {"Latency.Average", latency(&T::LatencyAverageGet)},
            {"Latency.Minimum", latency(&T::LatencyMinimumGet)},
            {"Latency.Maximum", latency(&T::LatencyMaximumGet)},
            {"Jitter", latency(&T::JitterGet)},
        };
        if (sample) {
            rows.push_back({"Average dataspeed", [](O self) { return self.AverageDataSpeedGet(); }});
        }
        rows.insert(rows.end(), more.begin(), more.end());
        return base.With<Object>(rows);
    }
    // What the shared snapshot and sample templates build their own tables
    // with; the HTTP classes replace those tables with theirs.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        return CounterAttributes<Object>(base, Shape::Sample, std::move(more));
    }

private:
    long long At(Id id) const { return GetCounter(Counters(), id); }
    long long Or(Id id, long long defaultNs) const { return TryGetCounter(Counters(), id).value_or(defaultNs); }
    DataRate RateOf(long long (HTTPCountersFromMap::*total)() const, long long (HTTPCountersFromMap::*last)() const,
                    long long (HTTPCountersFromMap::*first)() const) const;
};

template <>
struct CounterGetters<HTTPResultCounters, Korbalux::Communication::HTTP::SessionInfo::Counters> {
    using type = HTTPCountersFromMap;
};

} // namespace API
