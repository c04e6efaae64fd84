/*
 * Turns an RTCP report into the bytes of a network frame in two stages. RtcpFrameBuild settles the
 * addresses and copies the report into a closure, which encodes nothing until it is called. Once
 * called, the closure has RtcpCompound write the RTCP bytes and wraps them in UDP, then IPv4 or
 * IPv6, then the link frame. Each RTCP packet's body is built before its header, because the
 * header carries the body's length.
 */
#include "sim/rtp/RtcpFrames.h"

#include <algorithm>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "sim/ObjectTable.h"
#include "sim/port/PortObject.h"
#include "sim/rtp/RtpPackets.h"
#include "sim/rtp/RtpReception.h"

namespace sim {

namespace {

using namespace traffic;

enum RtcpType : unsigned { kSenderReport = 200, kReceiverReport = 201, kSourceDescription = 202 };
// At most this many report blocks fit the count of one packet.
constexpr std::size_t kMaxBlocks = 31;

// The 64-bit NTP form of a server time in nanoseconds.
std::uint64_t NtpTime(long long ns)
{
    // The added constant moves the epoch from 1970 to NTP's 1900. For 1500000000 ns the high word
    // is 2208988801 and the low word 0x80000000, half a second.
    const std::uint64_t seconds = static_cast<std::uint64_t>(ns / 1000000000) + 2208988800ULL;
    const std::uint64_t fraction =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(ns % 1000000000) << 32) / 1000000000);
    return (seconds << 32) | (fraction & 0xffffffffULL);
}

// A packet's header, its length in 32-bit words less one.
void Header(ByteWriter& out, unsigned count, unsigned type, std::size_t bodyBytes)
{
    // The header is itself one word, so the body's word count already is the length less one: one
    // receiver block gives 4 + 24 = 28 bytes and a length of 7.
    out.u8(0x80 | (count & 0x1f)).u8(type).u16(static_cast<unsigned>(bodyBytes / 4));
}

} // namespace

FrameBytes RtcpCompound(const RtcpReport& report)
{
    const std::size_t blocks = std::min(report.blocks.size(), kMaxBlocks);
    ByteWriter body;
    body.u32(static_cast<std::uint32_t>(report.ssrc));
    if (report.senderReport) {
        const std::uint64_t ntp = NtpTime(report.sentNs);
        body.u32(static_cast<std::uint32_t>(ntp >> 32)).u32(static_cast<std::uint32_t>(ntp));
        body.u32(static_cast<std::uint32_t>(report.rtpTimestamp))
            .u32(static_cast<std::uint32_t>(report.packetsSent))
            .u32(static_cast<std::uint32_t>(report.octetsSent));
    }
    for (std::size_t i = 0; i < blocks; ++i) {
        const auto& block = report.blocks[i];
        // A loss of 0.25 gives 64. A loss of 1.0 would give 256, which the shift below would push
        // out of the word and show as no loss, hence the cap at 255.
        const auto fraction = static_cast<unsigned>(std::clamp(block.remoteFractionLoss * 256.0, 0.0, 255.0));
        body.u32(static_cast<std::uint32_t>(block.ssrc))
            .u32((fraction << 24) | (static_cast<std::uint32_t>(block.remotePacketLoss) & 0xffffff))
            .u32(static_cast<std::uint32_t>(block.remoteExtendedHighestSequence))
            .u32(static_cast<std::uint32_t>(block.remoteJitter))
            .u32(static_cast<std::uint32_t>(block.remoteLastSenderReport))
            .u32(static_cast<std::uint32_t>(block.remoteDelaySinceLastSenderReport));
    }
    const FrameBytes reportBody = body.take();
    ByteWriter out;
    Header(out, static_cast<unsigned>(blocks), report.senderReport ? kSenderReport : kReceiverReport,
           reportBody.size());
    out.bytes(reportBody);

    // The item types of RtcpReport::items, in its order (CNAME, NAME, EMAIL,
    // PHONE, LOC, NOTE, TOOL).
    constexpr unsigned kItemTypes[7] = {1, 2, 3, 4, 5, 7, 6};
    ByteWriter chunk;
    chunk.u32(static_cast<std::uint32_t>(report.ssrc));
    bool anyItem = false;
    for (std::size_t item = 0; item < 7; ++item) {
        const std::string& text = report.items[item];
        if (!text.empty()) {
            anyItem = true;
            // The length field is one byte, so longer texts are cut at 255 bytes.
            const std::size_t length = std::min<std::size_t>(text.size(), 255);
            chunk.u8(kItemTypes[item]).u8(static_cast<unsigned>(length)).text(text.substr(0, length));
        }
    }
    // With no item text the compound ends after the report, without a source description.
    if (anyItem) {
        // The end item, then padding to a 32-bit boundary.
        chunk.u8(0);
        // The text "abc" makes 4 + 2 + 3 + 1 = 10 bytes, padded to 12. Header divides by 4 and
        // would lose a remainder.
        while (chunk.size() % 4 != 0) {
            chunk.u8(0);
        }
        const FrameBytes items = chunk.take();
        Header(out, 1, kSourceDescription, items.size());
        out.bytes(items);
    }
    return out.take();
}

FrameBuild RtcpFrameBuild(const ObjectTable& objects, const RtcpEndpointObject& endpoint, const PortObject& sender,
                          const PortObject& receiver, const RtcpReport& report)
{
    const std::string source = rtp::SourceAddressFor(objects, sender, endpoint.remoteAddress);
    const std::string destination = endpoint.remoteAddress;
    const auto from = static_cast<std::uint16_t>(endpoint.localPort);
    const auto to = static_cast<std::uint16_t>(endpoint.remotePort);
    // The captures are evaluated now, so later changes to the endpoint's settings do not reach
    // this frame.
    return [end = LinkEndOf(sender), mac = receiver.macAddress(), source, destination, from, to, report] {
        const FrameBytes rtcp = RtcpCompound(report);
        // The destination alone picks the family. Whatever is not IPv6 is parsed as IPv4, which
        // relies on the check made when the remote address is set.
        if (Korbalux::IPv6Address::IsValidAddress(destination)) {
            const auto s = Korbalux::IPv6Address::FromString(source);
            const auto d = Korbalux::IPv6Address::FromString(destination);
            return FrameFrom(end, mac, kEtherTypeIPv6,
                             IPv6Packet(IPv6Header{s, d, kProtocolUdp}, UdpDatagram(s, d, from, to, rtcp)));
        }
        const auto s = Korbalux::IPv4Address::FromString(source);
        const auto d = Korbalux::IPv4Address::FromString(destination);
        return FrameFrom(end, mac, kEtherTypeIPv4,
                         IPv4Packet(IPv4Header{s, d, kProtocolUdp}, UdpDatagram(s, d, from, to, rtcp)));
    };
}

} // namespace sim
