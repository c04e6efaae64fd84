#pragma once

// The getters of a latency measurement (ResultLatency, api/core/ResultInterfaces.h)
// over a latency counter map, shared by the basic analyser's samples and
// snapshot and, with the histogram's getters added, by the distribution's: what
// CounterResultData and CounterResultSnapshot derive from for that interface. A
// missing counter throws PrivateExceptions::CounterUnavailable naming it.

#include <utility>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/ResultInterfaces.h"
#include "common/Duration.h"
#include "communication/ResultRecords.h"

namespace API {

// Interface is ResultLatency or one derived from it.
template <typename Map, typename Interface = ResultLatency>
class LatencyCountersFromMap : public CountersFromMap<Interface, Map> {
    using Base = CountersFromMap<Interface, Map>;
    using Id = typename Map::key_type;

public:
    long long PacketCountInvalidGet() const override { return GetCounter(this->Counters(), Id::PacketCountInvalid); }
    // The sound packets received: PacketCountGet() less
    // PacketCountInvalidGet(), unclamped, as of the last refresh; sends
    // nothing. The packet count is looked up first, so a record without it
    // names it.
    long long PacketCountValidGet() const override
    {
        const long long packets = this->PacketCountGet();
        return CounterDifference(packets, PacketCountInvalidGet());
    }

    long long LatencyMinimumGet() const override { return GetCounter(this->Counters(), Id::MinimumLatency); }
    long long LatencyMaximumGet() const override { return GetCounter(this->Counters(), Id::MaximumLatency); }
    long long LatencyAverageGet() const override { return GetCounter(this->Counters(), Id::AverageLatency); }
    long long JitterGet() const override { return GetCounter(this->Counters(), Id::Jitter); }

protected:
    // The shared counter attributes, these, then `more`.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        std::vector<AttributeTable::Row<Object>> rows{
            {"PacketCount.Invalid", [](const Object& self) { return self.PacketCountInvalidGet(); }},
            {"PacketCount.Valid", [](const Object& self) { return self.PacketCountValidGet(); }},
            {"Latency.Average", [](const Object& self) { return Duration(self.LatencyAverageGet()); }},
            {"Jitter", [](const Object& self) { return Duration(self.JitterGet()); }},
            {"Latency.Minimum", [](const Object& self) { return Duration(self.LatencyMinimumGet()); }},
            {"Latency.Maximum", [](const Object& self) { return Duration(self.LatencyMaximumGet()); }},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return Base::template CounterAttributes<Object>(base, std::move(rows));
    }
};

template <>
struct CounterGetters<ResultLatency, Korbalux::Communication::Latency::Basic::Counters> {
    using type = LatencyCountersFromMap<Korbalux::Communication::Latency::Basic::Counters>;
};

} // namespace API
