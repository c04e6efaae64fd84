/*
 * Turns the RTCP records into wire lists and back. Both directions of a record use a tie of
 * references in the same order, so packing reads the members in place and unpacking writes
 * straight into the caller's record. The receiver details nested in an inbound result go through
 * their own pair of functions here.
 */
#include "communication/RTCPRecords.h"

#include <tuple>

namespace Korbalux::Communication::RTCP {
namespace {

// Each field list is written once, in wire order, and serves both directions; R is the
// record type, const when packing.
template <typename R>
auto ReceiverDetailsFields(R& r)
{
    return std::tie(r.ssrc, r.remoteJitter, r.remotePacketLoss, r.remoteFractionLoss, r.remoteExtendedHighestSequence,
                    r.remoteLastSenderReport, r.remoteDelaySinceLastSenderReport, r.remoteAverageTransmissionDelay);
}

template <typename R>
auto InboundResultFields(R& r)
{
    // reserved holds index 7 of the list. Without it the later fields would move up by one, and
    // remoteRtpTimeStampIncrement would be read from the reserved integer.
    return std::tie(r.ssrc, r.packetsReceived, r.remotePacketsSent, r.remoteOctetsSent, r.lastSenderReport,
                    r.lastSenderReportTimevalSec, r.lastSenderReportTimevalUsec, r.reserved,
                    r.remoteRtpTimeStampIncrement, r.remoteCName, r.remoteName, r.remoteEmail, r.remotePhone,
                    r.remoteLocation, r.remoteTool, r.remoteNote, r.remotePriv, r.receiverDetails);
}

} // namespace

RPC::RecursiveAttribute Pack(const ReceiverDetails& record) { return RPC::Pack(ReceiverDetailsFields(record)); }
void Unpack(const RPC::RecursiveAttribute& in, ReceiverDetails& record)
{
    RPC::UnpackStruct(in, ReceiverDetailsFields(record));
}

RPC::RecursiveAttribute Pack(const InboundResult& record) { return RPC::Pack(InboundResultFields(record)); }
void Unpack(const RPC::RecursiveAttribute& in, InboundResult& record)
{
    RPC::UnpackStruct(in, InboundResultFields(record));
}

// A tie of one member is still a tuple, so the counter travels as a list with one child and not as
// a bare number.
RPC::RecursiveAttribute Pack(const OutboundResult& record) { return RPC::Pack(std::tie(record.packetsSent)); }
void Unpack(const RPC::RecursiveAttribute& in, OutboundResult& record)
{
    RPC::UnpackStruct(in, std::tie(record.packetsSent));
}

} // namespace Korbalux::Communication::RTCP
