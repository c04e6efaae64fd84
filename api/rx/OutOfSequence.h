#pragma once

// The out-of-sequence analyser of a port, as
// BurstmillPort.RxOutOfSequenceBasicAdd makes it: the server reads the
// sequence-number tag of the received frames that match a BPF filter text
// (FilterSet) and counts those out of sequence, invalid or missing (ResultGet).
// Every new filter clears the counters.
//
// The client-side mirror of a server detector. The tag settings live on the
// server: each tag operation is one request, nothing is cached.
//
// Set-up costs three requests: "OutOfSequence.Create", "OutOfSequence.SetFilter"
// with the empty text, "OutOfSequence.ClearCounters".
//
// Owned by its port (BurstmillPort::RxOutOfSequenceBasicAdd / ...Remove)
// through a ChildObject<OutOfSequence>; it owns its receive tag (TaggedRx).
// Errors: awaited commands raise the server's error as the connection
// translates it (a filter the server cannot compile: BadFilter), or the
// connection's error; a reply the client cannot read (a tag format of no known
// tag type among them) is TechnicalError naming the command.
// Threads: the interpreter's thread only; no lock.

#include "api/rx/RxAnalyser.h"
#include "api/rx/TaggedRx.h"
#include "communication/commands/OutOfSequence.h"

namespace API {

class OutOfSequence;
class OutOfSequenceResultHistory;
class OutOfSequenceResultSnapshot;

namespace Detail {

struct OutOfSequenceTraits : PortAnalyserTraits {
    using Analyser = OutOfSequence;
    using Base = TaggedAnalyser<OutOfSequence, TaggedRx, Korbalux::Communication::OutOfSequence::Tags>;
    using Snapshot = OutOfSequenceResultSnapshot;
    using History = OutOfSequenceResultHistory;
    using Create = Korbalux::Communication::OutOfSequence::Create;
    using Destroy = Korbalux::Communication::OutOfSequence::Destroy;
    using SetFilter = Korbalux::Communication::OutOfSequence::SetFilter;
    using Clear = Korbalux::Communication::OutOfSequence::ClearCounters;
    static constexpr const char* kName = "OutOfSequence";
    static constexpr ClearOrder kClearOrder = ClearOrder::ServerThenSnapshotThenHistory;
};

} // namespace Detail

extern template class TaggedAnalyser<OutOfSequence, TaggedRx, Korbalux::Communication::OutOfSequence::Tags>;
extern template class RxAnalyser<Detail::OutOfSequenceTraits>;

class OutOfSequence : public RxAnalyser<Detail::OutOfSequenceTraits> {
public:
    // Sends "OutOfSequence.Create" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit OutOfSequence(Owner& port);
    // Without a Finalize before, sends nothing.
    ~OutOfSequence() override;

    // Description attributes: "Filter". Finalize sends "OutOfSequence.Destroy"
    // without waiting, then drops the receive tag.

    // Sends "OutOfSequence.SetFilter" unchanged (the server compiles it); once
    // accepted, keeps it and clears the counters (ResultClear). A refused filter
    // keeps the previous one and clears nothing.
    using RxAnalyser::FilterSet;
    // The last accepted filter; sends nothing.
    using RxAnalyser::FilterGet;

    // Sends "OutOfSequence.ClearCounters" and waits; then forgets what the
    // snapshot and the history hold (locally, sending nothing more).
    using RxAnalyser::ResultClear;

    // The cumulative counters, made and refreshed on the first call; later
    // calls return the same object unrefreshed. Owned by the analyser.
    using RxAnalyser::ResultGet;
    // The sampled counters, likewise.
    using RxAnalyser::ResultHistoryGet;

    // One request each ("OutOfSequence.SetTagFormat", ...); nothing is kept
    // (TaggedAnalyser). A format of a tag type other than time stamp or
    // sequence number fails while packing (std::logic_error), unsent; a
    // position above kMaxTagPosition (the wire carries a signed 32-bit value)
    // is PrivateExceptions::OutOfRange, unsent; a negative position reply is
    // InvalidConfig carrying the value.
};

} // namespace API
