#pragma once

// The RTP sessions and RTCP endpoints of a simulated port: children of their
// port (they go with it; there is no destroy command), owned by the
// connection that made them. Of keys and pads the server
// keeps only their digests, enough to judge whether two ends agree.
//
// What a session sends is a run of the traffic engine (sim/rtp/RtpNetwork.h);
// what it receives is its reception state, one Source per SSRC heard.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "communication/RTCPRecords.h"
#include "communication/RTPRecords.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

struct StreamRun;
struct RtpSendPlan;

// One direction's security as a packet carries it: the key and pad only as
// digests, so that the server can tell whether two ends agree without
// holding the secrets themselves.
template <typename Encryption, typename Authentication>
struct MediaSecurity {
    Encryption encryption{0};
    Authentication authentication{0};
    std::uint64_t secretDigest = 0;
    std::uint64_t padDigest = 0;

    // Whether a receiver with these inbound settings reads what a sender with
    // `sent` outbound settings sends (a wrong tag fails any authentication).
    bool accepts(const MediaSecurity& sent, bool wrongTag) const
    {
        if (encryption != sent.encryption || authentication != sent.authentication) {
            return false;
        }
        if (encryption != Encryption{0} && (secretDigest != sent.secretDigest || padDigest != sent.padDigest)) {
            return false;
        }
        return authentication == Authentication{0} || (secretDigest == sent.secretDigest && !wrongTag);
    }
};

// A key's or pad's digest: what the security settings keep of it.
std::uint64_t SecretDigest(const std::vector<unsigned char>& bytes);

// The security settings of an RTP session or RTCP endpoint, each direction
// one setting per command.
template <typename Encryption, typename Authentication>
struct MediaSecuritySettings {
    using Security = MediaSecurity<Encryption, Authentication>;

    Security inboundSecurity;
    Security outboundSecurity;

    const Security& inbound() const { return inboundSecurity; }
    const Security& outbound() const { return outboundSecurity; }
};

// The reception state of one source (RFC 3550, appendix A.1), with the
// server's own counters. The jitter is kept in nanoseconds.
struct RtpSource {
    std::uint32_t ssrc = 0;
    std::uint16_t maxSeq = 0;
    std::uint32_t cycles = 0;
    std::uint32_t baseSeq = 0;
    std::uint32_t badSeq = 0;
    std::uint32_t probation = 0;
    std::uint32_t received = 0;
    std::uint32_t expectedPrior = 0;
    std::uint32_t receivedPrior = 0;
    long long payloadBytes = 0;
    long long badPackets = 0;
    long long misordered = 0;
    // Transit of the previous counted packet, RTP units; jitter, ns.
    long long transit = 0;
    double jitterNs = 0.0;
    bool haveTransit = false;
    long long previousArrivalNs = 0;
    std::uint32_t timestampPrior = 0;
    long long timestampWraps = 0;
    bool haveTimestamp = false;

    Korbalux::Communication::RTP::InboundResult counters() const;
};

class RtpSessionObject : public SimObject,
                         public MediaSecuritySettings<Korbalux::Communication::RTP::EncryptionProtocol,
                                                      Korbalux::Communication::RTP::AuthenticationProtocol> {
public:
    static constexpr std::string_view kKind = "rtp-session";

    explicit RtpSessionObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;

    std::int32_t localPort = 0;
    std::int32_t remotePort = 0;
    std::string remoteAddress;
    long long localSSRC = 0;
    long long interPacketGapNs = 20'000'000;
    std::int32_t minimumPacketSize = 0;
    double lossFraction = 0.0;
    long long initialTimestamp = 0;
    bool forceWrongMac = false;
    double inboundClockHz = 0.0;
    std::int32_t payloadBufferSize = 64;
    std::vector<long long> contributingSources;
    std::vector<Korbalux::Communication::RTP::PayloadBlock> payloadBlocks;

    // Receiving: the arrival subscription while reception runs.
    std::optional<std::uint64_t> subscription;
    // Sources in the order first heard.
    std::vector<RtpSource> sources;
    std::deque<Korbalux::Communication::RTP::PacketInfo> lastPackets;

    // Sending: the current run and what it puts into each packet.
    std::shared_ptr<StreamRun> run;
    std::shared_ptr<const RtpSendPlan> plan;
};

// One compound report on its way: what the sender put into it.
struct RtcpReport {
    long long ssrc = 0;
    long long sentNs = 0;
    long long arrivalNs = 0;
    // A sender report: the sender's packet and octet counts and RTP time then.
    bool senderReport = false;
    long long packetsSent = 0;
    long long octetsSent = 0;
    long long rtpTimestamp = 0;
    std::vector<Korbalux::Communication::RTCP::ReceiverDetails> blocks;
    // CNAME, NAME, EMAIL, PHONE, LOC, NOTE, TOOL; empty when not sent.
    std::string items[7];
};

// What one RTCP endpoint heard from one remote source.
struct RtcpHeard {
    Korbalux::Communication::RTCP::InboundResult record;
    long long lastSenderReportNs = -1;
    long long lastSenderRtpTimestamp = 0;
    long long delaySumNs = 0;
};

class RtcpEndpointObject : public SimObject,
                           public MediaSecuritySettings<Korbalux::Communication::RTCP::EncryptionProtocol,
                                                        Korbalux::Communication::RTCP::AuthenticationProtocol> {
public:
    static constexpr std::string_view kKind = "rtcp-endpoint";

    explicit RtcpEndpointObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;

    std::int32_t localPort = 0;
    std::int32_t remotePort = 0;
    std::string remoteAddress;
    long long localSSRC = 0;
    std::int32_t packetizationPeriod = 0;
    std::int32_t sessionBandwidth = 0;
    std::int32_t timestampUnit = 0;
    double controlTrafficFrag = 0.0;
    // CNAME, NAME, EMAIL, PHONE, LOC, NOTE, TOOL, and whether each is sent.
    std::string cname, name, email, phone, loc, note, tool;
    bool sendCName = false, sendName = false, sendEmail = false, sendPhone = false, sendLoc = false, sendNote = false,
         sendTool = false;
    std::int32_t minPacketSize = 0;
    bool wrongMac = false;
    bool disableReports = false;
    bool disableBye = false;
    bool enableXr = false;
    std::vector<std::int32_t> sequenceNumbers;
    long long outboundCaptureId = 0;

    std::optional<Korbalux::RPC::RemoteId> watched;
    // Reports go every interval from here once sending started.
    std::optional<long long> nextReportNs;
    long long reportsSent = 0;
    // Remote sources in the order first heard.
    std::vector<RtcpHeard> heard;
    // Reports sent to it that have not arrived yet, in arrival order.
    std::deque<RtcpReport> onTheWay;
};

} // namespace sim
