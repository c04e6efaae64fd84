/*
 * Fetches the sender's counters of one RTP session and serves them from the kept reply. Both the
 * constructor and RefreshImpl go through FetchOutbound, so the first reply and later ones pass the
 * same check before a getter can see them. Between fetches the getters read the same map and send
 * nothing.
 */
#include "api/rtp/RTPOutboundResult.h"

#include "api/core/CounterLookup.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ResultRecordChecks.h"
#include "api/rtp/RTPProtocol.h"
#include "api/rtp/RTPSessionInfo.h"
#include "communication/commands/RTP.h"

namespace API {

namespace {

using OutboundId = Korbalux::Communication::RTP::OutboundResultId;

// A negative count is refused as a malformed reply.
Korbalux::Communication::RTP::OutboundResult FetchOutbound(const RTPProtocol& protocol)
{
    using GetOutbound = Korbalux::Communication::RTP::GetOutboundResult;
    return Checks::Possible<GetOutbound>(protocol.getClient(), RemoteGet<GetOutbound>(protocol));
}

} // namespace

struct RTPOutboundResult::Impl {
    explicit Impl(RTPSessionInfo& info)
        : info(info), protocol(*info.GetRTPProtocol()), counters(FetchOutbound(protocol))
    {
    }

    long long Get(OutboundId id) const { return GetCounter(counters, id); }

    RTPSessionInfo& info;
    // Declared before the counters, whose initializer fetches through it: members are set up in
    // declaration order, so swapping the two would use an unbound reference.
    RTPProtocol& protocol;
    Korbalux::Communication::RTP::OutboundResult counters;
};

// The request runs while Impl is being made, so a refusal leaves through this constructor and no
// object without counters can exist.
RTPOutboundResult::RTPOutboundResult(RTPSessionInfo& parent)
    : AbstractObject(parent, "Outbound"), fImpl(std::make_unique<Impl>(parent))
{
}

RTPOutboundResult::~RTPOutboundResult() = default;

bool RTPOutboundResult::Initialize() { return AbstractObject::Initialize(); }
bool RTPOutboundResult::Finalize() { return AbstractObject::Finalize(); }

// The fetch and its check finish before the assignment begins, which is why a throw leaves the old
// counters whole.
void RTPOutboundResult::RefreshImpl() { fImpl->counters = FetchOutbound(fImpl->protocol); }

const AttributeTable& RTPOutboundResult::DescriptionAttributes() const
{
    using R = RTPOutboundResult;
    // Holds getters, not values, so the table built once still describes the current counters
    // after a refresh.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<R>({
        {"TimestampWrapArounds", &R::TimestampWrapAroundsGet},
        {"SequenceNumberWrapArounds", &R::SequenceNumberWrapAroundsGet},
        {"PacketsSent", &R::NumberOfPacketsSentGet},
        {"OctetsSent", &R::NumberOfOctetsSentGet},
        {"PacketsLost", &R::NumberOfPacketsLostGet},
    });
    return table;
}

long long RTPOutboundResult::TimestampWrapAroundsGet() const { return fImpl->Get(OutboundId::TimestampWrapArounds); }
long long RTPOutboundResult::SequenceNumberWrapAroundsGet() const
{
    return fImpl->Get(OutboundId::SequenceNumberWrapArounds);
}
long long RTPOutboundResult::NumberOfPacketsSentGet() const { return fImpl->Get(OutboundId::NumberOfPacketsSent); }
long long RTPOutboundResult::NumberOfOctetsSentGet() const { return fImpl->Get(OutboundId::NumberOfOctetsSent); }
long long RTPOutboundResult::NumberOfPacketsLostGet() const { return fImpl->Get(OutboundId::NumberOfPacketsLost); }

} // namespace API
