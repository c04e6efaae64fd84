/*
 * Serves one receiver report block from a private copy taken at construction. Each getter returns
 * one field of that copy unchanged, and the attribute table points at the same getters, so a
 * script and a description show the same values. The copy is not updated: a newer report needs a
 * new object.
 */
#include "api/rtp/RTCPInboundReceiverDetails.h"

#include "api/rtp/RTCPInboundResult.h"

namespace API {

struct RTCPInboundReceiverDetails::Impl {
    // Const, so the values stay fixed for the object's life.
    const Korbalux::Communication::RTCP::ReceiverDetails record;
};

// The braces build the aggregate first and make_unique then copies it, since before C++20 the
// parentheses make_unique uses cannot initialise an aggregate from its members.
RTCPInboundReceiverDetails::RTCPInboundReceiverDetails(RTCPInboundResult& parent,
                                                       const Korbalux::Communication::RTCP::ReceiverDetails& record)
    : AbstractObject(parent, "ReceiverDetails"), fImpl(std::make_unique<Impl>(Impl{record}))
{
}

// Defined here, where Impl is complete, because unique_ptr must see the full type to delete it.
RTCPInboundReceiverDetails::~RTCPInboundReceiverDetails() = default;

bool RTCPInboundReceiverDetails::Initialize() { return AbstractObject::Initialize(); }
// Leaves the record in place, so the getters can still read it afterwards.
bool RTCPInboundReceiverDetails::Finalize() { return AbstractObject::Finalize(); }

const AttributeTable& RTCPInboundReceiverDetails::DescriptionAttributes() const
{
    using R = RTCPInboundReceiverDetails;
    // Built once and shared by all instances; the member pointers are applied to the object being
    // described.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<R>({
        {"SSRC", &R::SSRCGet},
        {"RemoteJitter", &R::RemoteJitterGet},
        {"RemotePacketLoss", &R::RemotePacketLossGet},
        {"RemoteFractionLoss", &R::RemoteFractionLossGet},
        {"RemoteExtendedHighestSequence", &R::RemoteExtendedHighestSequenceGet},
        {"RemoteLastSenderReport", &R::RemoteLastSenderReportGet},
        {"RemoteDelaySinceLastSenderReport", &R::RemoteDelaySinceLastSenderReportGet},
        {"RemoteAverageTransmissionDelay", &R::RemoteAverageTransmissionDelayGet},
    });
    return table;
}

long long RTCPInboundReceiverDetails::SSRCGet() const { return fImpl->record.ssrc; }
long long RTCPInboundReceiverDetails::RemoteJitterGet() const { return fImpl->record.remoteJitter; }
long long RTCPInboundReceiverDetails::RemotePacketLossGet() const { return fImpl->record.remotePacketLoss; }
double RTCPInboundReceiverDetails::RemoteFractionLossGet() const { return fImpl->record.remoteFractionLoss; }
long long RTCPInboundReceiverDetails::RemoteExtendedHighestSequenceGet() const
{
    return fImpl->record.remoteExtendedHighestSequence;
}
long long RTCPInboundReceiverDetails::RemoteLastSenderReportGet() const { return fImpl->record.remoteLastSenderReport; }
long long RTCPInboundReceiverDetails::RemoteDelaySinceLastSenderReportGet() const
{
    return fImpl->record.remoteDelaySinceLastSenderReport;
}
double RTCPInboundReceiverDetails::RemoteAverageTransmissionDelayGet() const
{
    return fImpl->record.remoteAverageTransmissionDelay;
}

} // namespace API
