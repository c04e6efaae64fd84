#pragma once

// The getters of a latency distribution analyser's counter map, shared by its
// samples and its snapshot: the common receive counters, the valid and
// invalid packets, the latency figures and the histogram's shape and
// overflows. A missing counter throws PrivateExceptions::CounterUnavailable
// naming it (the snapshot softens three of them, see its header).

#include <type_traits>
#include <utility>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ResultInterfaces.h"
#include "communication/ResultRecords.h"

namespace API {

template <typename Map>
class LatencyDistributionCountersFromMap : public CountersFromMap<ResultValidated, Map> {
    using Id = typename Map::key_type;

public:
    long long PacketCountInvalidGet() const override { return GetCounter(this->Counters(), Id::PacketCountInvalid); }
    // The packet count is looked up first, so a record without it names it.
    // Saturates at the int64 edges, as every valid count does.
    long long PacketCountValidGet() const override
    {
        const long long packets = this->PacketCountGet();
        return CounterDifference(packets, PacketCountInvalidGet());
    }
    // Nanoseconds.
    long long LatencyMinimumGet() const { return GetCounter(this->Counters(), Id::MinimumLatency); }
    long long LatencyMaximumGet() const { return GetCounter(this->Counters(), Id::MaximumLatency); }
    long long LatencyAverageGet() const { return GetCounter(this->Counters(), Id::AverageLatency); }
    long long JitterGet() const { return GetCounter(this->Counters(), Id::Jitter); }
    // The configured range: minimum included, maximum excluded; nanoseconds.
    long long RangeMinimumGet() const { return GetCounter(this->Counters(), Id::RangeMinimum); }
    long long RangeMaximumGet() const { return GetCounter(this->Counters(), Id::RangeMaximum); }
    long long BucketWidthGet() const { return GetCounter(this->Counters(), Id::BucketWidth); }
    long long BucketCountGet() const { return GetCounter(this->Counters(), Id::BucketCount); }
    virtual long long PacketCountBelowMinimumGet() const
    {
        return GetCounter(this->Counters(), Id::PacketCountBelowMinimum);
    }
    virtual long long PacketCountAboveMaximumGet() const
    {
        return GetCounter(this->Counters(), Id::PacketCountAboveMaximum);
    }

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
struct CounterGetters<ResultValidated, Korbalux::Communication::Latency::Tracker::Counters> {
    using type = LatencyDistributionCountersFromMap<Korbalux::Communication::Latency::Tracker::Counters>;
};

} // namespace API
