#include "api/rx/LatencyDistribution.h"

#include "api/core/ValueChecks.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/frame/FrameTagTx.h"
#include "api/port/BurstmillPort.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

namespace Commands = Korbalux::Communication::Latency::Tracker;

template class TaggedAnalyser<LatencyDistribution, Latency, Commands::Tags>;
template class RxAnalyser<Detail::LatencyDistributionTraits>;

LatencyDistribution::LatencyDistribution(BurstmillPort& port) : RxAnalyser(port)
{
    try {
        fRange = getClient().send<Commands::GetRange>(getRemoteId());
    } catch (...) {
        // Nothing on the client will ever own the tracker the server just made.
        getClient().send_no_return<Commands::Destroy>(getRemoteId());
        throw;
    }
}

LatencyDistribution::~LatencyDistribution() = default;

void LatencyDistribution::RangeSet(long long minimumNs, long long maximumNs)
{
    getClient().send<Commands::SetRange>(getRemoteId(), minimumNs, maximumNs);
    fRange = {minimumNs, maximumNs};
}

LatencyDistributionRange LatencyDistribution::RangeGet() const { return fRange; }
long long LatencyDistribution::RangeMinimumGet() const { return fRange.first; }
long long LatencyDistribution::RangeMaximumGet() const { return fRange.second; }

long long LatencyDistribution::BucketWidthGet() const
{
    return getClient().send<Commands::GetBucketWidth>(getRemoteId());
}

int LatencyDistribution::BucketCountGet() const
{
    return Checks::NotNegative<Commands::GetBucketCount>(
        getClient(), getClient().send<Commands::GetBucketCount>(getRemoteId()), "bucket count");
}

void LatencyDistribution::FrameTagSet(FrameTagTx& tag)
{
    SetTagFormat(tag.FormatGet()->GetPacketTagFormat());
    SetTagMetrics(tag.MetricsGet()->GetPacketTagMetrics());
    SetTagPosition(tag.PositionGet());
}

} // namespace API
