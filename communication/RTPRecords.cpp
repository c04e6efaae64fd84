/*
 * Packs and reads the RTP payload blocks and kept packets, and gives the counter ids their printed
 * names. Each record has one field list that serves both directions, with references into the
 * record itself. The name tables are generated from the same id lists as the enums, and printing
 * goes through a search of these tables with a numbered text as fallback.
 */
#include "communication/RTPRecords.h"

#include <span>
#include <tuple>

#include "communication/IdName.h"

namespace Korbalux::Communication::RTP {
namespace {

// Uses only the number and the text of a row: X(MaxSeq, 1, Value, "max_seq") becomes IdName{1,
// "max_seq"}. A row added to the id list thus gets its enumerator and its printed name together.
#define BURSTMILL_RTP_ID_ROW(name, id, kind, text) IdName{id, text},
constexpr IdName kInboundNames[] = {BURSTMILL_RTP_INBOUND_RESULT_IDS(BURSTMILL_RTP_ID_ROW)};
constexpr IdName kOutboundNames[] = {BURSTMILL_RTP_OUTBOUND_RESULT_IDS(BURSTMILL_RTP_ID_ROW)};
#undef BURSTMILL_RTP_ID_ROW

std::string NameOr(std::span<const IdName> table, std::int32_t id, const char* fallback)
{
    if (const auto name = FindName(table, id)) {
        return std::string(*name);
    }
    // The fallback brings the opening parenthesis and this line the closing one: id 99 with
    // "InboundResultId(" gives "InboundResultId(99)".
    return std::string(fallback) + std::to_string(id) + ")";
}

// One field list per record, in wire order, for both directions.
template <typename R>
auto PayloadBlockFields(R& r)
{
    return std::tie(r.payloadType, r.marker, r.timestampIncrement, r.reserved1, r.reserved2, r.data);
}

template <typename R>
auto PacketInfoFields(R& r)
{
    // payloadLength travels as a number of its own; it is neither computed from payload nor
    // compared with its size here.
    return std::tie(r.version, r.padding, r.extension, r.csrcCount, r.marker, r.payloadType, r.sequenceNumber,
                    r.payloadLength, r.timestamp, r.ssrc, r.arrivalNs, r.extendedSequenceNumber, r.payload);
}

} // namespace

RPC::RecursiveAttribute Pack(const PayloadBlock& record) { return RPC::Pack(PayloadBlockFields(record)); }
void Unpack(const RPC::RecursiveAttribute& in, PayloadBlock& record)
{
    RPC::UnpackStruct(in, PayloadBlockFields(record));
}

RPC::RecursiveAttribute Pack(const PacketInfo& record) { return RPC::Pack(PacketInfoFields(record)); }
void Unpack(const RPC::RecursiveAttribute& in, PacketInfo& record) { RPC::UnpackStruct(in, PacketInfoFields(record)); }

std::string ConvertInboundResultId(InboundResultId id)
{
    return NameOr(kInboundNames, static_cast<std::int32_t>(id), "InboundResultId(");
}

std::string ConvertOutboundResultId(OutboundResultId id)
{
    return NameOr(kOutboundNames, static_cast<std::int32_t>(id), "OutboundResultId(");
}

std::ostream& operator<<(std::ostream& out, InboundResultId id) { return out << ConvertInboundResultId(id); }
std::ostream& operator<<(std::ostream& out, OutboundResultId id) { return out << ConvertOutboundResultId(id); }

} // namespace Korbalux::Communication::RTP
