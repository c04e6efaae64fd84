/*
 * Collects a port's counter snapshots from the server into two time-ordered lists, one for
 * interval and one for cumulative samples. A fetched record enters through AcceptResult, which
 * passes each snapshot to Merge; Merge alone decides whether it updates a stored sample, is
 * appended or is dropped. The sample getters read just these lists and send nothing, while the
 * sampling settings go to the server. Because samples are only ever added at the end, the last
 * element is the newest, which the latest-sample getters rely on.
 */
#include "api/BurstmillPortResultHistory.h"

#include <optional>
#include <string>
#include <utility>

#include "api/BurstmillPort.h"
#include "api/core/PrivateExceptions.h"
#include "common/Duration.h"
#include "common/Logger.h"
#include "rpc/Client.h"

namespace API {

namespace Port = Korbalux::Communication::Port;

namespace {

using Samples = std::vector<ChildObject<BurstmillPortResultData>>;

// A sample's timestamp, or nothing when its unicast counters lack one.
std::optional<long long> TimestampOf(const BurstmillPortResultData& sample)
{
    // The missing counter becomes an empty value here, so Merge and AtTime can pass over such a
    // sample instead of ending on an exception.
    try {
        return sample.TimestampGet();
    } catch (const PrivateExceptions::CounterUnavailable&) {
        return std::nullopt;
    }
}

void WarnDropped(const std::string& text)
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
        helper.ss() << "BurstmillPort History: " << text;
    }
}

// The pointers do not own the samples; the handles in the list do. The vector is a copy, so
// samples appended by a later refresh do not show up in it.
std::vector<BurstmillPortResultData*> Pointers(const Samples& list)
{
    std::vector<BurstmillPortResultData*> pointers;
    pointers.reserve(list.size());
    for (const ChildObject<BurstmillPortResultData>& handle : list) {
        pointers.push_back(handle.Get());
    }
    return pointers;
}

BurstmillPortResultData* AtIndex(const Samples& list, unsigned int index)
{
    // The index is unsigned, so the upper bound is the one check needed; on an empty list even
    // index 0 is refused.
    if (index >= list.size()) {
        throw PrivateExceptions::OutOfRange(index);
    }
    return list[index].Get();
}

BurstmillPortResultData* AtTime(const Samples& list, long long timestampNs)
{
    for (const ChildObject<BurstmillPortResultData>& handle : list) {
        // An empty optional never equals a number, so a sample without a timestamp cannot match.
        if (TimestampOf(*handle.Get()) == timestampNs) {
            return handle.Get();
        }
    }
    throw PrivateExceptions::OutOfRange(timestampNs);
}

} // namespace

BurstmillPortResultHistory::BurstmillPortResultHistory(BurstmillPort& port)
    : AbstractRefreshableResult(port, "BurstmillPortResultHistory"), fPort(port)
{
    // The destructor does not run when a constructor throws, so samples merged before the failure
    // are released here, in the same order as everywhere else.
    try {
        RefreshImpl();
    } catch (...) {
        Clear();
        throw;
    }
}

BurstmillPortResultHistory::~BurstmillPortResultHistory() { Clear(); }

bool BurstmillPortResultHistory::Initialize()
{
    RegisterAttribute<long long, BurstmillPortResultHistory>("Refresh.Timestamp",
                                                             &BurstmillPortResultHistory::RefreshTimestampGet);
    RegisterAttribute("Sampling.IntervalDuration", [this] { return Duration(SamplingIntervalDurationGet()); });
    RegisterAttribute<long long, BurstmillPortResultHistory>("Sampling.BufferLength",
                                                             &BurstmillPortResultHistory::SamplingBufferLengthGet);
    return AbstractRefreshableResult::Initialize();
}

bool BurstmillPortResultHistory::Finalize()
{
    // The samples go before the base class finalizes. The destructor's later Clear then finds both
    // lists empty and does nothing.
    Clear();
    return AbstractRefreshableResult::Finalize();
}

void BurstmillPortResultHistory::RefreshImpl()
{
    AcceptResult(fPort.getClient().send<Port::GetHistoryCounters>(fPort.getRemoteId()));
}

void BurstmillPortResultHistory::AppendToBatch(BatchType& batch) { batch.append(fPort.getRemoteId()); }

void BurstmillPortResultHistory::AcceptResult(const Port::History& record)
{
    // Taken over before the merging, so it moves on even when every sample of the record is
    // dropped.
    fRefreshTimestamp = record.refreshTimestamp;
    for (const Port::Snapshot& sample : record.interval) {
        Merge(fInterval, sample, ResultDataType::Interval);
    }
    for (const Port::Snapshot& sample : record.cumulative) {
        Merge(fCumulative, sample, ResultDataType::Cumulative);
    }
}

