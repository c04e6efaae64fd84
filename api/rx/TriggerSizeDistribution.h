#pragma once

// The size-distribution trigger of a port, as
// BurstmillPort.RxTriggerSizeDistributionAdd makes it: the server counts the
// frames the port receives that match a BPF filter text, in total and per frame
// size (ResultGet). Neither its creation nor a new filter clears the counters:
// a script clears them with ResultClear once its filter is set.
//
// The client-side mirror of a server counter.
//
// Set-up costs two requests: "SizeDistribution.Create", "SizeDistribution.SetFilter"
// with the empty text. Has no description attribute of its own.
//
// Owned by its port (BurstmillPort::RxTriggerSizeDistributionAdd / ...Remove)
// through a ChildObject<TriggerSizeDistribution>. Errors: awaited commands raise
// the server's error as the connection translates it (a filter the server cannot
// compile: BadFilter), or the connection's error.
// Threads: the interpreter's thread only; no lock.

#include "api/rx/RxAnalyser.h"
#include "api/rx/Trigger.h"
#include "communication/commands/SizeDistribution.h"

namespace API {

class TriggerSizeDistribution;
class TriggerSizeDistributionResultSnapshot;

namespace Detail {

struct TriggerSizeDistributionTraits : PortAnalyserTraits {
    using Analyser = TriggerSizeDistribution;
    using Base = Trigger;
    using Snapshot = TriggerSizeDistributionResultSnapshot;
    using Create = Korbalux::Communication::SizeDistribution::Create;
    using Destroy = Korbalux::Communication::SizeDistribution::Destroy;
    using SetFilter = Korbalux::Communication::SizeDistribution::SetFilter;
    using Clear = Korbalux::Communication::SizeDistribution::ClearCounters;
    static constexpr const char* kName = "TriggerSizeDistribution";
    static constexpr bool kFilterClearsResults = false;
    static constexpr bool kDescribesFilter = false;
};

} // namespace Detail

extern template class RxAnalyser<Detail::TriggerSizeDistributionTraits>;

class TriggerSizeDistribution : public RxAnalyser<Detail::TriggerSizeDistributionTraits> {
public:
    // Sends "SizeDistribution.Create" with the port's id on the port's
    // connection and waits; a failure propagates and nothing is created.
    explicit TriggerSizeDistribution(Owner& port);
    // Without a Finalize before, sends nothing.
    ~TriggerSizeDistribution() override;

    // Finalize sends "SizeDistribution.Destroy" without waiting.

    // Sends "SizeDistribution.SetFilter" unchanged and keeps the text once
    // accepted; the counters stay as they are.
    using RxAnalyser::FilterSet;
    // The last accepted filter; sends nothing.
    using RxAnalyser::FilterGet;

    // Sends "SizeDistribution.ClearCounters" and waits; then forgets what the
    // snapshot holds (locally, sending nothing more).
    using RxAnalyser::ResultClear;

    // The counters, made and refreshed on the first call; later calls return
    // the same object unrefreshed. Owned by the trigger.
    using RxAnalyser::ResultGet;
};

} // namespace API
