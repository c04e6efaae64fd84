#pragma once

// The basic latency analyser of a port, as BurstmillPort.RxLatencyBasicAdd
// makes it: the server reads the time-stamp tag of the frames the port receives
// that match a BPF filter text (FilterSet), and accumulates their latency:
// minimum, average, maximum and jitter (ResultGet). It measures from its
// creation on; ResultClear starts it over.
//
// The client-side mirror of a server object; it has no start or stop.
//
// Only the filter is kept on the client (the text the server last accepted).
// The tag settings live on the server: every tag operation is one request
// (through the receive tag, FrameTagGet, or FrameTagSet of TaggedRx).
//
// Owned by its port (BurstmillPort::RxLatencyBasicAdd / RxLatencyBasicRemove).
// Set-up costs three requests: "Latency.Basic.Create", "Latency.Basic.SetFilter"
// with the empty text, "Latency.Basic.ClearCounters". Teardown sends
// "Latency.Basic.Destroy" without waiting.
//
// Errors: awaited commands raise the server's error as the connection
// translates it; local state changes only once the server accepted.
// Threads: the interpreter's thread only; no lock.

#include "api/rx/Latency.h"
#include "api/rx/RxAnalyser.h"
#include "communication/commands/Latency.h"

namespace API {

class LatencyBasic;
class LatencyBasicResultHistory;
class LatencyBasicResultSnapshot;

namespace Detail {

struct LatencyBasicTraits : PortAnalyserTraits {
    using Analyser = LatencyBasic;
    using Base = TaggedAnalyser<LatencyBasic, Latency, Korbalux::Communication::Latency::Basic::Tags>;
    using Snapshot = LatencyBasicResultSnapshot;
    using History = LatencyBasicResultHistory;
    using Create = Korbalux::Communication::Latency::Basic::Create;
    using Destroy = Korbalux::Communication::Latency::Basic::Destroy;
    using SetFilter = Korbalux::Communication::Latency::Basic::SetFilter;
    using Clear = Korbalux::Communication::Latency::Basic::ClearCounters;
    static constexpr const char* kName = "LatencyBasic";
    static constexpr ClearOrder kClearOrder = ClearOrder::HistoryThenSnapshotThenServer;
};

} // namespace Detail

extern template class TaggedAnalyser<LatencyBasic, Latency, Korbalux::Communication::Latency::Basic::Tags>;
extern template class RxAnalyser<Detail::LatencyBasicTraits>;

class LatencyBasic : public RxAnalyser<Detail::LatencyBasicTraits> {
public:
    // Sends "Latency.Basic.Create" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit LatencyBasic(Owner& port);
    ~LatencyBasic() override;

    // Description attributes: "Filter". Finalize sends "Latency.Basic.Destroy"
    // (not awaited), then drops the receive tag.

    // Sends "Latency.Basic.SetFilter", keeps the text once accepted, then
    // clears the counters (ResultClear). Also sent when the text is unchanged.
    using RxAnalyser::FilterGet;
    using RxAnalyser::FilterSet;

    // Forgets the local history and snapshot samples (when they exist), then
    // sends "Latency.Basic.ClearCounters" and waits; they stay forgotten when
    // the server refuses.
    using RxAnalyser::ResultClear;

    // Made (one refresh) on the first call and kept; owned by the analyser.
    using RxAnalyser::ResultGet;
    using RxAnalyser::ResultHistoryGet;

    // The tag operations send "Latency.Basic.SetTagFormat", ... (TaggedAnalyser).
};

} // namespace API
