#pragma once

// The latency distribution of a Roamling, as Roamling.RxLatencyDistributionAdd
// makes it: the Hubstead counts the latencies of the frames with a time-stamp
// tag the device receives from one address and UDP source port to one UDP
// destination port in equal-width buckets over a range, while it watches.
//
// Filter parts as TriggerBasicMobile; range and buckets as a port's
// distribution (TrackerRange); tag settings as LatencyBasicMobile, with
// "Latency.Tracker." commands.
//
// Owned by its Roamling (Roamling::RxLatencyDistributionAdd / ...Remove).
// Set-up costs two requests: "Latency.Tracker.Create" with the Roamling's id,
// then "Latency.Tracker.GetRange"; when the range cannot be read the new
// tracker is destroyed on the server ("Latency.Tracker.Destroy", not awaited)
// before the error propagates. Teardown releases the history before the
// snapshot, then sends "Latency.Tracker.Destroy" without waiting.
//
// Errors: as TriggerBasicMobile. Threads: the interpreter's thread only.

#include "api/hubstead/DeviceFilterParts.h"
#include "api/rx/Latency.h"
#include "api/rx/RxAnalyser.h"
#include "api/rx/TrackerRange.h"
#include "communication/commands/Latency.h"

namespace API {

class Roamling;
class LatencyDistributionMobile;
class LatencyDistributionResultHistory;
class LatencyDistributionResultSnapshot;

namespace Detail {

struct LatencyDistributionMobileTraits : RoamlingAnalyserTraits {
    using Analyser = LatencyDistributionMobile;
    using Base = TaggedAnalyser<LatencyDistributionMobile, Latency, Korbalux::Communication::Latency::Tracker::Tags>;
    using Snapshot = LatencyDistributionResultSnapshot;
    using History = LatencyDistributionResultHistory;
    using Create = Korbalux::Communication::Latency::Tracker::Create;
    using Destroy = Korbalux::Communication::Latency::Tracker::Destroy;
    using Clear = Korbalux::Communication::Latency::Tracker::Reset;
    static constexpr const char* kName = "LatencyDistributionMobile";
    static constexpr bool kFreshSnapshot = true;
    static constexpr ClearOrder kClearOrder = ClearOrder::ServerOnly;
    static constexpr bool kReleasesHistoryFirst = true;
};

} // namespace Detail

extern template class TaggedAnalyser<LatencyDistributionMobile, Latency,
                                     Korbalux::Communication::Latency::Tracker::Tags>;
extern template class RxAnalyser<Detail::LatencyDistributionMobileTraits>;

class LatencyDistributionMobile
    : public RxAnalyser<Detail::LatencyDistributionMobileTraits>,
      public DeviceFilterParts<LatencyDistributionMobile, Korbalux::Communication::Latency::Tracker::DeviceFilter>,
      public TrackerRange<LatencyDistributionMobile> {
public:
    // Sends "Latency.Tracker.Create" with the Roamling's id on its Hubstead
    // connection, then "Latency.Tracker.GetRange"; a failure propagates and
    // nothing is created (nor left on the server).
    explicit LatencyDistributionMobile(Roamling& roamling);
    ~LatencyDistributionMobile() override;

    // "Duration", "Filter.SourceAddress", "Filter.Udp.SourcePort",
    // "Filter.Udp.DestinationPort" (each asked once while not known).
    const AttributeTable& DescriptionAttributes() const override;

    // Ignores the text and sends nothing: the filter is set part by part.
    using RxAnalyser::FilterSet;
    // " ip src A && udp src S && udp dst D" from the parts, asking those not known yet.
    using RxAnalyser::FilterGet;

    // Sends "Latency.Tracker.SetRange" unchecked (the server judges) and keeps
    // both values once accepted.
    using TrackerRange::RangeSet;
    // The range as kept: minimum included, maximum excluded; nanoseconds; no request.
    using TrackerRange::RangeGet;
    using TrackerRange::RangeMaximumGet;
    using TrackerRange::RangeMinimumGet;
    // Asked of the server on every call: nanoseconds, and a count.
    using TrackerRange::BucketCountGet;
    using TrackerRange::BucketWidthGet;

    // Sends "Latency.Tracker.Reset" and waits; the local snapshot and history
    // keep what they hold until their next refresh.
    using RxAnalyser::ResultClear;
    // A new snapshot on every call (its constructor refreshes once), which
    // replaces and so destroys the one an earlier call returned (a handle to it
    // raises ReferenceError in Python); when the refresh fails, that error
    // propagates and the earlier snapshot stays.
    using RxAnalyser::ResultGet;
    // Made (with its first refresh) on the first call, then kept.
    using RxAnalyser::ResultHistoryGet;
};

} // namespace API
