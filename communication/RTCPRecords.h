#pragma once

// What an RTCP endpoint learned about the remote sources of its session. Each record travels
// as a LIST of its fields in declaration order: integers as INT64, reals as DOUBLE, texts as
// STRING. Reading throws what the composite readers throw (CompositePacking.h); children after
// the last field are ignored. The values are passed through exactly as the server sent them.

#include <cstdint>
#include <string>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"

namespace Korbalux::Communication::RTCP {

// How an endpoint encrypts and authenticates its reports (SRTCP); sent as
// their number. Types of their own: the RTP session's are set apart.
enum class EncryptionProtocol : std::int32_t { None = 0, AesCounterMode128 = 1, AesF8_128 = 2 };
enum class AuthenticationProtocol : std::int32_t { None = 0, HmacSha1_80 = 1, HmacSha1_32 = 2 };

// One report block a remote source sent about a stream it receives.
struct ReceiverDetails {
    long long ssrc = 0;
    long long remoteJitter = 0;
    long long remotePacketLoss = 0;
    double remoteFractionLoss = 0.0;
    long long remoteExtendedHighestSequence = 0;
    long long remoteLastSenderReport = 0;
    long long remoteDelaySinceLastSenderReport = 0;
    double remoteAverageTransmissionDelay = 0.0;

    friend bool operator==(const ReceiverDetails&, const ReceiverDetails&) = default;
};
RPC::RecursiveAttribute Pack(const ReceiverDetails& record);
void Unpack(const RPC::RecursiveAttribute& in, ReceiverDetails& record);

// One remote source of the session.
struct InboundResult {
    long long ssrc = 0;
    long long packetsReceived = 0;
    long long remotePacketsSent = 0;
    long long remoteOctetsSent = 0;
    long long lastSenderReport = 0;
    long long lastSenderReportTimevalSec = 0;
    long long lastSenderReportTimevalUsec = 0;
    // Sent by the server but not used by this client; kept so the record round-trips.
    long long reserved = 0;
    double remoteRtpTimeStampIncrement = 0.0;
    // The source-description items.
    std::string remoteCName;
    std::string remoteName;
    std::string remoteEmail;
    std::string remotePhone;
    std::string remoteLocation;
    std::string remoteTool;
    std::string remoteNote;
    std::string remotePriv;
    std::vector<ReceiverDetails> receiverDetails;

    friend bool operator==(const InboundResult&, const InboundResult&) = default;
};
RPC::RecursiveAttribute Pack(const InboundResult& record);
void Unpack(const RPC::RecursiveAttribute& in, InboundResult& record);

// What the endpoint sent itself.
struct OutboundResult {
    // RTCP packets (compound reports) sent.
    long long packetsSent = 0;

    friend bool operator==(const OutboundResult&, const OutboundResult&) = default;
};
RPC::RecursiveAttribute Pack(const OutboundResult& record);
void Unpack(const RPC::RecursiveAttribute& in, OutboundResult& record);

} // namespace Korbalux::Communication::RTCP
