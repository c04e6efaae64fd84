/*
 * Fetches an RTCP endpoint's results and turns them into child objects: one per inbound record and
 * one for what was sent. Construction does the first fetch and a refresh repeats it, replacing the
 * children. The getters return pointers to children owned here, which a refresh or Finalize makes
 * invalid.
 */
#include "api/rtp/RTCPSessionInfo.h"

#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/RemoteSetting.h"
#include "api/rtp/RTCPInboundResult.h"
#include "api/rtp/RTCPOutboundResult.h"
#include "api/rtp/RTCPProtocol.h"
#include "communication/commands/RTCP.h"

namespace API {

struct RTCPSessionInfo::Impl {
    explicit Impl(RTCPProtocol& protocol) : protocol(protocol) {}

    // The inbound results first, in list order; the outbound result goes
    // before them when the whole object goes (Finalize).
    void dropInbound()
    {
        // Moved to a local first, so the member list is already empty while the results go. The
        // loop then drops them front to back, an order the vector's own destructor does not
        // promise.
        std::vector<ChildObject<RTCPInboundResult>> previous = std::move(inbound);
        inbound.clear();
        for (ChildObject<RTCPInboundResult>& result : previous) {
            result = ChildObject<RTCPInboundResult>();
        }
    }

    RTCPProtocol& protocol;
    std::vector<ChildObject<RTCPInboundResult>> inbound;
    ChildObject<RTCPOutboundResult> outbound;
};

RTCPSessionInfo::RTCPSessionInfo(RTCPProtocol& protocol)
    : AbstractObject(protocol, "RTCPSessionInfo"), fImpl(std::make_unique<Impl>(protocol))
{
    // Runs once fImpl is set. A failed fetch throws out of the constructor, so no half-filled
    // object is handed out.
    RefreshImpl();
}

RTCPSessionInfo::~RTCPSessionInfo() = default;

bool RTCPSessionInfo::Initialize() { return AbstractObject::Initialize(); }

bool RTCPSessionInfo::Finalize()
{
    // Lets a repeated call pass once fImpl is gone.
    if (fImpl) {
        fImpl->outbound = ChildObject<RTCPOutboundResult>();
        fImpl->dropInbound();
    }
    fImpl.reset();
    return AbstractObject::Finalize();
}

void RTCPSessionInfo::RefreshImpl()
{
    namespace Wire = Korbalux::Communication::RTCP;
    // Pointers from an earlier InboundResultsGet are invalid from here on, even if a fetch below
    // throws.
    fImpl->dropInbound();
    // The whole reply is read before any object is made from it.
    const std::vector<Wire::InboundResult> records = RemoteGet<Wire::GetInboundResults>(fImpl->protocol);
    for (const Wire::InboundResult& record : records) {
        fImpl->inbound.push_back(MakeChildObject<RTCPInboundResult>(*this, record));
    }
    const Wire::OutboundResult sent = RemoteGet<Wire::GetOutboundResult>(fImpl->protocol);
    ChildObject<RTCPOutboundResult> made = MakeChildObject<RTCPOutboundResult>(*this, sent);
    // The new one in place before the previous one goes.
    std::swap(fImpl->outbound, made);
}

std::vector<RTCPInboundResult*> RTCPSessionInfo::InboundResultsGet() const
{
    std::vector<RTCPInboundResult*> results;
    results.reserve(fImpl->inbound.size());
    for (const ChildObject<RTCPInboundResult>& result : fImpl->inbound) {
        results.push_back(result.Get());
    }
    return results;
}

RTCPOutboundResult* RTCPSessionInfo::OutboundResultsGet() const { return fImpl->outbound.TryGet(); }
RTCPProtocol* RTCPSessionInfo::GetRTCPProtocol() { return &fImpl->protocol; }
const RTCPProtocol* RTCPSessionInfo::GetRTCPProtocol() const { return &fImpl->protocol; }

} // namespace API
