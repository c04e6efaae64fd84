#pragma once

// The getters of ResultOutOfSequence over an out-of-sequence counter map, shared
// by the analyser's samples and its snapshot: what CounterResultData and
// CounterResultSnapshot derive from for that interface. A missing counter
// throws PrivateExceptions::CounterUnavailable naming it.

#include <utility>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/ResultInterfaces.h"
#include "communication/ResultRecords.h"

namespace API {

template <typename Map>
class OutOfSequenceCountersFromMap : public CountersFromMap<ResultOutOfSequence, Map> {
    using Base = CountersFromMap<ResultOutOfSequence, Map>;
    using Id = typename Map::key_type;

public:
    long long PacketCountOutOfSequenceGet() const override
    {
        return GetCounter(this->Counters(), Id::OutOfSequenceCount);
    }
    long long PacketCountInvalidGet() const override { return GetCounter(this->Counters(), Id::InvalidSequenceCount); }
    // The sound packets received: PacketCountGet() less
    // PacketCountInvalidGet(), unclamped, as of the last refresh; sends
    // nothing. The packet count is looked up first, so a record without it
    // names it.
    long long PacketCountValidGet() const override
    {
        const long long packets = this->PacketCountGet();
        return CounterDifference(packets, PacketCountInvalidGet());
    }
    // The packets whose sequence numbers were skipped (never received), as
    // of the last refresh; sends nothing.
    long long PacketCountMissingGet() const { return GetCounter(this->Counters(), Id::MissingPacketCount); }
    // The largest jump between the sequence numbers of two packets received
    // one after the other (the number of sequence numbers skipped), as of the
    // last refresh; sends nothing.
    long long BiggestSequenceNumberGapGet() const { return GetCounter(this->Counters(), Id::BiggestSequenceGap); }

protected:
    // The shared counter attributes, the out-of-sequence counters, then `more`.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        std::vector<AttributeTable::Row<Object>> rows{
            {"PacketCount.OutOfSequence", [](const Object& self) { return self.PacketCountOutOfSequenceGet(); }},
            {"PacketCount.Valid", [](const Object& self) { return self.PacketCountValidGet(); }},
            {"PacketCount.Invalid", [](const Object& self) { return self.PacketCountInvalidGet(); }},
            {"PacketCount.Missing", [](const Object& self) { return self.PacketCountMissingGet(); }},
            {"BiggestSequenceNumberGap", [](const Object& self) { return self.BiggestSequenceNumberGapGet(); }},
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return Base::template CounterAttributes<Object>(base, std::move(rows));
    }
};

template <>
struct CounterGetters<ResultOutOfSequence, Korbalux::Communication::OutOfSequence::Counters> {
    using type = OutOfSequenceCountersFromMap<Korbalux::Communication::OutOfSequence::Counters>;
};

} // namespace API
