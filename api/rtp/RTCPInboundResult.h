#pragma once

// One remote source an RTCP endpoint heard, as its session information's
// last fetch reported it: the source's SSRC, the RTCP packets received from
// it, the data of its last sender report, its source-description items, and
// one receiver details object per report block it sent. Values as the server
// sent them; nothing is fetched here. Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTCPRecords.h"

namespace API {

class RTCPSessionInfo;
class RTCPInboundReceiverDetails;

class RTCPInboundResult : public AbstractObject, public proxy::Proxiable<RTCPInboundResult> {
public:
    // Keeps a copy of the record and makes its receiver details; sends nothing.
    RTCPInboundResult(RTCPSessionInfo& info, const Korbalux::Communication::RTCP::InboundResult& record);
    ~RTCPInboundResult() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // Sixteen attributes, one per getter; "RemoteOctetsSent" as a data size.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the receiver details; sends nothing.
    bool Finalize() override;

    // The source's SSRC.
    long long SSRCGet() const;
    // RTCP packets received from the source.
    long long PacketsReceivedGet() const;
    // The source's packet and payload octet counts of its last sender report.
    long long RemotePacketsSentGet() const;
    long long RemoteOctetsSentGet() const;
    // The middle 32 bits of the NTP time of its last sender report.
    long long LastSenderReportGet() const;
    // When that report arrived: the seconds (sec) of the server's clock.
    long long LastSenderReportTimevalSecGet() const;
    // When that report arrived: the microseconds (usec) within that second.
    long long LastSenderReportTimevalUsecGet() const;
    // RTP timestamp units per second the source's sender reports show.
    double RemoteRtpTimeStampIncrementGet() const;
    // The CNAME item the source sent last (empty: never sent).
    std::string RemoteCNameGet() const;
    // The NAME item the source sent last (empty: never sent).
    std::string RemoteNameGet() const;
    // The EMAIL item the source sent last (empty: never sent).
    std::string RemoteEmailGet() const;
    // The PHONE item the source sent last (empty: never sent).
    std::string RemotePhoneGet() const;
    // The LOC (location) item the source sent last (empty: never sent).
    std::string RemoteLocationGet() const;
    // The TOOL item the source sent last (empty: never sent).
    std::string RemoteToolGet() const;
    // The NOTE item the source sent last (empty: never sent).
    std::string RemoteNoteGet() const;
    // The PRIV (private) item the source sent last (empty: never sent).
    std::string RemotePrivGet() const;
    // Its report blocks in record order; a new vector.
    std::vector<RTCPInboundReceiverDetails*> ReceiverDetailsGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
