#pragma once

// The getters of ResultOutOfSequence over an out-of-sequence counter map, shared
// by the analyser's samples and its snapshot: what CounterResultData and
// CounterResultSnapshot derive from for that interface. A missing counter
// throws PrivateExceptions::CounterUnavailable naming it.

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
    long long PacketCountOutOfSequenceGet() const override { return GetCounter(this->Counters(), Id::OutOfSequenceCount); }
    long long PacketCountInvalidGet() const override { return GetCounter(this->Counters(), Id::InvalidSequenceCount); }
    // The packet count is looked up first, so a record without it names it.
    long long PacketCountValidGet() const override
    {
        const long long packets = this->PacketCountGet();
        return packets - PacketCountInvalidGet();
    }
    long long PacketCountMissingGet() const { return GetCounter(this->Counters(), Id::MissingPacketCount); }
    long long BiggestSequenceNumberGapGet() const { return GetCounter(this->Counters(), Id::BiggestSequenceGap); }

protected:
    template <typename Object, typename IntervalDuration>
    static void RegisterCounterAttributes(Object& object, IntervalDuration intervalDuration)
    {
        Base::RegisterCounterAttributes(object, intervalDuration);
        const auto* self = &object;
        object.RegisterAttribute("PacketCount.OutOfSequence", [self] { return self->PacketCountOutOfSequenceGet(); });
        object.RegisterAttribute("PacketCount.Valid", [self] { return self->PacketCountValidGet(); });
        object.RegisterAttribute("PacketCount.Invalid", [self] { return self->PacketCountInvalidGet(); });
        object.RegisterAttribute("PacketCount.Missing", [self] { return self->PacketCountMissingGet(); });
        object.RegisterAttribute("BiggestSequenceNumberGap", [self] { return self->BiggestSequenceNumberGapGet(); });
    }
};

template <>
struct CounterGetters<ResultOutOfSequence, Korbalux::Communication::OutOfSequence::Counters> {
    using type = OutOfSequenceCountersFromMap<Korbalux::Communication::OutOfSequence::Counters>;
};

} // namespace API
