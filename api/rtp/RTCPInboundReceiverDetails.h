#pragma once

// One report block a remote source sent: how it receives the stream of the
// SSRC it names. Values as the server sent them. Threads: the interpreter's
// thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTCPRecords.h"

namespace API {

class RTCPInboundResult;

class RTCPInboundReceiverDetails : public AbstractObject, public proxy::Proxiable<RTCPInboundReceiverDetails> {
public:
    // Keeps a copy of the record; sends nothing.
    RTCPInboundReceiverDetails(RTCPInboundResult& parent, const Korbalux::Communication::RTCP::ReceiverDetails& record);
    ~RTCPInboundReceiverDetails() override;

    // Nothing to send: the base's.
    bool Initialize() override;
    // Eight attributes, one per getter.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The SSRC the block is about.
    long long SSRCGet() const;
    // Interarrival jitter, RTP timestamp units.
    long long RemoteJitterGet() const;
    // Cumulative packets lost.
    long long RemotePacketLossGet() const;
    // Share (0 to 1) lost since the previous report.
    double RemoteFractionLossGet() const;
    // The extended highest sequence number received.
    long long RemoteExtendedHighestSequenceGet() const;
    // The middle 32 bits of the NTP time of the last sender report received.
    long long RemoteLastSenderReportGet() const;
    // The delay since the last sender report was received, in 1/65536 s.
    long long RemoteDelaySinceLastSenderReportGet() const;
    // Mean round-trip time the blocks show, seconds.
    double RemoteAverageTransmissionDelayGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
