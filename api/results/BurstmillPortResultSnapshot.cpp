/*
 * Fetches a port's receive counters and hands them to three counter sets that the getters read. A
 * lone refresh sends the request itself, while a batched one only appends the port's id.
 * AcceptResult checks a record, then stores its refresh timestamp and updates the sets. The
 * snapshot's own timestamp and interval duration are read from the unicast set.
 */
#include "api/results/BurstmillPortResultSnapshot.h"

#include "api/core/ResultRecordChecks.h"
#include "api/port/BurstmillPort.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "common/Duration.h"
#include "rpc/Client.h"

namespace API {

namespace Port = Korbalux::Communication::Port;

BurstmillPortResultSnapshot::BurstmillPortResultSnapshot(BurstmillPort& port)
    : AbstractRefreshableResult(port, "BurstmillPortResultSnapshot", port.getClient()), fPort(port)
{
    // Fills the sets during construction, because their getters throw std::runtime_error until a
    // first Update has run.
    RefreshImpl();
}

BurstmillPortResultSnapshot::~BurstmillPortResultSnapshot() = default;

bool BurstmillPortResultSnapshot::Initialize() { return AbstractRefreshableResult::Initialize(); }

const AttributeTable& BurstmillPortResultSnapshot::DescriptionAttributes() const
{
    // Built on the first call and shared by later ones, so the rows take the snapshot as a
    // parameter and capture nothing.
    static const AttributeTable table =
        AbstractRefreshableResult::DescriptionAttributes().With<BurstmillPortResultSnapshot>({
            {"Timestamp", [](const BurstmillPortResultSnapshot& self) { return self.TimestampGet(); }},
            {"Refresh.Timestamp", [](const BurstmillPortResultSnapshot& self) { return self.RefreshTimestampGet(); }},
        });
    return table;
}

bool BurstmillPortResultSnapshot::Finalize()
{
    // The sets are children of this object, so they are released before the base class finalises
    // it.
    fSets.Release();
    return AbstractRefreshableResult::Finalize();
}

void BurstmillPortResultSnapshot::RefreshImpl()
{
    AcceptResult(fPort.getClient().send<Port::Results::GetCounters>(fPort.getRemoteId()));
}

void BurstmillPortResultSnapshot::AppendToBatch(BatchType& batch) { batch.append(fPort.getRemoteId()); }

void BurstmillPortResultSnapshot::AcceptResult(const Port::Result& record)
{
    // Comes before any member is written, so a refused record leaves the previous counters and
    // timestamp in place.
    Checks::RefuseIf<Port::Results::GetCounters>(fPort.getClient(), Checks::ImpossibleIn(record));
    fRefreshTimestamp = record.refreshTimestamp;
    fSets.Update(*this, record.snapshot, [this] { return fPort.ResultHistoryGet()->SamplingIntervalDurationGet(); });
}

void BurstmillPortResultSnapshot::Clear()
{
    fRefreshTimestamp = 0;
    fSets.Clear();
}

BurstmillPortResultRxData* BurstmillPortResultSnapshot::RxUnicastGet() const { return fSets.Unicast(); }
BurstmillPortResultRxData* BurstmillPortResultSnapshot::RxBroadcastGet() const { return fSets.Broadcast(); }
BurstmillPortResultRxData* BurstmillPortResultSnapshot::RxAllGet() const { return fSets.All(); }
long long BurstmillPortResultSnapshot::TimestampGet() const { return fSets.Unicast()->TimestampGet(); }
long long BurstmillPortResultSnapshot::IntervalDurationGet() const { return fSets.Unicast()->IntervalDurationGet(); }
long long BurstmillPortResultSnapshot::RefreshTimestampGet() const { return fRefreshTimestamp; }

} // namespace API
