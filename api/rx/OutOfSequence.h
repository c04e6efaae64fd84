#pragma once

// The out-of-sequence analyser of a port: the client-side mirror of a server
// detector that reads the sequence-number tag of the received frames matching a
// BPF filter and counts those out of sequence, invalid or missing. Every
// accepted filter is followed by a clear of the counters. The tag settings live
// on the server: each tag operation is one request, nothing is cached.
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

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/rx/TaggedRx.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class OutOfSequenceResultHistory;
class OutOfSequenceResultSnapshot;

class OutOfSequence : public TaggedRx,
                      public Korbalux::RPC::ClientObject<OutOfSequence>,
                      public proxy::Proxiable<OutOfSequence> {
public:
    // Sends "OutOfSequence.Create" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit OutOfSequence(BurstmillPort& port);
    // Without a Finalize before, sends nothing.
    ~OutOfSequence() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Description attributes: "Filter".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "OutOfSequence.Destroy" without waiting, then drops the receive tag.
    bool Finalize() override;

    // Sends "OutOfSequence.SetFilter" unchanged (the server compiles it); once
    // accepted, keeps it and clears the counters (ResultClear). A refused filter
    // keeps the previous one and clears nothing.
    void FilterSet(const std::string& filter) override;
    // The last accepted filter; sends nothing.
    std::string FilterGet() const override;

    // Sends "OutOfSequence.ClearCounters" and waits; then forgets what the
    // snapshot and the history hold (locally, sending nothing more).
    void ResultClear();

    // The cumulative counters, made and refreshed on the first call; later
    // calls return the same object unrefreshed. Owned by the analyser.
    OutOfSequenceResultSnapshot* ResultGet();
    // The sampled counters, likewise.
    OutOfSequenceResultHistory* ResultHistoryGet();

    // One request each ("OutOfSequence.SetTagFormat", ...); results are kept.
    // A format of a tag type other than time stamp or sequence number fails
    // while packing (std::logic_error), unsent.
    void SetTagFormat(const packet::TagFormat& format) override;
    void SetTagMetrics(const packet::TagMetrics& metrics) override;
    // PrivateExceptions::OutOfRange above kMaxTagPosition (the wire carries a
    // signed 32-bit value), unsent.
    void SetTagPosition(unsigned int position) override;
    void SetDefaultTagFormat() override;
    void SetDefaultTagMetrics() override;
    void SetDefaultTagPosition() override;
    packet::TagFormat GetTagFormat() const override;
    packet::TagMetrics GetTagMetrics() const override;
    unsigned int GetTagPosition() const override;

private:
    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
