#pragma once

// The getters of a latency distribution analyser's counter map, shared by its
// samples and its snapshot: the common receive counters, the valid and
// invalid packets, the latency figures and the histogram's shape and
// overflows. A missing counter throws PrivateExceptions::CounterUnavailable
// naming it (the snapshot softens three of them, see its header).

#include <utility>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/ResultInterfaces.h"
#include "communication/ResultRecords.h"

namespace API {

template <typename Map>
class LatencyDistributionCountersFromMap : public CountersFromMap<ResultValidated, Map> {
    using Base = CountersFromMap<ResultValidated, Map>;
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
    // The shared counter attributes, these, then `more`.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        std::vector<AttributeTable::Row<Object>> rows{
            {"PacketCount.Valid", [](const Object& self) { return self.PacketCountValidGet(); }},
            {"PacketCount.Invalid", [](const Object& self) { return self.PacketCountInvalidGet(); }},
            {"PacketCount.BelowMinimum", [](const Object& self) { return self.PacketCountBelowMinimumGet(); }},
            {"PacketCount.AboveMaximum", [](const Object& self) { return self.PacketCountAboveMaximumGet(); }},
            {"Latency.Minimum", [](const Object& self) { return Duration(self.LatencyMinimumGet()); }},
            {"Latency.Maximum", [](const Object& self) { return Duration(self.LatencyMaximumGet()); }},
            {"Latency.Average", [](const Object& self) { return Duration(self.LatencyAverageGet()); }},
            {"Jitter", [](const Object& self) { return Duration(self.JitterGet()); }},
            {"Range.Minimum", [](const Object& self) { return Duration(self.RangeMinimumGet()); }},
            {"Range.Maximum", [](const Object& self) { return Duration(self.RangeMaximumGet()); }},
            {"Bucket.Width", [](const Object& self) { return Duration(self.BucketWidthGet()); }},
            {"Bucket.Count", [](const Object& self) { return self.BucketCountGet(); }},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return Base::template CounterAttributes<Object>(base, std::move(rows));
    }
};

template <>
struct CounterGetters<ResultValidated, Korbalux::Communication::Latency::Tracker::Counters> {
    using type = LatencyDistributionCountersFromMap<Korbalux::Communication::Latency::Tracker::Counters>;
};

} // namespace API
