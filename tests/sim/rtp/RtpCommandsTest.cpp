// The simulator's RTP sessions and RTCP endpoints over the wire: what it
// refuses, what goes with a port, and what its security settings let through.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/RTCP.h"
#include "communication/commands/RTP.h"
#include "sim/rtp/RtpObjects.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::testing {
namespace {

namespace Rtp = Wire::RTP;
namespace Rtcp = Wire::RTCP;

// Exercises RTP sessions and RTCP endpoints over the wire on a server whose clock moves when a
// test advances it. The tests create ports, put sessions or endpoints on them, and check refusals
// by error type, removal by counting objects in the server's state, and packet security by the
// receiver's counters. For the security check, addresses, keys and the receiving side have to be
// set up before the sender starts and the clock is advanced.
class RtpCommandsTest : public ::testing::Test {
protected:
    // Every port goes on the first traffic interface, so the two ports of a security row share it.
    RemoteId NewPort()
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0),
                              std::string("tester@host"));
    }

    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
};

TEST_F(RtpCommandsTest, ValuesNoSenderCanUseAreRefused)
{
    const RemoteId port = NewPort();
    const RemoteId rtp = Call<RemoteId>(*client, WireName<Rtp::Create>(), port);
    const RemoteId rtcp = Call<RemoteId>(*client, WireName<Rtcp::Create>(), port);
    // The call is stored as a function so that it runs inside the loop, under its row's trace and
    // in table order.
    struct Row {
        const char* name;
        std::function<Korbalux::RPC::Exception()> call;
        const char* error;
    };
    // Most values lie just past a limit: 65536 for a port, 1LL << 32 for the 32-bit SSRC (the LL
    // matters, as shifting an int by 32 is undefined). The order counts too: both rows that start
    // without a destination must run before the row that gives the RTP session one.
    const Row rows[] = {
        {"local port", [&] { return RemoteError(*client, WireName<Rtp::SetLocalPort>(), rtp, 65536); },
         "InvalidConfig"},
        {"remote port", [&] { return RemoteError(*client, WireName<Rtcp::SetRemotePort>(), rtcp, -1); },
         "InvalidConfig"},
        {"SSRC", [&] { return RemoteError(*client, WireName<Rtp::SetLocalSSRC>(), rtp, 1LL << 32); }, "InvalidConfig"},
        {"gap", [&] { return RemoteError(*client, WireName<Rtp::SetOutboundInterPacketGap>(), rtp, 0LL); },
         "InvalidConfig"},
        {"loss", [&] { return RemoteError(*client, WireName<Rtp::SetOutboundLossFraction>(), rtp, 1.0); },
         "InvalidConfig"},
        {"address", [&] { return RemoteError(*client, WireName<Rtp::SetRemoteAddress>(), rtp, std::string("x")); },
         "BadIPAddress"},
        {"sixteen sources",
         [&] {
             // An RTP header counts its contributing sources in four bits, so 15 is the most it
             // can carry.
             return RemoteError(*client, WireName<Rtp::SetOutboundContributingSources>(), rtp,
                                std::vector<long long>(16, 1));
         },
         "InvalidConfig"},
        {"payload type",
         [&] {
             // The payload type has seven bits in the RTP header, which makes 128 the first value
             // that does not fit.
             return RemoteError(*client, WireName<Rtp::SetOutboundPayloadBlock>(), rtp,
                                std::vector<Rtp::PayloadBlock>{{128, 0, 0, 0, 0, {}}});
         },
         "InvalidConfig"},
        {"negative count", [&] { return RemoteError(*client, WireName<Rtp::GetLastPackets>(), rtp, -1); },
         "InvalidConfig"},
        {"sending nowhere", [&] { return RemoteError(*client, WireName<Rtp::StartOutbound>(), rtp); },
         "IncompleteConfig"},
        {"reporting nowhere", [&] { return RemoteError(*client, WireName<Rtcp::StartOutbound>(), rtcp); },
         "IncompleteConfig"},
        {"a gap the interface cannot keep",
         [&] {
             // Supplies the destination first, so the start can no longer be refused as incomplete
             // and the gap is what remains to object to.
             Call(*client, WireName<Rtp::SetRemoteAddress>(), rtp, std::string("10.9.9.9"));
             Call(*client, WireName<Rtp::SetRemotePort>(), rtp, 4000);
             // Unlike the gap of 0 above, this one is accepted by the setter and refused when
             // sending starts. 1904 bits in 1 us would take 1.904 Gbit/s.
             Call(*client, WireName<Rtp::SetOutboundInterPacketGap>(), rtp, 1000LL); // 1 us: 1904 bits
             return RemoteError(*client, WireName<Rtp::StartOutbound>(), rtp);
         },
         "InvalidConfig"},
        {"watching no RTP session", [&] { return RemoteError(*client, WireName<Rtcp::WatchRTPSession>(), rtcp, rtcp); },
         "TechnicalError"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Looks at the last type name of the error and leaves the message unchecked.
        EXPECT_EQ(Names(row.call()).back(), row.error);
    }
}

TEST_F(RtpCommandsTest, SessionsAndEndpointsGoWithTheirPort)
{
    const RemoteId port = NewPort();
    Call<RemoteId>(*client, WireName<Rtp::Create>(), port);
    Call<RemoteId>(*client, WireName<Rtcp::Create>(), port);
    // Adds up both kinds of object, so a leftover of either one keeps the sum above zero.
    const auto count = [&] {
        return server.withState([](SimState& state) {
            return state.objects().all<RtpSessionObject>().size() + state.objects().all<RtcpEndpointObject>().size();
        });
    };
    // Shows that the counter sees both objects; without this the zero after the port is destroyed
    // would prove little.
    EXPECT_EQ(count(), 2u);
    Call(*client, WireName<Wire::Port::Destroy>(), port);
    EXPECT_EQ(count(), 0u);
}

// Two sessions on two ports, b receiving what a sends; each row sets a's
// outbound and b's inbound security, and says whether b reads the packets.
TEST_F(RtpCommandsTest, OnlyPacketsTheReceiverCanAuthenticateAreRead)
{
    struct Side {
        std::int32_t encryption;
        std::int32_t authentication;
        std::string secret;
    };
    // The sent side configures the outbound security of a, the expected side the inbound security
    // of b. With wrongTag the sender is told to force a wrong authentication tag.
    struct Row {
        const char* name;
        Side sent;
        Side expected;
        bool wrongTag;
        bool read;
    };
    // The two wrong tag rows differ in whether authentication is on: the same fault is rejected in
    // one and goes unnoticed in the other. The last row shows that encryption the receiver does
    // not expect is enough for rejection, even with authentication off at both ends.
    const Row rows[] = {
        {"none", {0, 0, ""}, {0, 0, ""}, false, true},
        {"same key", {1, 1, "k1"}, {1, 1, "k1"}, false, true},
        {"other key", {1, 1, "k1"}, {1, 1, "k2"}, false, false},
        {"wrong tag", {0, 1, "k1"}, {0, 1, "k1"}, true, false},
        {"wrong tag unchecked", {0, 0, ""}, {0, 0, ""}, true, true},
        {"unexpected cipher", {1, 0, "k1"}, {0, 0, ""}, false, false},
    };
    int address = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RemoteId a = NewPort();
        const RemoteId b = NewPort();
        const std::string addressA = "10.1.0." + std::to_string(address++);
        const std::string addressB = "10.1.0." + std::to_string(address++);
        for (const auto& [port, ip] : {std::pair{a, addressA}, std::pair{b, addressB}}) {
            const RemoteId protocol = Call<RemoteId>(*client, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
            Call(*client, WireName<Wire::IPv4::SetIP>(), protocol, ip);
        }
        const RemoteId sender = Call<RemoteId>(*client, WireName<Rtp::Create>(), a);
        const RemoteId receiver = Call<RemoteId>(*client, WireName<Rtp::Create>(), b);
        // The secret travels as a byte vector, so the text of the row is converted character by
        // character.
        const auto bytes = [](const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); };
        Call(*client, WireName<Rtp::Security::SetOutboundEncryption>(), sender, row.sent.encryption);
        Call(*client, WireName<Rtp::Security::SetOutboundAuthentication>(), sender, row.sent.authentication);
        Call(*client, WireName<Rtp::Security::SetOutboundSecret>(), sender, bytes(row.sent.secret));
        Call(*client, WireName<Rtp::SetOutboundForceWrongMac>(), sender, row.wrongTag);
        Call(*client, WireName<Rtp::Security::SetInboundEncryption>(), receiver, row.expected.encryption);
        Call(*client, WireName<Rtp::Security::SetInboundAuthentication>(), receiver, row.expected.authentication);
        Call(*client, WireName<Rtp::Security::SetInboundSecret>(), receiver, bytes(row.expected.secret));
        // Has to match the remote port given to the sender below, or the packets would not be
        // addressed to this session.
        Call(*client, WireName<Rtp::SetLocalPort>(), receiver, 4000);
        // The receiver listens before the sender starts, so the first packet is already counted.
        Call(*client, WireName<Rtp::StartInbound>(), receiver);
        Call(*client, WireName<Rtp::SetRemoteAddress>(), sender, addressB);
        Call(*client, WireName<Rtp::SetRemotePort>(), sender, 4000);
        Call(*client, WireName<Rtp::StartOutbound>(), sender);
        server.advanceClock(100'000'000); // six packets

        const auto sources =
            Call<std::vector<Rtp::InboundResult>>(*client, WireName<Rtp::GetInboundResults>(), receiver);
        // One source is listed even when every packet is rejected. The assertion stops the test
        // before sources[0] is used on an empty list.
        ASSERT_EQ(sources.size(), 1u);
        // A row whose packets are read reports five of the six as received and none as bad; a
        // rejected row reports all six as bad.
        EXPECT_EQ(*sources[0].find(Rtp::InboundResultId::Received), row.read ? 5 : 0);
        EXPECT_EQ(*sources[0].find(Rtp::InboundResultId::BadPacketsReceived), row.read ? 0 : 6);
        // Removes both ports with their sessions, so a sender does not keep transmitting while the
        // next row advances the same clock.
        Call(*client, WireName<Wire::Port::Destroy>(), a);
        Call(*client, WireName<Wire::Port::Destroy>(), b);
    }
}

} // namespace
} // namespace sim::testing
