#pragma once

// What an RTP session exchanges with its server beside plain settings: the
// payload blocks a sender cycles through, the packets a receiver kept, and the
// counter ids of its per-source reception state and of its sender counters.
//
// Records travel as a LIST of their fields in declaration order (integers as
// INT32 or INT64 by their width, byte strings as STRING); reading throws what
// the composite readers throw (rpc/CompositePacking.h), and children after the
// last field are ignored. Counter maps travel as LIST[INT32 ids, INT64 values];
// a map whose two lists differ in length is refused while it is read.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/FastMap.h"
#include "communication/CounterIds.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"

namespace Korbalux::Communication::RTP {

// How a session encrypts its payload (SRTP ciphers); sent as its number.
enum class EncryptionProtocol : std::int32_t { None = 0, AesCounterMode128 = 1, AesF8_128 = 2 };
// How a session authenticates its packets (SRTP tags); sent as its number.
enum class AuthenticationProtocol : std::int32_t { None = 0, HmacSha1_80 = 1, HmacSha1_32 = 2 };

// One block of payload a sender puts into its packets, blocks taken in turn.
struct PayloadBlock {
    // RTP payload type, 0 to 127.
    std::int32_t payloadType = 0;
    // The marker bit of the packets carrying this block: 0 or 1.
    std::int32_t marker = 0;
    // RTP timestamp units the packet after this one is later; 0: the time
    // between the two packets at the sender's media clock.
    std::int32_t timestampIncrement = 0;
    // Reserved, sent as 0.
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    std::vector<unsigned char> data;

    friend bool operator==(const PayloadBlock&, const PayloadBlock&) = default;
};
RPC::RecursiveAttribute Pack(const PayloadBlock& record);
void Unpack(const RPC::RecursiveAttribute& in, PayloadBlock& record);

// One packet a receiving session kept, as it arrived.
struct PacketInfo {
    std::int32_t version = 0;
    std::int32_t padding = 0;
    std::int32_t extension = 0;
    std::int32_t csrcCount = 0;
    std::int32_t marker = 0;
    std::int32_t payloadType = 0;
    std::int32_t sequenceNumber = 0;
    // Bytes of payload.
    std::int32_t payloadLength = 0;
    long long timestamp = 0;
    long long ssrc = 0;
    // Server clock, nanoseconds.
    long long arrivalNs = 0;
    // The sequence number with its cycles (RFC 3550 extended sequence number).
    long long extendedSequenceNumber = 0;
    std::vector<unsigned char> payload;

    friend bool operator==(const PacketInfo&, const PacketInfo&) = default;
};
RPC::RecursiveAttribute Pack(const PacketInfo& record);
void Unpack(const RPC::RecursiveAttribute& in, PacketInfo& record);

#define BURSTMILL_RTP_INBOUND_RESULT_IDS(X)                     \
    X(Ssrc, 0, Value, "ssrc")                                   \
    X(MaxSeq, 1, Value, "max_seq")                              \
    X(SeqCycles, 2, Count, "seq_cycles")                        \
    X(BaseSeq, 3, Value, "base_seq")                            \
    X(BadSeq, 4, Value, "bad_seq")                              \
    X(Probation, 5, Value, "probation")                         \
    X(Received, 6, Count, "received")                           \
    X(PayloadBytesReceived, 7, Count, "payload_bytes_received") \
    X(BadPacketsReceived, 8, Count, "bad_packets_received")     \
    X(Misordered, 9, Count, "misordered")                       \
    X(ExpectedPrior, 10, Count, "expected_prior")               \
    X(ReceivedPrior, 11, Count, "received_prior")               \
    X(InterArrivalJitter, 12, Value, "inter_arrival_jitter")    \
    X(Transit, 13, Value, "transit")                            \
    X(TimestampWraparounds, 14, Count, "timestamp_wraparounds") \
    X(TimestampPrior, 15, Value, "timestamp_prior")

#define BURSTMILL_RTP_OUTBOUND_RESULT_IDS(X)                              \
    X(TimestampWrapArounds, 100, Count, "TimestampWrapArounds")           \
    X(SequenceNumberWrapArounds, 110, Count, "SequenceNumberWrapArounds") \
    X(NumberOfPacketsSent, 120, Count, "NumberOfPacketsSent")             \
    X(NumberOfOctetsSent, 130, Count, "NumberOfOctetsSent")               \
    X(NumberOfPacketsLost, 140, Value, "NumberOfPacketsLost")

#define BURSTMILL_RTP_ID_ENUMERATOR(name, id, kind, text) name = id,

// The per-source reception state (RFC 3550, appendix A.1) and the server's
// own counters, each with its kind (communication/CounterKind.h). The jitter
// is in nanoseconds; the transit time is a difference of clocks and the
// packets lost may fall below zero where duplicates arrived (RFC 3550, 6.4.1).
enum class InboundResultId : std::int32_t { BURSTMILL_RTP_INBOUND_RESULT_IDS(BURSTMILL_RTP_ID_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(InboundResultId, BURSTMILL_RTP_INBOUND_RESULT_IDS)
// The sender's counters.
enum class OutboundResultId : std::int32_t { BURSTMILL_RTP_OUTBOUND_RESULT_IDS(BURSTMILL_RTP_ID_ENUMERATOR) };
BURSTMILL_COUNTER_KIND_OF(OutboundResultId, BURSTMILL_RTP_OUTBOUND_RESULT_IDS)

#undef BURSTMILL_RTP_ID_ENUMERATOR

// The printed names of the table above; other numbers print as
// "InboundResultId(<n>)" and "OutboundResultId(<n>)".
std::string ConvertInboundResultId(InboundResultId id);
std::string ConvertOutboundResultId(OutboundResultId id);
std::ostream& operator<<(std::ostream& out, InboundResultId id);
std::ostream& operator<<(std::ostream& out, OutboundResultId id);

// One source's reception state; the sender's counters.
using InboundResult = FastMap<InboundResultId, long long>;
using OutboundResult = FastMap<OutboundResultId, long long>;

} // namespace Korbalux::Communication::RTP
