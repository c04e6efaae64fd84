#pragma once

// The latency distribution analyser (a "tracker" on the server) of a port: the
// client-side mirror of a server object that keeps the frames its port
// receives that match a BPF filter, reads their time-stamp tag and sorts the
// latencies into equal-width buckets over a range, counting the frames below
// and above it apart. It measures from its creation on; it has no start or
// stop.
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

#include <memory>
#include <string>
#include <utility>

#include "api/core/Proxy.h"
#include "api/rx/Latency.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class FrameTagTx;
class LatencyDistributionResultHistory;
class LatencyDistributionResultSnapshot;

// Minimum and maximum of a latency range, nanoseconds.
using LatencyDistributionRange = std::pair<long long, long long>;

class LatencyDistribution : public Latency,
                            public Korbalux::RPC::ClientObject<LatencyDistribution>,
                            public proxy::Proxiable<LatencyDistribution> {
public:
    // Sends "Latency.Tracker.Create" with the port's id on the port's
    // connection, then "Latency.Tracker.GetRange"; a failure propagates and
    // nothing is created (nor left on the server).
    explicit LatencyDistribution(BurstmillPort& port);
    ~LatencyDistribution() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Description attributes: "Filter".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Latency.Tracker.Destroy" (not awaited), then drops the receive tag.
    bool Finalize() override;

    // Sends "Latency.Tracker.SetFilter" and keeps the text once accepted; the
    // counters go on (frames counted under the previous filter stay).
    void FilterSet(const std::string& filter) override;
    std::string FilterGet() const override;

    // Sends "Latency.Tracker.SetRange" unchecked (the server judges) and keeps
    // both values once accepted.
    void RangeSet(long long minimumNs, long long maximumNs);
    LatencyDistributionRange RangeGet() const;
    long long RangeMinimumGet() const;
    long long RangeMaximumGet() const;
    // Asked of the server on every call: nanoseconds, and a count.
    long long BucketWidthGet() const;
    int BucketCountGet() const;

    // Sends "Latency.Tracker.Reset" and waits; the local snapshot and history
    // keep what they hold until their next refresh.
    void ResultClear();

    // A new snapshot on every call (its constructor refreshes once), which
    // replaces and so destroys the one an earlier call returned; when the
    // refresh fails, that error propagates and the earlier snapshot stays.
    LatencyDistributionResultSnapshot* ResultGet();
    // Made (with its first refresh) on the first call, then kept; a failed
    // first refresh propagates and keeps nothing.
    LatencyDistributionResultHistory* ResultHistoryGet();

    // Takes over a transmit tag's format, metrics and position, sending each as
    // it is read (three commands on every call). Unlike TaggedRx::FrameTagSet,
    // which this hides, the tag's type is not compared with the analyser's: the
    // server decides. The receive tag is neither made nor told.
    virtual void FrameTagSet(FrameTagTx& tag);

    void SetTagFormat(const packet::TagFormat& format) override;
    void SetTagMetrics(const packet::TagMetrics& metrics) override;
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
