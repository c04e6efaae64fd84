#pragma once

// The counters of an RTP session's sender, fetched when made and again at
// each Refresh ("RTP.GetOutboundResult"). A counter the reply lacks raises
// CounterUnavailable naming it ("NumberOfPacketsLost"); a reply holding a
// negative count (the packets lost may be negative) is refused as malformed
// (TechnicalError). A failed refresh propagates and keeps the previous values.
// Threads: the interpreter's thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class RTPSessionInfo;

class RTPOutboundResult : public AbstractObject, public proxy::Proxiable<RTPOutboundResult> {
public:
    // Sends "RTP.GetOutboundResult" and waits; its failure propagates.
    explicit RTPOutboundResult(RTPSessionInfo& parent);
    ~RTPOutboundResult() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // "TimestampWrapArounds", "SequenceNumberWrapArounds", "PacketsSent",
    // "OctetsSent", "PacketsLost".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;
    // Fetches the counters again.
    void RefreshImpl() override;

    // Times the RTP timestamp and the sequence number wrapped.
    long long TimestampWrapAroundsGet() const;
    long long SequenceNumberWrapAroundsGet() const;
    // Packets that left.
    long long NumberOfPacketsSentGet() const;
    // Payload bytes sent.
    long long NumberOfOctetsSentGet() const;
    // Packets left out on purpose (the outbound loss fraction).
    long long NumberOfPacketsLostGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
