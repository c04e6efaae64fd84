/*
 * Holds one inbound RTCP result: a fixed copy of the record plus one child object for each
 * receiver block in it. The number and text getters read the copy, and ReceiverDetailsGet hands
 * out pointers to the children. Finalize drops the children, then the copy, then finalizes the
 * base, so the getters must be called before it.
 */
#include "api/rtp/RTCPInboundResult.h"

#include "api/core/ChildObject.h"
#include "api/rtp/RTCPInboundReceiverDetails.h"
#include "api/rtp/RTCPSessionInfo.h"
#include "common/DataSize.h"

namespace API {

struct RTCPInboundResult::Impl {
    explicit Impl(const Korbalux::Communication::RTCP::InboundResult& record) : record(record) {}

    const Korbalux::Communication::RTCP::InboundResult record;
    // Handles to the children, in the order of the record's blocks; the raw pointers given to
    // callers come from these.
    std::vector<ChildObject<RTCPInboundReceiverDetails>> details;
};

RTCPInboundResult::RTCPInboundResult(RTCPSessionInfo& info, const Korbalux::Communication::RTCP::InboundResult& record)
    : AbstractObject(info, "InboundResult"), fImpl(std::make_unique<Impl>(record))
{
    // Walks the stored copy, one child per block; a record with no blocks leaves the list empty.
    // The children get this object as parent while its constructor still runs, so its base and
    // fImpl have to be set up first, as they are here.
    for (const Korbalux::Communication::RTCP::ReceiverDetails& block : fImpl->record.receiverDetails) {
        fImpl->details.push_back(MakeChildObject<RTCPInboundReceiverDetails>(*this, block));
    }
}

RTCPInboundResult::~RTCPInboundResult() = default;

bool RTCPInboundResult::Initialize() { return AbstractObject::Initialize(); }

bool RTCPInboundResult::Finalize()
{
    // A second call finds fImpl null and goes straight to the base.
    if (fImpl) {
        // Moved to a local first, so fImpl->details is already empty while the handles are being
        // cleared.
        std::vector<ChildObject<RTCPInboundReceiverDetails>> details = std::move(fImpl->details);
        for (ChildObject<RTCPInboundReceiverDetails>& block : details) {
            // Clearing the handles one by one fixes the order, first to last; the vector's own
            // destructor promises none.
            block = ChildObject<RTCPInboundReceiverDetails>();
        }
    }
    fImpl.reset();
    // The base comes last, so the children are dropped before their parent is finalized.
    return AbstractObject::Finalize();
}

const AttributeTable& RTCPInboundResult::DescriptionAttributes() const
{
    using R = RTCPInboundResult;
    // RemoteOctetsSent alone goes through a lambda, which wraps the getter's plain number in a
    // DataSize. The receiver blocks have no entry here; callers reach them through
    // ReceiverDetailsGet.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<R>({
        {"SSRC", &R::SSRCGet},
        {"PacketsReceived", &R::PacketsReceivedGet},
        {"RemotePacketsSent", &R::RemotePacketsSentGet},
        {"RemoteOctetsSent", [](const R& self) { return DataSize(self.RemoteOctetsSentGet()); }},
        {"LastSenderReport", &R::LastSenderReportGet},
        {"LastSenderReportTimevalSec", &R::LastSenderReportTimevalSecGet},
        {"LastSenderReportTimevalUsec", &R::LastSenderReportTimevalUsecGet},
        {"RemoteRtpTimeStampIncrement", &R::RemoteRtpTimeStampIncrementGet},
        {"RemoteCName", &R::RemoteCNameGet},
        {"RemoteName", &R::RemoteNameGet},
        {"RemoteEmail", &R::RemoteEmailGet},
        {"RemotePhone", &R::RemotePhoneGet},
        {"RemoteLocation", &R::RemoteLocationGet},
        {"RemoteTool", &R::RemoteToolGet},
        {"RemoteNote", &R::RemoteNoteGet},
        {"RemotePriv", &R::RemotePrivGet},
    });
    return table;
}

long long RTCPInboundResult::SSRCGet() const { return fImpl->record.ssrc; }
long long RTCPInboundResult::PacketsReceivedGet() const { return fImpl->record.packetsReceived; }
long long RTCPInboundResult::RemotePacketsSentGet() const { return fImpl->record.remotePacketsSent; }
long long RTCPInboundResult::RemoteOctetsSentGet() const { return fImpl->record.remoteOctetsSent; }
long long RTCPInboundResult::LastSenderReportGet() const { return fImpl->record.lastSenderReport; }
long long RTCPInboundResult::LastSenderReportTimevalSecGet() const { return fImpl->record.lastSenderReportTimevalSec; }
long long RTCPInboundResult::LastSenderReportTimevalUsecGet() const
{
    return fImpl->record.lastSenderReportTimevalUsec;
}
double RTCPInboundResult::RemoteRtpTimeStampIncrementGet() const { return fImpl->record.remoteRtpTimeStampIncrement; }
// The text getters return copies, which stay valid after Finalize has freed the record.
std::string RTCPInboundResult::RemoteCNameGet() const { return fImpl->record.remoteCName; }
std::string RTCPInboundResult::RemoteNameGet() const { return fImpl->record.remoteName; }
std::string RTCPInboundResult::RemoteEmailGet() const { return fImpl->record.remoteEmail; }
std::string RTCPInboundResult::RemotePhoneGet() const { return fImpl->record.remotePhone; }
std::string RTCPInboundResult::RemoteLocationGet() const { return fImpl->record.remoteLocation; }
std::string RTCPInboundResult::RemoteToolGet() const { return fImpl->record.remoteTool; }
std::string RTCPInboundResult::RemoteNoteGet() const { return fImpl->record.remoteNote; }
std::string RTCPInboundResult::RemotePrivGet() const { return fImpl->record.remotePriv; }

std::vector<RTCPInboundReceiverDetails*> RTCPInboundResult::ReceiverDetailsGet() const
{
    // Each call builds a new vector, but the pointers in it are borrowed: use them only while this
    // object holds the children, that is until Finalize or destruction.
    std::vector<RTCPInboundReceiverDetails*> details;
    details.reserve(fImpl->details.size());
    for (const ChildObject<RTCPInboundReceiverDetails>& block : fImpl->details) {
        details.push_back(block.Get());
    }
    return details;
}

} // namespace API