// Timestamps are compared only when both samples carry one: a sample the
// server sent without a timestamp cannot be placed in time and is dropped,
// so a stored sample always has one and never stops later merges.
void BurstmillPortResultHistory::Merge(Samples& list, const Port::Snapshot& record, ResultDataType type)
{
    // Built first because the timestamp is read through it. On each path that does not append, the
    // unique_ptr destroys it again.
    auto sample = std::make_unique<BurstmillPortResultData>(*this, record, type);
    const std::optional<long long> time = TimestampOf(*sample);
    if (!time) {
        WarnDropped("Cannot insert received snapshot without a timestamp");
        return;
    }

    std::optional<long long> laterTime;  // the oldest stored sample newer than `time`
    // Walks from the newest sample back. With 10, 20 and 30 stored, 40 stops at once and is
    // appended; 20 passes 30 and updates the stored 20; 25 passes 30, meets 20 and is dropped; 5
    // passes all three and is dropped after the loop.
    for (auto stored = list.rbegin(); stored != list.rend(); ++stored) {
        const std::optional<long long> storedTime = TimestampOf(*stored->Get());
        if (!storedTime) {
            continue;
        }
        if (*storedTime == *time) {
            stored->Get()->UpdateCounters(*sample);
            return;
        }
        if (*storedTime < *time) {
            if (!laterTime) {
                break;  // newer than every stored sample
            }
            WarnDropped("Cannot insert received snapshot @ " + std::to_string(*time) + "[ns] before stored snapshot @ " +
                        std::to_string(*laterTime) + "[ns]");
            return;
        }
        laterTime = storedTime;
    }
    // Set here only when the walk ran off the front, so the new sample is older than the stored
    // ones. For an empty list it is unset and the sample is appended.
    if (laterTime) {
        WarnDropped("Cannot insert received snapshot @ " + std::to_string(*time) +
                    "[ns] before first stored snapshot @ " + std::to_string(*laterTime) + "[ns]");
        return;
    }

    // The handle takes over ownership before Initialize runs, and the list is extended last, so a
    // throw from Initialize leaves the list unchanged.
    ChildObject<BurstmillPortResultData> handle(sample.release());
    handle.Get()->Initialize();
    list.push_back(std::move(handle));
}

void BurstmillPortResultHistory::Release(Samples& list)
{
    // The swap leaves the member list empty before the first sample is destroyed. The handles are
    // then reset one by one from the front, which fixes the order as oldest first instead of
    // leaving it to the vector.
    Samples released;
    released.swap(list);
    for (ChildObject<BurstmillPortResultData>& handle : released) {
        handle = ChildObject<BurstmillPortResultData>();
    }
}

void BurstmillPortResultHistory::Clear()
{
    Release(fInterval);
    Release(fCumulative);
}

long long BurstmillPortResultHistory::SamplingIntervalDurationGet() const
{
    return fPort.getClient().send<Port::GetIntervalDuration>(fPort.getRemoteId());
}

void BurstmillPortResultHistory::SamplingIntervalDurationSet(long long durationNs)
{
    // A throw from this request skips Clear, so a refused duration leaves the stored samples and
    // the pointers to them intact.
    fPort.getClient().send<Port::SetIntervalDuration>(fPort.getRemoteId(), durationNs);
    Clear();
}

long long BurstmillPortResultHistory::SamplingBufferLengthGet() const
{
    return fPort.getClient().send<Port::GetIntervalCount>(fPort.getRemoteId());
}

void BurstmillPortResultHistory::SamplingBufferLengthSet(long long length)
{
    fPort.getClient().send<Port::SetIntervalCount>(fPort.getRemoteId(), length);
}

std::vector<BurstmillPortResultData*> BurstmillPortResultHistory::CumulativeGet() const { return Pointers(fCumulative); }
std::vector<BurstmillPortResultData*> BurstmillPortResultHistory::IntervalGet() const { return Pointers(fInterval); }

BurstmillPortResultData* BurstmillPortResultHistory::CumulativeGetByIndex(unsigned int index) const
{
    return AtIndex(fCumulative, index);
}
BurstmillPortResultData* BurstmillPortResultHistory::IntervalGetByIndex(unsigned int index) const
{
    return AtIndex(fInterval, index);
}

BurstmillPortResultData* BurstmillPortResultHistory::CumulativeGetByTime(long long timestampNs) const
{
    return AtTime(fCumulative, timestampNs);
}
BurstmillPortResultData* BurstmillPortResultHistory::IntervalGetByTime(long long timestampNs) const
{
    return AtTime(fInterval, timestampNs);
}

BurstmillPortResultData* BurstmillPortResultHistory::CumulativeLatestGet() const
{
    if (fCumulative.empty()) {
        throw PrivateExceptions::OutOfRange("no cumulative sample");
    }
    return fCumulative.back().Get();
}

BurstmillPortResultData* BurstmillPortResultHistory::IntervalLatestGet() const
{
    if (fInterval.empty()) {
        throw PrivateExceptions::OutOfRange("no interval sample");
    }
    // Three samples give index 1, two give index 0. A single sample also gives 0, because 1 - 2
    // would wrap around in the unsigned size type.
    return fInterval[fInterval.size() >= 2 ? fInterval.size() - 2 : 0].Get();
}

std::size_t BurstmillPortResultHistory::CumulativeLengthGet() const { return fCumulative.size(); }
std::size_t BurstmillPortResultHistory::IntervalLengthGet() const { return fInterval.size(); }
long long BurstmillPortResultHistory::RefreshTimestampGet() const { return fRefreshTimestamp; }

} // namespace API
