// The sampler store's queue of started histories: one place per sampler,
// however often its counting restarts; a sampler of an object that went
// leaves it; and a sampler that can no longer read what it samples (a
// server's view of a client that went) stops without failing any command.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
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
    // A port whose history is read once, so that its sampling starts.
    RemoteId SampledPort()
    {
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(1),
                                           std::string("tester@host"));
        Call<Korbalux::Communication::Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), id);
        return id;
    }
    // A stream of one frame every `gapNs`, sending until stopped, its history
    // and its frame's sampled every `intervalNs` in a buffer of `buffer`.
    std::pair<RemoteId, RemoteId> SampledStream(long long gapNs, long long intervalNs, long long buffer)
    {
        const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, gapNs);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, -1LL);
        const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
        Call(*client, WireName<Wire::Stream::Results::SetBufferLength>(), stream, buffer);
        Call(*client, WireName<Wire::Frame::Results::SetBufferLength>(), frame, buffer);
        Call(*client, WireName<Wire::Stream::Results::SetIntervalDuration>(), stream, intervalNs);
        Call(*client, WireName<Wire::Frame::Results::SetIntervalDuration>(), frame, intervalNs);
        return {stream, frame};
    }

    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(2),
                                   std::string("tester@host"));
};

TEST_F(SamplerQueueTest, EachStartedSamplerHoldsOnePlaceAndLeavesWithItsObject)
{
    const RemoteId kept = SampledPort();
    const RemoteId gone = SampledPort();
    EXPECT_EQ(Queued(), 2u);
    for (int run = 0; run < 50; ++run) {
        server.advanceClock(kQueueSecondNs / 3);
        Call(*client, WireName<Wire::Port::ResetCounters>(), kept);
    }
    EXPECT_EQ(Queued(), 2u);

    Call(*client, WireName<Wire::Port::Destroy>(), gone);
    server.advanceClock(kQueueSecondNs);
    // A command that reads figures takes the boundaries due first.
    Call<RecursiveAttribute>(*client, WireName<Wire::Port::Results::GetCounters>(), kept);
    EXPECT_EQ(Queued(), 1u);
}

// The shortest interval there is, in the longest buffer: a stream's and its
// frame's boundaries fall due far faster than any catch-up could take them,
// so they are taken as they are read, and the catch-up before a command has
// nothing of theirs to do; what the history lists stays exact.
TEST_F(SamplerQueueTest, AHistorySampledEveryNanosecondCostsNoCatchUp)
{
    constexpr long long kBuffer = 3600;
    const auto [stream, frame] = SampledStream(1'000, 1, kBuffer);
    Call(*client, WireName<Wire::Stream::Start>(), stream);
    server.advanceClock(kQueueSecondNs / 1000);

    server.withState([](SimState& state) {
        TurnBudget turn;
        EXPECT_NO_THROW(state.samplers().catchUp(state, state.clock().nowNs(), turn));
    });

    const auto history =
        Call<Korbalux::Communication::Stream::History>(*client, WireName<Wire::Stream::Results::GetHistory>(), stream);
    ASSERT_EQ(history.interval.size(), static_cast<std::size_t>(kBuffer));
    using Korbalux::Communication::Stream::CounterId;
    const auto packets = [](const auto& sample) { return *sample.find(CounterId::PacketCount); };
    long long sent = 0;
    for (const auto& sample : history.interval) {
        sent += packets(sample);
    }
    // The oldest cumulative sample holds the first listed interval too.
    EXPECT_EQ(sent, packets(history.cumulative.back()) - packets(history.cumulative.front()) +
                        packets(history.interval.front()));
    EXPECT_EQ(packets(history.cumulative.back()), 1001);
    const auto frames =
        Call<Korbalux::Communication::Frame::History>(*client, WireName<Wire::Frame::Results::GetHistory>(), frame);
    ASSERT_EQ(frames.cumulative.size(), static_cast<std::size_t>(kBuffer));
    EXPECT_EQ(*frames.cumulative.back().find(Korbalux::Communication::Frame::CounterId::PacketCount), 1001);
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
