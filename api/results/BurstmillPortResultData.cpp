/*
 * Holds one sample as the server's raw record plus three counter sets derived from it. The
 * constructor and later merges both go through UpdateCounters, which stores the record and lets
 * the sets rebuild their counters from it. The sample's own time and interval are read from the
 * unicast set.
 */
#include "api/results/BurstmillPortResultData.h"

#include "api/results/BurstmillPortResultHistory.h"
#include "common/Duration.h"

namespace API {

BurstmillPortResultData::BurstmillPortResultData(BurstmillPortResultHistory& history,
                                                 const Korbalux::Communication::Port::Snapshot& record,
                                                 ResultDataType type)
    : AbstractObject(history, "BurstmillPortResultData"), fHistory(history), fType(type)
{
    UpdateCounters(record);
    // Needs the base constructor to have run with the history as parent; from here on the history
    // reaches the sample through its own lists alone.
    history.UnregisterChild(this);
}

BurstmillPortResultData::~BurstmillPortResultData() = default;

bool BurstmillPortResultData::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& BurstmillPortResultData::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<BurstmillPortResultData>({
        {"Snapshot.Type", [](const BurstmillPortResultData& self) { return self.fType; }},
        {"Timestamp", [](const BurstmillPortResultData& self) { return self.TimestampGet(); }},
    });
    return table;
}

bool BurstmillPortResultData::Finalize()
{
    // The counter sets are children of this sample, so they go before the base finalises it.
    fSets.Release();
    return AbstractObject::Finalize();
}

void BurstmillPortResultData::UpdateCounters(const Korbalux::Communication::Port::Snapshot& record)
{
    // The record is kept so that another sample can later be updated from this one.
    fRecord = record;
    // The lambda defers the request to the server: it runs only when neither side of the record
    // carries an interval duration.
    fSets.Update(*this, fRecord, [this] { return fHistory.SamplingIntervalDurationGet(); });
}

void BurstmillPortResultData::UpdateCounters(const BurstmillPortResultData& other) { UpdateCounters(other.fRecord); }

BurstmillPortResultRxData* BurstmillPortResultData::RxUnicastGet() const { return fSets.Unicast(); }
BurstmillPortResultRxData* BurstmillPortResultData::RxBroadcastGet() const { return fSets.Broadcast(); }
BurstmillPortResultRxData* BurstmillPortResultData::RxAllGet() const { return fSets.All(); }
long long BurstmillPortResultData::TimestampGet() const { return fSets.Unicast()->TimestampGet(); }
long long BurstmillPortResultData::IntervalDurationGet() const { return fSets.Unicast()->IntervalDurationGet(); }

} // namespace API
