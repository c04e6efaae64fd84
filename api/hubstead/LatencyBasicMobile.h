#pragma once

// The basic latency analyser of a Roamling, as Roamling.RxLatencyBasicAdd makes
// it: the Hubstead measures the latency of the frames with a time-stamp tag the
// device receives from one address and UDP source port to one UDP destination
// port, while it watches (its duration).
//
// The client-side mirror of a latency measurement the Hubstead keeps for the
// device. Filter parts and results as TriggerBasicMobile; the time-stamp tag
// settings as a port's analyser (FrameTagGet, FrameTagSet, FrameTagDefaultSet),
// each one "Latency.Basic." command, nothing kept.
//
// Owned by its Roamling (Roamling::RxLatencyBasicAdd / RxLatencyBasicRemove).
// Set-up costs one request ("Latency.Basic.Create" with the Roamling's id);
// teardown releases the history before the snapshot, then sends
// "Latency.Basic.Destroy" without waiting.
//
// Errors: as TriggerBasicMobile. Threads: the interpreter's thread only.

#include "api/hubstead/DeviceFilterParts.h"
#include "api/rx/Latency.h"
#include "api/rx/RxAnalyser.h"
#include "communication/commands/Latency.h"

namespace API {

class Roamling;
class LatencyBasicMobile;
class LatencyBasicResultHistory;
class LatencyBasicResultSnapshot;

namespace Detail {

struct LatencyBasicMobileTraits : RoamlingAnalyserTraits {
    using Analyser = LatencyBasicMobile;
    using Base = TaggedAnalyser<LatencyBasicMobile, Latency, Korbalux::Communication::Latency::Basic::Tags>;
    using Snapshot = LatencyBasicResultSnapshot;
    using History = LatencyBasicResultHistory;
    using Create = Korbalux::Communication::Latency::Basic::Create;
    using Destroy = Korbalux::Communication::Latency::Basic::Destroy;
    using Clear = Korbalux::Communication::Latency::Basic::ClearCounters;
    static constexpr const char* kName = "LatencyBasicMobile";
    static constexpr bool kReleasesHistoryFirst = true;
};

} // namespace Detail

extern template class TaggedAnalyser<LatencyBasicMobile, Latency, Korbalux::Communication::Latency::Basic::Tags>;
extern template class RxAnalyser<Detail::LatencyBasicMobileTraits>;

class LatencyBasicMobile
    : public RxAnalyser<Detail::LatencyBasicMobileTraits>,
      public DeviceFilterParts<LatencyBasicMobile, Korbalux::Communication::Latency::Basic::DeviceFilter> {
public:
    // Sends "Latency.Basic.Create" with the Roamling's id on its Hubstead
    // connection and waits; a failure propagates and nothing is created.
    explicit LatencyBasicMobile(Roamling& roamling);
    ~LatencyBasicMobile() override;

    // "Duration", "Filter.SourceAddress", "Filter.Udp.SourcePort",
    // "Filter.Udp.DestinationPort" (each asked once while not known).
    const AttributeTable& DescriptionAttributes() const override;

    // Ignores the text and sends nothing: the filter is set part by part.
    using RxAnalyser::FilterSet;
    // " ip src A && udp src S && udp dst D" from the parts, asking those not known yet.
    using RxAnalyser::FilterGet;

    // Forgets what the history and the snapshot hold (locally), then sends
    // "Latency.Basic.ClearCounters" and waits; they stay forgotten when it fails.
    using RxAnalyser::ResultClear;
    // Made (one refresh) on the first call and kept; owned by the analyser.
    using RxAnalyser::ResultGet;
    using RxAnalyser::ResultHistoryGet;
};

} // namespace API
