/*
 * Collects a monitor's sampled intervals on the client. Each refresh fetches a reply and hands it
 * to AcceptResult, which checks it whole, then updates the newest held interval or appends new
 * ones, so the list grows across refreshes. Clear and a change of the sampling interval empty it,
 * which ends the interval objects handed out earlier. The lookups by index, by time and for the
 * latest interval search this local list without a request and throw OutOfRange when nothing fits.
 */
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/NetworkInfoMonitorResultData.h"
#include "api/hubstead/NetworkInterfaceList.h"
#include "common/Duration.h"
#include "rpc/Client.h"

namespace API {

namespace Mobile = Korbalux::Communication::MobileDevice;

struct NetworkInfoMonitorResultHistory::Impl {
    NetworkInfoMonitor& monitor;
    // Stays 0 until a first reply is accepted; Clear does not reset it.
    long long refreshTimestamp = 0;
    // -1: not known yet.
    long long samplingInterval = -1;
    // In order of arrival; AcceptResult compares new samples with the last element only, so this
    // order must be kept.
    std::vector<ChildObject<NetworkInfoMonitorResultData>> intervals;

    void clear()
    {
        // Empties the handles one by one from the oldest to the newest; clearing the vector alone
        // would leave the order of destruction to the library.
        for (ChildObject<NetworkInfoMonitorResultData>& interval : intervals) {
            interval = ChildObject<NetworkInfoMonitorResultData>();
        }
        intervals.clear();
    }

