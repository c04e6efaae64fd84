/*
 * Holds one copied record of what an RTCP endpoint sent and serves its packet count to the getter
 * and the description, so reading it sends nothing to the server.
 */
#include "api/rtp/RTCPOutboundResult.h"

#include "api/rtp/RTCPSessionInfo.h"

namespace API {

struct RTCPOutboundResult::Impl {
    // Const, so a later fetch can't update it; newer numbers come in a new object.
    const Korbalux::Communication::RTCP::OutboundResult record;
};

RTCPOutboundResult::RTCPOutboundResult(RTCPSessionInfo& info,
                                       const Korbalux::Communication::RTCP::OutboundResult& record)
    : AbstractObject(info, "Outbound"), fImpl(std::make_unique<Impl>(Impl{record}))
{
}

RTCPOutboundResult::~RTCPOutboundResult() = default;

bool RTCPOutboundResult::Initialize() { return AbstractObject::Initialize(); }
// The record stays in place here, so the getter still answers afterwards.
bool RTCPOutboundResult::Finalize() { return AbstractObject::Finalize(); }

const AttributeTable& RTCPOutboundResult::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<RTCPOutboundResult>({
        {"PacketsSent", &RTCPOutboundResult::NumberOfPacketsSentGet},
    });
    return table;
}

long long RTCPOutboundResult::NumberOfPacketsSentGet() const { return fImpl->record.packetsSent; }

} // namespace API
