#pragma once

// What an RTCP endpoint sent, as its session information's last fetch
// reported it. Threads: the interpreter's thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTCPRecords.h"

namespace API {

class RTCPSessionInfo;

class RTCPOutboundResult : public AbstractObject, public proxy::Proxiable<RTCPOutboundResult> {
public:
    // Keeps a copy of the record; sends nothing.
    RTCPOutboundResult(RTCPSessionInfo& info, const Korbalux::Communication::RTCP::OutboundResult& record);
    ~RTCPOutboundResult() override;

    // Nothing to send: the base's.
    bool Initialize() override;
    // "PacketsSent".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // RTCP packets sent.
    long long NumberOfPacketsSentGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
