/*
 * Fetches a distribution analyser's history and merges it so that each sample gets its own bucket
 * list. RefreshImpl sends the request and hands the reply to AcceptResult, which checks the list
 * counts, publishes the record through fMerging and runs the base merge. During that merge the
 * samples call BucketsOf, which finds their list by the address of their counter map.
 */
#include "api/results/LatencyDistributionResultHistory.h"

#include <functional>
#include <string>

#include "api/core/PublicExceptions.h"

namespace API {

namespace {

// A record pairs bucket list i with sample i: fewer lists than samples is a
// reply that cannot be read.
void CheckPaired(std::size_t samples, std::size_t bucketLists, const char* kind)
{
    // Surplus lists pass and stay unused: 3 lists for 2 samples are accepted, 1 list for 2 samples
    // throws.
    if (bucketLists < samples) {
        throw TechnicalError(
            "Malformed reply to " +
            Korbalux::RPC::Detail::KeptWireName<Korbalux::Communication::Latency::Tracker::Results::GetHistory>() +
            ": " + std::to_string(bucketLists) + " bucket lists for " + std::to_string(samples) + " " + kind +
            " samples");
    }
}

// `samples` without its last element, the one still running.
std::vector<LatencyDistributionResultData*> WithoutRunning(std::vector<LatencyDistributionResultData*> samples)
{
    // pop_back on an empty vector is undefined. Only this by-value copy of the pointers shrinks.
    if (!samples.empty()) {
        samples.pop_back();
    }
    return samples;
}

// The list paired with `sample` when it is an element of `maps`.
const std::vector<long long>* PairedBuckets(
    const Korbalux::Communication::Latency::Tracker::Counters& sample,
    const std::vector<Korbalux::Communication::Latency::Tracker::Counters>& maps,
    const std::vector<std::vector<long long>>& buckets)
{
    // std::less orders pointers even when `sample` lies outside the array, where the built-in <
    // promises nothing.
    const std::less<const void*> before;
    if (maps.empty() || before(&sample, maps.data()) || !before(&sample, maps.data() + maps.size())) {
        return nullptr;
    }
    // The offset in the array is the index: the sample at maps.data() + 2 takes buckets[2].
    const auto index = static_cast<std::size_t>(&sample - maps.data());
    return index < buckets.size() ? &buckets[index] : nullptr;
}

} // namespace

LatencyDistributionResultHistory::LatencyDistributionResultHistory(Owner& owner)
    : SampleListHistory(owner, "LatencyDistributionResultHistory"), fOwner(&owner)
{
    // Reads fOwner, so the initialiser list must have set it by now.
    RefreshImpl();
}

LatencyDistributionResultHistory::~LatencyDistributionResultHistory() = default;

void LatencyDistributionResultHistory::RefreshImpl()
{
    AcceptResult(
        ConnectionGet().send<Korbalux::Communication::Latency::Tracker::Results::GetHistory>(fOwner->getRemoteId()));
}

std::vector<LatencyDistributionResultData*> LatencyDistributionResultHistory::CumulativeCompletedGet() const
{
    return WithoutRunning(CumulativeGet());
}

std::vector<LatencyDistributionResultData*> LatencyDistributionResultHistory::IntervalCompletedGet() const
{
    return WithoutRunning(IntervalGet());
}

void LatencyDistributionResultHistory::AcceptResult(const Record& record)
{
    // Both kinds are checked before the merge, so a bad interval part cannot leave the cumulative
    // samples already merged.
    CheckPaired(record.cumulative.size(), record.cumulativeBuckets.size(), "cumulative");
    CheckPaired(record.interval.size(), record.intervalBuckets.size(), "interval");
    // The samples' constructors and updates ask BucketsOf while this runs.
    fMerging = &record;
    // The destructor resets fMerging even when the merge throws; the record belongs to the caller
    // and may be gone after this call.
    struct EndOfMerge {
        const Record*& merging;
        ~EndOfMerge() { merging = nullptr; }
    } endOfMerge{fMerging};
    Base::AcceptResult(record);
}

std::vector<long long> LatencyDistributionResultHistory::BucketsOf(const Sample& sample) const
{
    if (fMerging == nullptr) {
        return {};
    }
    // A sample's address can lie in only one of the two vectors, so the search order does not
    // change the result.
    const std::vector<long long>* paired = PairedBuckets(sample, fMerging->interval, fMerging->intervalBuckets);
    if (paired == nullptr) {
        paired = PairedBuckets(sample, fMerging->cumulative, fMerging->cumulativeBuckets);
    }
    return paired != nullptr ? *paired : std::vector<long long>();
}

} // namespace API
