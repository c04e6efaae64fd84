/*
 * Instantiates the tracker's templates, reads its range during construction and copies transmit
 * tag settings.
 */
#include "api/rx/LatencyDistribution.h"

#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/frame/FrameTagTx.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

namespace Commands = Korbalux::Communication::Latency::Tracker;

template class TaggedAnalyser<LatencyDistribution, Latency, Commands::Tags>;
template class RxAnalyser<Detail::LatencyDistributionTraits>;

// The base constructor has already created the tracker, so RangeRead has an id to ask with.
LatencyDistribution::LatencyDistribution(Owner& port) : RxAnalyser(port) { RangeRead(); }

LatencyDistribution::~LatencyDistribution() = default;

void LatencyDistribution::FrameTagSet(FrameTagTx& tag)
{
    // Separate requests: if the metrics are refused, the new format stays and the position is not
    // sent.
    SetTagFormat(tag.FormatGet()->GetPacketTagFormat());
    SetTagMetrics(tag.MetricsGet()->GetPacketTagMetrics());
    SetTagPosition(tag.PositionGet());
}

} // namespace API
