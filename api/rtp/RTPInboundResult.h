#pragma once

// The reception state of one source an RTP session receives from, as the
// server reported it at its session information's last fetch (the RFC 3550
// per-source state plus the server's own counters). The values never change:
// the next fetch makes new objects, and Refresh of this one sends nothing.
//
// Every getter reads its counter from the kept map; a counter the map lacks
// raises CounterUnavailable (a DomainError) naming it ("inter_arrival_jitter"),
// while the others still read. The 32-bit getters return the low 32 bits.
// Threads: the interpreter's thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTPRecords.h"

namespace API {

class RTPSessionInfo;
class RTPProtocol;

class RTPInboundResult : public AbstractObject, public proxy::Proxiable<RTPInboundResult> {
public:
    using Counters = Korbalux::Communication::RTP::InboundResult;

    // Keeps a copy of `counters`; sends nothing.
    RTPInboundResult(RTPSessionInfo& parent, const Counters& counters);
    ~RTPInboundResult() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // Fifteen attributes, one per getter but PayloadBytesReceivedGet.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The source's SSRC.
    long long SSRCGet() const;
    // Highest sequence number seen.
    int MaxSequenceNumberGet() const;
    // Times the sequence number wrapped.
    long long NumberOfSequenceCyclesGet() const;
    // The first sequence number counted.
    int BaseSequenceNumberGet() const;
    // The last sequence number out of bounds, plus one.
    int LastBadSequenceNumberGet() const;
    // Sequential packets still needed before the source counts as valid.
    int ProbationGet() const;
    // Packets counted (not those of the probation, nor bad ones).
    int PacketsReceivedGet() const;
    // Bytes of payload.
    long long PayloadBytesReceivedGet() const;
    // Packets refused: out of sequence bounds, or not authenticated.
    long long BadPacketsReceivedGet() const;
    // Packets that came after a later one.
    long long MisorderedPacketsReceivedGet() const;
    // Packets expected at the previous report.
    int PriorExpectedGet() const;
    // Packets received (recieved) at the previous report.
    int PriorRecievedGet() const;
    // Interarrival jitter (RFC 3550), seconds.
    double InterArrivalJitterGet() const;
    // Relative transit time of the previous packet, RTP timestamp units.
    long long TransitGet() const;
    // Times the RTP timestamp wrapped past 2^32.
    long long TimestampWrapAroundsGet() const;
    // RTP timestamp of the previous packet.
    long long TimestampPriorGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
