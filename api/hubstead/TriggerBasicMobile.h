#pragma once

// The basic receive trigger of a Roamling, as Roamling.RxTriggerBasicAdd makes
// it: the Hubstead counts the frames the device receives from one address and
// UDP source port to one UDP destination port while it watches (its duration);
// the counters are the device's once the Roamling fetched its results
// (Roamling.ResultGet).
//
// It has no filter text: the parts are set one by one (DeviceFilterParts),
// FilterSet ignores its text, and FilterGet composes
// " ip src A && udp src S && udp dst D" from the parts.
//
// Owned by its Roamling (Roamling::RxTriggerBasicAdd / RxTriggerBasicRemove).
// Set-up costs one request ("Trigger.CreateBasic" with the Roamling's id);
// teardown sends "Trigger.Destroy" without waiting. The counters are the
// device's once the Roamling fetched its results (Roamling::ResultGet).
//
// Errors: awaited commands raise the server's error as the Hubstead
// connection translates it; a port or duration below 1 raises InvalidConfig
// (the value) before anything is sent. Threads: the interpreter's thread only.

#include "api/hubstead/DeviceFilterParts.h"
#include "api/rx/RxAnalyser.h"
#include "api/rx/Trigger.h"
#include "communication/commands/Trigger.h"

namespace API {

class Roamling;
class TriggerBasicMobile;
class TriggerBasicResultHistory;
class TriggerBasicResultSnapshot;

namespace Detail {

struct TriggerBasicMobileTraits : RoamlingAnalyserTraits {
    using Analyser = TriggerBasicMobile;
    using Base = Trigger;
    using Snapshot = TriggerBasicResultSnapshot;
    using History = TriggerBasicResultHistory;
    using Create = Korbalux::Communication::Trigger::CreateBasic;
    using Destroy = Korbalux::Communication::Trigger::Destroy;
    using Clear = Korbalux::Communication::Trigger::ClearCounters;
    static constexpr const char* kName = "TriggerBasicMobile";
};

} // namespace Detail

extern template class RxAnalyser<Detail::TriggerBasicMobileTraits>;

class TriggerBasicMobile
    : public RxAnalyser<Detail::TriggerBasicMobileTraits>,
      public DeviceFilterParts<TriggerBasicMobile, Korbalux::Communication::Trigger::DeviceFilter> {
public:
    // Sends "Trigger.CreateBasic" with the Roamling's id on its Hubstead
    // connection and waits; a failure propagates and nothing is created.
    explicit TriggerBasicMobile(Roamling& roamling);
    ~TriggerBasicMobile() override;

    // "Duration", "Filter.SourceAddress", "Filter.Udp.SourcePort",
    // "Filter.Udp.DestinationPort" (each asked once while not known).
    const AttributeTable& DescriptionAttributes() const override;

    // Ignores the text and sends nothing: the filter is set part by part.
    using RxAnalyser::FilterSet;
    // " ip src A && udp src S && udp dst D" from the parts, asking those not known yet.
    using RxAnalyser::FilterGet;

    // Forgets what the history and the snapshot hold (locally), then sends
    // "Trigger.ClearCounters" and waits; they stay forgotten when it fails.
    using RxAnalyser::ResultClear;
    // The cumulative counters, made and refreshed on the first call, then the
    // same object unrefreshed; owned by the trigger.
    using RxAnalyser::ResultGet;
    // The sampled counters, likewise.
    using RxAnalyser::ResultHistoryGet;
};

} // namespace API
