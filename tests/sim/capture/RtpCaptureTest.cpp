// What a capture holds of an RTP session's packets: each with its own
// sequence number and timestamp, and none of those the session leaves out on
// purpose, which never leave it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/Capture.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/RTP.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::testing {
namespace {

namespace Rtp = Wire::RTP;

constexpr long long kGapNs = 1'000'000;
// 8 kHz: a timestamp step per packet of 1 ms.
constexpr std::uint32_t kTimestampStep = 8;
constexpr std::size_t kRtpAt = 14 + 20 + 8;

std::uint32_t Field(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t length)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}

TEST(RtpCapture, ACaptureHoldsEverySentPacketWithItsOwnNumbersAndNoneLeftOut)
{
    SimServer server{ManualClock()};
    const auto client = Connect(server);
    const auto host = [&](const std::string& address) {
        const RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0),
                                             std::string("tester@host"));
        const RemoteId ipv4 = Call<RemoteId>(*client, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
        Call(*client, WireName<Wire::IPv4::SetIP>(), ipv4, address);
        return port;
    };
    const RemoteId sender = host("10.0.0.1");
    const RemoteId receiver = host("10.0.0.2");
    const RemoteId capture = Call<RemoteId>(*client, WireName<Wire::Capture::Add>(), receiver);
    Call(*client, WireName<Wire::Capture::Start>(), capture);

    const RemoteId session = Call<RemoteId>(*client, WireName<Rtp::Create>(), sender);
    Call(*client, WireName<Rtp::SetRemoteAddress>(), session, std::string("10.0.0.2"));
    Call(*client, WireName<Rtp::SetRemotePort>(), session, 5004);
    Call(*client, WireName<Rtp::SetOutboundInterPacketGap>(), session, kGapNs);
    Call(*client, WireName<Rtp::SetOutboundLossFraction>(), session, 0.5);
    Call(*client, WireName<Rtp::StartOutbound>(), session);
    server.advanceClock(99 * kGapNs);

    const auto sent = Call<Wire::RTP::OutboundResult>(*client, WireName<Rtp::GetOutboundResult>(), session);
    const long long packets = *sent.find(Wire::RTP::OutboundResultId::NumberOfPacketsSent);
    const long long leftOut = *sent.find(Wire::RTP::OutboundResultId::NumberOfPacketsLost);
    ASSERT_EQ(packets + leftOut, 100);
    ASSERT_GT(leftOut, 0);
    const auto frames =
        Call<Wire::Capture::CaptureResult>(*client, WireName<Wire::Capture::GetFrames>(), capture, 0LL, 1000LL).frames;
    ASSERT_EQ(static_cast<long long>(frames.size()), packets);

    // Packet i leaves at i gaps with the first sequence number plus i and the
    // timestamp i steps on: gaps in the numbers are the packets left out.
    const auto firstIndex = static_cast<std::uint32_t>((frames.front().timestamp - kStart) / kGapNs);
    const std::uint32_t firstSequence = Field(frames.front().bytes, kRtpAt + 2, 2) - firstIndex;
    const std::uint32_t firstTimestamp = Field(frames.front().bytes, kRtpAt + 4, 4) - kTimestampStep * firstIndex;
    long long previous = -1;
    for (const auto& frame : frames) {
        const long long index = (frame.timestamp - kStart) / kGapNs;
        SCOPED_TRACE(index);
        EXPECT_EQ(frame.timestamp, kStart + index * kGapNs);
        EXPECT_GT(index, previous);
        EXPECT_EQ(Field(frame.bytes, kRtpAt + 2, 2), (firstSequence + static_cast<std::uint32_t>(index)) & 0xffff);
        EXPECT_EQ(Field(frame.bytes, kRtpAt + 4, 4),
                  firstTimestamp + kTimestampStep * static_cast<std::uint32_t>(index));
        previous = index;
    }
}

} // namespace
} // namespace sim::testing
