#pragma once

// The getters of a latency distribution analyser's counter map, shared by its
// samples and its snapshot: the latency measurement's (ResultLatency, through
// api/results/LatencyBasicResultCounters.h) and the histogram's shape and
// overflows. A missing counter throws PrivateExceptions::CounterUnavailable
// naming it (the snapshot softens three of them, see its header).

#include <type_traits>
#include <utility>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ResultInterfaces.h"
#include "api/results/LatencyBasicResultCounters.h"
#include "communication/ResultRecords.h"

namespace API {

// Interface is ResultLatencyDistribution for the snapshot, which alone offers
// that interface, and ResultLatency for the samples. The histogram's getters
// below carry neither `virtual` nor `override` on purpose: they implement the
// snapshot's interface and are plain members of a sample. The bucket list is
// not in the map: each class reads its own.
template <typename Map, typename Interface>
class LatencyDistributionCountersFromMap : public LatencyCountersFromMap<Map, Interface> {
    using Id = typename Map::key_type;

public:
    // The range the histogram covers, as the server counted it: its minimum
    // (included) and maximum (excluded) latency, in nanoseconds, as of the
    // last refresh; sends nothing.
    long long RangeMinimumGet() const { return GetCounter(this->Counters(), Id::RangeMinimum); }
    long long RangeMaximumGet() const { return GetCounter(this->Counters(), Id::RangeMaximum); }
    // The width of one bucket, in nanoseconds, as of the last refresh; sends
    // nothing.
    long long BucketWidthGet() const { return GetCounter(this->Counters(), Id::BucketWidth); }
    // How many buckets the range is cut into, as of the last refresh; sends
    // nothing.
    long long BucketCountGet() const { return GetCounter(this->Counters(), Id::BucketCount); }
    // Received packets whose latency was below the range's minimum, as of the
    // last refresh; sends nothing.
    long long PacketCountBelowMinimumGet() const { return GetCounter(this->Counters(), Id::PacketCountBelowMinimum); }
    // Received packets whose latency was at or above the range's maximum, as
    // of the last refresh; sends nothing.
    long long PacketCountAboveMaximumGet() const { return GetCounter(this->Counters(), Id::PacketCountAboveMaximum); }

protected:
    // The description rows of a snapshot (Object a refreshable result: the
    // configured range too) or of a sample (its interval duration too), then
    // `more`. Neither shows the bucket width, the bucket count or the buckets;
    // the getters give them.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        std::vector<AttributeTable::Row<Object>> rows{
            {"PacketCount", [](const Object& self) { return self.PacketCountGet(); }},
            {"PacketCount.Invalid", [](const Object& self) { return self.PacketCountInvalidGet(); }},
            {"PacketCount.Valid", [](const Object& self) { return self.PacketCountValidGet(); }},
            {"ByteCount", [](const Object& self) { return DataSize(self.ByteCountGet()); }},
            {"Timestamp", [](const Object& self) { return self.TimestampGet(); }},
            {"Timestamp.First", [](const Object& self) { return self.TimestampFirstGet(); }},
            {"Timestamp.Last", [](const Object& self) { return self.TimestampLastGet(); }},
            {"Framesize.Minimum", [](const Object& self) { return DataSize(self.FramesizeMinimumGet()); }},
            {"Framesize.Maximum", [](const Object& self) { return DataSize(self.FramesizeMaximumGet()); }},
            {"Latency.Average", [](const Object& self) { return Duration(self.LatencyAverageGet()); }},
            {"Jitter", [](const Object& self) { return Duration(self.JitterGet()); }},
            {"Latency.Minimum", [](const Object& self) { return Duration(self.LatencyMinimumGet()); }},
            {"Latency.Maximum", [](const Object& self) { return Duration(self.LatencyMaximumGet()); }},
            {"PacketCount.AboveMaximum", [](const Object& self) { return self.PacketCountAboveMaximumGet(); }},
            {"PacketCount.BelowMinimum", [](const Object& self) { return self.PacketCountBelowMinimumGet(); }},
        };
        if constexpr (std::is_base_of_v<AbstractRefreshableResult, Object>) {
            rows.push_back({"Range.Minimum", [](const Object& self) { return Duration(self.RangeMinimumGet()); }});
            rows.push_back({"Range.Maximum", [](const Object& self) { return Duration(self.RangeMaximumGet()); }});
        } else {
            rows.push_back(
                {"Interval.Duration", [](const Object& self) { return Duration(self.IntervalDurationGet()); }});
        }
        rows.insert(rows.end(), more.begin(), more.end());
        return base.With<Object>(rows);
    }
};

template <>
struct CounterGetters<ResultLatency, Korbalux::Communication::Latency::Tracker::Counters> {
    using type = LatencyDistributionCountersFromMap<Korbalux::Communication::Latency::Tracker::Counters, ResultLatency>;
};

template <>
struct CounterGetters<ResultLatencyDistribution, Korbalux::Communication::Latency::Tracker::Counters> {
    using type = LatencyDistributionCountersFromMap<Korbalux::Communication::Latency::Tracker::Counters,
                                                    ResultLatencyDistribution>;
};

} // namespace API
