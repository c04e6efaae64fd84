#pragma once

// The basic receive trigger of a port, as BurstmillPort.RxTriggerBasicAdd makes
// it: the server counts the frames the port receives that match a BPF filter
// text (FilterSet), from its creation on; a new filter, or ResultClear, clears
// the counters (ResultGet).
//
// The client-side mirror of a server counter.
//
// Set-up costs three requests: "Trigger.CreateBasic", "Trigger.SetFilter" with
// the empty text, "Trigger.ClearCounters".
//
// Owned by its port (BurstmillPort::RxTriggerBasicAdd / RxTriggerBasicRemove)
// through a ChildObject<TriggerBasic>. Errors: awaited commands raise the
// server's error as the connection translates it (a filter the server cannot
// compile: BadFilter, a ConfigError), or the connection's error.
// Threads: the interpreter's thread only; no lock.

#include "api/rx/RxAnalyser.h"
#include "api/rx/Trigger.h"
#include "communication/commands/Trigger.h"

namespace API {

class TriggerBasic;
class TriggerBasicResultHistory;
class TriggerBasicResultSnapshot;

namespace Detail {

struct TriggerBasicTraits : PortAnalyserTraits {
    using Analyser = TriggerBasic;
    using Base = Trigger;
    using Snapshot = TriggerBasicResultSnapshot;
    using History = TriggerBasicResultHistory;
    using Create = Korbalux::Communication::Trigger::CreateBasic;
    using Destroy = Korbalux::Communication::Trigger::Destroy;
    using SetFilter = Korbalux::Communication::Trigger::SetFilter;
    using Clear = Korbalux::Communication::Trigger::ClearCounters;
    static constexpr const char* kName = "TriggerBasic";
    // A refused clear still leaves the local results forgotten.
    static constexpr ClearOrder kClearOrder = ClearOrder::HistoryThenSnapshotThenServer;
    static constexpr bool kClearedSnapshotKeepsInterval = true;
};

} // namespace Detail

extern template class RxAnalyser<Detail::TriggerBasicTraits>;

class TriggerBasic : public RxAnalyser<Detail::TriggerBasicTraits> {
public:
    // Sends "Trigger.CreateBasic" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit TriggerBasic(Owner& port);
    // Without a Finalize before, sends nothing.
    ~TriggerBasic() override;

    // Description attributes: "Filter". Finalize sends "Trigger.Destroy"
    // without waiting.

    // Sends "Trigger.SetFilter" unchanged (the server compiles it); once
    // accepted, keeps it and clears the counters (ResultClear). A refused
    // filter keeps the previous one and clears nothing.
    using RxAnalyser::FilterSet;
    // The last accepted filter; sends nothing.
    using RxAnalyser::FilterGet;

    // Forgets what the history and the snapshot hold (locally; the snapshot
    // keeps the interval duration the history already knows), then sends
    // "Trigger.ClearCounters" and waits. A refused request leaves them cleared.
    using RxAnalyser::ResultClear;

    // The cumulative counters, made and refreshed on the first call; later
    // calls return the same object unrefreshed. Owned by the trigger.
    using RxAnalyser::ResultGet;
    // The sampled counters, likewise.
    using RxAnalyser::ResultHistoryGet;
};

} // namespace API
