/*
 * Builds and holds the result objects of one RTP session. InboundResultGet drops the old inbound
 * list, fetches the counters of each source and makes one child per record; a refresh is the same
 * call with the returned pointers ignored. The outbound result stays out of that: it sends its own
 * request when made, which waits until OutboundResultGet asks for it.
 */
#include "api/rtp/RTPSessionInfo.h"

#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ResultRecordChecks.h"
#include "api/rtp/RTPInboundResult.h"
#include "api/rtp/RTPOutboundResult.h"
#include "api/rtp/RTPProtocol.h"
#include "communication/commands/RTP.h"

namespace API {

struct RTPSessionInfo::Impl {
    explicit Impl(RTPProtocol& protocol) : protocol(protocol) {}

    RTPProtocol& protocol;
    // Released after the inbound results (declared before them).
    LazyChild<RTPOutboundResult> outbound;
    std::vector<ChildObject<RTPInboundResult>> inbound;
};

RTPSessionInfo::RTPSessionInfo(RTPProtocol& protocol)
    : AbstractObject(protocol, "SessionInfo"), fImpl(std::make_unique<Impl>(protocol))
{
}

RTPSessionInfo::~RTPSessionInfo() = default;

bool RTPSessionInfo::Initialize() { return AbstractObject::Initialize(); }

bool RTPSessionInfo::Finalize()
{
    // Impl is gone after a first Finalize, so a second call skips the release.
    if (fImpl) {
        // The inbound results first, in list order, then the outbound result.
        std::vector<ChildObject<RTPInboundResult>> inbound = std::move(fImpl->inbound);
        // Released one by one because a vector's destructor does not promise an order for its
        // elements.
        for (ChildObject<RTPInboundResult>& result : inbound) {
            result = ChildObject<RTPInboundResult>();
        }
    }
    fImpl.reset();
    return AbstractObject::Finalize();
}

void RTPSessionInfo::RefreshImpl() { InboundResultGet(); }

RTPProtocol* RTPSessionInfo::GetRTPProtocol() const { return &fImpl->protocol; }

// Pointers from an earlier call must not be used once this one starts, as their objects are
// released first. If the request or the check throws, the list stays empty; if making a child
// throws, those made before it stay in the list.
std::vector<RTPInboundResult*> RTPSessionInfo::InboundResultGet()
{
    {
        // Gone before the request, whatever it brings.
        std::vector<ChildObject<RTPInboundResult>> previous = std::move(fImpl->inbound);
        fImpl->inbound.clear();
        for (ChildObject<RTPInboundResult>& result : previous) {
            result = ChildObject<RTPInboundResult>();
        }
    }
    using GetInbound = Korbalux::Communication::RTP::GetInboundResults;
    const std::vector<RTPInboundResult::Counters> sources =
        Checks::Possible<GetInbound>(fImpl->protocol.getClient(), RemoteGet<GetInbound>(fImpl->protocol));
    std::vector<RTPInboundResult*> results;
    results.reserve(sources.size());
    for (const RTPInboundResult::Counters& counters : sources) {
        fImpl->inbound.push_back(MakeChildObject<RTPInboundResult>(*this, counters));
        // The caller gets a borrowed pointer; the list keeps the object until the next fetch or
        // Finalize.
        results.push_back(fImpl->inbound.back().Get());
    }
    return results;
}

RTPOutboundResult* RTPSessionInfo::OutboundResultGet()
{
    return fImpl->outbound.Get([this] { return MakeChildObject<RTPOutboundResult>(*this); });
}

} // namespace API