    // Uses clear so that teardown releases the intervals in the same order.
    ~Impl() { clear(); }
};

NetworkInfoMonitorResultHistory::NetworkInfoMonitorResultHistory(NetworkInfoMonitor& monitor)
    : AbstractRefreshableResult(monitor, "NetworkInfoMonitorResultHistory", monitor.getClient()),
      fImpl(new Impl{monitor, 0, -1, {}})
{
}

NetworkInfoMonitorResultHistory::~NetworkInfoMonitorResultHistory() = default;

bool NetworkInfoMonitorResultHistory::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& NetworkInfoMonitorResultHistory::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<NetworkInfoMonitorResultHistory>({
        {"Sampling.IntervalDuration",
         [](const NetworkInfoMonitorResultHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
        {"Refresh.Timestamp", [](const NetworkInfoMonitorResultHistory& self) { return self.RefreshTimestampGet(); }},
    });
    return table;
}

bool NetworkInfoMonitorResultHistory::Finalize() { return AbstractObject::Finalize(); }

std::optional<Detail::SamplePlace> NetworkInfoMonitorResultHistory::PlaceOf(const AbstractObject& sample) const
{
    // Turns a position among the held intervals into a labelled place; an object that is not one
    // of them gives no place.
    const auto place = Detail::PlaceAmong(fImpl->intervals, sample);
    return place ? std::optional(Detail::SamplePlace{"interval", *place}) : std::nullopt;
}

void NetworkInfoMonitorResultHistory::RefreshImpl()
{
    const NetworkInfoMonitor& monitor = fImpl->monitor;
    AcceptResult(monitor.getClient().send<Mobile::NetworkInfoMonitorHistoryGet>(monitor.getRemoteId()));
}

// Adds the monitor's id, the same argument that RefreshImpl sends for a single refresh.
void NetworkInfoMonitorResultHistory::AppendToBatch(BatchType& batch) { batch.append(fImpl->monitor.getRemoteId()); }

namespace {

// What makes a history reply no server's, or nothing: an interval whose
// report a device's network information would be refused for. (A reply of
// more intervals than kMaxSampledIntervals, or of more interface records than
// kMaxSampledInterfaceRecords over its intervals, was refused before it was
// decoded: communication/commands/MobileDevice.h.)
std::optional<std::string> HistoryProblem(const Mobile::NetworkInfoMonitorResultHistory& record)
{
    // Stops at the first interval with a problem and names it by time stamp, as in "interval at
    // 5000: " followed by the problem.
    for (const Mobile::NetworkInfoMonitorResultData& sample : record.intervals) {
        if (std::optional<std::string> problem = Detail::ReportProblem(sample.networkInfo.interfaces)) {
            return "interval at " + std::to_string(sample.timestamp) + ": " + *problem;
        }
    }
    return std::nullopt;
}

} // namespace

// A reply refused whole leaves the history as it was.
void NetworkInfoMonitorResultHistory::AcceptResult(const Mobile::NetworkInfoMonitorResultHistory& record)
{
    // Must come before the first assignment, since nothing below is rolled back.
    Checks::RefuseIf<Mobile::NetworkInfoMonitorHistoryGet>(fImpl->monitor.getClient(), HistoryProblem(record));
    fImpl->refreshTimestamp = record.timestamp;
    for (const Mobile::NetworkInfoMonitorResultData& sample : record.intervals) {
        auto& intervals = fImpl->intervals;
        // The newest interval may be reported again with fuller values, so an equal time stamp
        // updates it in place and keeps its object. Holding 1000 and 2000, a reply of 2000 and
        // 3000 updates 2000 and appends 3000. Only the last held interval is compared, which
        // relies on samples arriving oldest first.
        if (!intervals.empty() && intervals.back().Get()->TimestampGet() == sample.timestamp) {
            intervals.back().Get()->update(sample);
            continue;
        }
        intervals.push_back(MakeChildObject<NetworkInfoMonitorResultData>(*this, sample, ResultDataType::Interval));
    }
}

long long NetworkInfoMonitorResultHistory::RefreshTimestampGet() const { return fImpl->refreshTimestamp; }

void NetworkInfoMonitorResultHistory::SamplingIntervalDurationSet(long long durationNs)
{
    SendThenKeep<Mobile::NetworkInfoMonitorIntervalDurationSet>(fImpl->monitor, fImpl->samplingInterval, durationNs);
    // Intervals sampled with the former duration are dropped, so the list does not mix the two.
    // This follows the send, so an exception from it leaves them held.
    fImpl->clear();
}

long long NetworkInfoMonitorResultHistory::SamplingIntervalDurationGet() const
{
    // Asked of the server once and then kept; a successful set also fills the value, so no request
    // follows it. The const method can store it because fImpl points to a non-const Impl.
    if (fImpl->samplingInterval == -1) {
        const NetworkInfoMonitor& monitor = fImpl->monitor;
        fImpl->samplingInterval =
            monitor.getClient().send<Mobile::NetworkInfoMonitorIntervalDurationGet>(monitor.getRemoteId());
    }
    return fImpl->samplingInterval;
}

// Local only: the server's history, the refresh time stamp and the known sampling interval are
// untouched.
void NetworkInfoMonitorResultHistory::Clear() { fImpl->clear(); }

std::size_t NetworkInfoMonitorResultHistory::IntervalLengthGet() const { return fImpl->intervals.size(); }

std::vector<NetworkInfoMonitorResultData*> NetworkInfoMonitorResultHistory::IntervalGet() const
{
    std::vector<NetworkInfoMonitorResultData*> intervals;
    intervals.reserve(fImpl->intervals.size());
    for (const ChildObject<NetworkInfoMonitorResultData>& handle : fImpl->intervals) {
        // Plain pointers into objects the history owns; Clear or SamplingIntervalDurationSet ends
        // them.
        intervals.push_back(handle.Get());
    }
    return intervals;
}

NetworkInfoMonitorResultData* NetworkInfoMonitorResultHistory::IntervalGetByIndex(unsigned int index) const
{
    // The index is unsigned, so one comparison covers the whole range, and an empty history
    // refuses every index.
    if (index >= fImpl->intervals.size()) {
        throw PrivateExceptions::OutOfRange();
    }
    return fImpl->intervals[index].Get();
}

NetworkInfoMonitorResultData* NetworkInfoMonitorResultHistory::IntervalGetByTime(long long timestampNs) const
{
    for (const ChildObject<NetworkInfoMonitorResultData>& handle : fImpl->intervals) {
        // Needs the exact time stamp in nanoseconds; a time that merely falls inside an interval
        // does not match.
        if (handle.Get()->TimestampGet() == timestampNs) {
            return handle.Get();
        }
    }
    throw PrivateExceptions::OutOfRange();
}

NetworkInfoMonitorResultData* NetworkInfoMonitorResultHistory::IntervalLatestGet() const
{
    const auto& intervals = fImpl->intervals;
    if (intervals.empty()) {
        throw PrivateExceptions::OutOfRange();
    }
    // Prefers the last but one, because the last may still be updated by the next refresh. With 3
    // intervals the index is 1, with 2 it is 0, and a single interval is returned itself.
    return intervals[intervals.size() >= 2 ? intervals.size() - 2 : 0].Get();
}

} // namespace API
