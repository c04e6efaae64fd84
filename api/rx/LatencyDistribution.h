#pragma once

// The latency distribution analyser of a port, as
// BurstmillPort.RxLatencyDistributionAdd makes it: the server reads the
// time-stamp tag of the frames the port receives that match a BPF filter text,
// and counts their latencies in equal-width buckets over a range (RangeSet),
// the frames below and above it apart. It measures from its creation on;
// ResultClear starts it over.
//
// A "tracker" on the server, of which it is the client-side mirror; it has no
// start or stop.
//
// The client keeps the filter and the range (nanoseconds, minimum first; read
// from the server at creation, then what RangeSet sent once accepted). Bucket
// width and count and the tag settings are asked of the server on every call.
//
// Owned by its port (BurstmillPort::RxLatencyDistributionAdd / ...Remove).
// Set-up costs three requests: "Latency.Tracker.Create",
// "Latency.Tracker.GetRange", "Latency.Tracker.SetFilter" with the empty text;
// when the range cannot be read the new tracker is destroyed on the server
// ("Latency.Tracker.Destroy", not awaited) before the error propagates.
// Teardown sends "Latency.Tracker.Destroy" without waiting.
//
// Errors: awaited commands raise the server's error as the connection
// translates it; local state changes only once the server accepted.
// Threads: the interpreter's thread only; no lock.

#include <utility>

#include "api/rx/Latency.h"
#include "api/rx/RxAnalyser.h"
#include "api/rx/TrackerRange.h"
#include "communication/commands/Latency.h"

namespace API {

class FrameTagTx;
class LatencyDistribution;
class LatencyDistributionResultHistory;
class LatencyDistributionResultSnapshot;

namespace Detail {

struct LatencyDistributionTraits : PortAnalyserTraits {
    using Analyser = LatencyDistribution;
    using Base = TaggedAnalyser<LatencyDistribution, Latency, Korbalux::Communication::Latency::Tracker::Tags>;
    using Snapshot = LatencyDistributionResultSnapshot;
    using History = LatencyDistributionResultHistory;
    using Create = Korbalux::Communication::Latency::Tracker::Create;
    using Destroy = Korbalux::Communication::Latency::Tracker::Destroy;
    using SetFilter = Korbalux::Communication::Latency::Tracker::SetFilter;
    using Clear = Korbalux::Communication::Latency::Tracker::Reset;
    static constexpr const char* kName = "LatencyDistribution";
    static constexpr bool kFilterClearsResults = false;
    static constexpr bool kFreshSnapshot = true;
    static constexpr ClearOrder kClearOrder = ClearOrder::ServerOnly;
    // Its snapshot never asks the history.
    static constexpr bool kReleasesHistoryFirst = true;
};

} // namespace Detail

extern template class TaggedAnalyser<LatencyDistribution, Latency, Korbalux::Communication::Latency::Tracker::Tags>;
extern template class RxAnalyser<Detail::LatencyDistributionTraits>;

class LatencyDistribution : public RxAnalyser<Detail::LatencyDistributionTraits>,
                            public TrackerRange<LatencyDistribution> {
public:
    // Sends "Latency.Tracker.Create" with the port's id on the port's
    // connection, then "Latency.Tracker.GetRange"; a failure propagates and
    // nothing is created (nor left on the server).
    explicit LatencyDistribution(Owner& port);
    ~LatencyDistribution() override;

    // Description attributes: "Filter". Finalize sends "Latency.Tracker.Destroy"
    // (not awaited), then drops the receive tag.

    // Sends "Latency.Tracker.SetFilter" and keeps the text once accepted; the
    // counters go on (frames counted under the previous filter stay).
    using RxAnalyser::FilterGet;
    using RxAnalyser::FilterSet;

    // Sends "Latency.Tracker.SetRange" unchecked (the server judges) and keeps
    // both values once accepted.
    using TrackerRange::RangeSet;
    // The range as kept: minimum included, maximum excluded; nanoseconds.
    using TrackerRange::RangeGet;
    using TrackerRange::RangeMaximumGet;
    using TrackerRange::RangeMinimumGet;
    // Asked of the server on every call: nanoseconds, and a count (a negative
    // one is refused as a malformed reply).
    using TrackerRange::BucketCountGet;
    using TrackerRange::BucketWidthGet;

    // Sends "Latency.Tracker.Reset" and waits; the local snapshot and history
    // keep what they hold until their next refresh.
    using RxAnalyser::ResultClear;

    // A new snapshot on every call (its constructor refreshes once), which
    // replaces and so destroys the one an earlier call returned; when the
    // refresh fails, that error propagates and the earlier snapshot stays.
    using RxAnalyser::ResultGet;
    // Made (with its first refresh) on the first call, then kept; a failed
    // first refresh propagates and keeps nothing.
    using RxAnalyser::ResultHistoryGet;

    // Takes over a transmit tag's format, metrics and position, sending each as
    // it is read (three commands on every call). Unlike the other analysers'
    // FrameTagSet, it does not compare the tag's type with the analyser's: the
    // server decides. The receive tag is neither made nor told.
    virtual void FrameTagSet(FrameTagTx& tag);

    // The tag operations send "Latency.Tracker.SetTagFormat", ... (TaggedAnalyser).
};

} // namespace API
