// The sampler store's queue of started histories: one place per sampler,
// however often its counting restarts; a sampler of an object that went
// leaves it; and a sampler that can no longer read what it samples (a
// server's view of a client that went) stops without failing any command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "sim/SimState.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

constexpr long long kQueueSecondNs = 1'000'000'000;

class SamplerQueueTest : public ::testing::Test {
protected:
    std::size_t Queued()
    {
        return server.withState([](SimState& state) { return state.samplers().queued(); });
    }
    // A stream of one frame a millisecond, its history and its frame's read.
    RemoteId SampledStream()
    {
        const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, 1'000'000LL);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
        const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
        Call<Korbalux::Communication::Stream::History>(*client, WireName<Wire::Stream::Results::GetHistory>(), stream);
        Call<Korbalux::Communication::Frame::History>(*client, WireName<Wire::Frame::Results::GetHistory>(), frame);
        return stream;
    }

    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                                   std::string("tester@host"));
};

TEST_F(SamplerQueueTest, EachStartedSamplerHoldsOnePlaceAndLeavesWithItsObject)
{
    const RemoteId kept = SampledStream();
    const RemoteId gone = SampledStream();
    EXPECT_EQ(Queued(), 4u);
    for (int run = 0; run < 50; ++run) {
        Call(*client, WireName<Wire::Stream::Start>(), kept);
        server.advanceClock(kQueueSecondNs / 3);
        Call(*client, WireName<Wire::Stream::Stop>(), kept);
        Call(*client, WireName<Wire::Stream::ClearCounters>(), kept);
    }
    EXPECT_EQ(Queued(), 4u);

    Call(*client, WireName<Wire::Stream::Destroy>(), gone);
    server.advanceClock(kQueueSecondNs);
    // A command that reads figures takes the boundaries due first.
    Call<RecursiveAttribute>(*client, WireName<Wire::Stream::Results::GetCounters>(), kept);
    EXPECT_EQ(Queued(), 2u);
}

// A server's session view of a client that went: every command still
// answers once its boundaries come due.
TEST_F(SamplerQueueTest, ASamplerThatCannotReadItsObjectStopsWithoutFailingCommands)
{
    const auto host = [&](std::size_t interface, const std::string& mac, const std::string& address) {
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Port::Create>(),
                                           TrafficInterfaces(*client).at(interface), std::string("tester@host"));
        Call(*client, WireName<Wire::Port::SetMAC>(), id, mac);
        const RemoteId ipv4 = Call<RemoteId>(*client, WireName<Wire::IPv4::AddIPv4Protocol>(), id);
        Call(*client, WireName<Wire::IPv4::SetIP>(), ipv4, address);
        Call(*client, WireName<Wire::IPv4::SetNetmask>(), ipv4, std::string("255.255.255.0"));
        return id;
    };
    const RemoteId servers = host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId httpServer = Call<RemoteId>(*client, WireName<Wire::HTTP::Server::Create>(), servers);
    Call(*client, WireName<Wire::HTTP::Server::Start>(), httpServer);
    const RemoteId request = Call<RemoteId>(*client, WireName<Wire::HTTP::Client::Create>(), clients);
    Call(*client, WireName<Wire::HTTP::Client::SetRemoteAddress>(), request, std::string("10.0.0.2"));
    Call(*client, WireName<Wire::HTTP::Client::SetRequestSize>(), request, 10'000'000LL);
    Call(*client, WireName<Wire::HTTP::Client::StartRequest>(), request);
    server.advanceClock(kQueueSecondNs / 100);
    const auto listed =
        Call<std::vector<std::string>>(*client, WireName<Wire::HTTP::Server::GetClientIdentifiers>(), httpServer);
    ASSERT_EQ(listed.size(), 1u);
    namespace HttpInfo = Wire::HTTP::SessionInfo;
    const RemoteId view =
        Call<RemoteId>(*client, WireName<HttpInfo::CreateServerInfoForClient>(), httpServer, listed.front());
    Call<HttpInfo::History>(*client, WireName<HttpInfo::Results::GetHistory>(), view);

    Call(*client, WireName<Wire::HTTP::Client::Destroy>(), request);
    server.advanceClock(5 * kQueueSecondNs);
    EXPECT_NO_THROW(Call<std::string>(*client, WireName<Wire::Server::GetVersion>()));
    EXPECT_NO_THROW(
        Call<std::vector<std::string>>(*client, WireName<Wire::HTTP::Server::GetClientIdentifiers>(), httpServer));
}

} // namespace
} // namespace sim
