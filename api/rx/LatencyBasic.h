#pragma once

// The basic latency analyser of a port: the client-side mirror of a server
// object that keeps the frames its port receives that match a BPF filter,
// reads their time-stamp tag and accumulates latency statistics (minimum,
// average, maximum, jitter). It measures from its creation on; it has no
// start or stop.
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

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/rx/Latency.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class LatencyBasicResultHistory;
class LatencyBasicResultSnapshot;

class LatencyBasic : public Latency,
                     public Korbalux::RPC::ClientObject<LatencyBasic>,
                     public proxy::Proxiable<LatencyBasic> {
public:
    // Sends "Latency.Basic.Create" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit LatencyBasic(BurstmillPort& port);
    ~LatencyBasic() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Description attributes: "Filter".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Latency.Basic.Destroy" (not awaited), then drops the receive tag.
    bool Finalize() override;

    // Sends "Latency.Basic.SetFilter", keeps the text once accepted, then
    // clears the counters (ResultClear). Also sent when the text is unchanged.
    void FilterSet(const std::string& filter) override;
    std::string FilterGet() const override;

    // Forgets the local history and snapshot samples (when they exist), then
    // sends "Latency.Basic.ClearCounters" and waits.
    void ResultClear();

    // Made (one refresh) on the first call and kept; owned by the analyser.
    LatencyBasicResultSnapshot* ResultGet();
    LatencyBasicResultHistory* ResultHistoryGet();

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
