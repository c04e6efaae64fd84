// The receive hook on the manual clock: a subscriber of a port is handed each
// packet that arrives there, once, when the clock reaches its arrival.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

// Shorter than the 1000 ns between packets, so each packet of a stream arrives before the next one
// leaves: arrivals fall at 300, 1300, 2300 and so on after the start.
constexpr long long kLatencyNs = 300;

// On the manual clock time moves only through advanceClock, which is what lets the tests stop one
// nanosecond short of an arrival.
SimConfig DelayingLink()
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    config.traffic.link.latencyNs = kLatencyNs;
    return config;
}

// The destination MAC takes the first six bytes of the frame and the rest stay zero. The copy has
// no bounds check, so `mac` must not be longer than 60 bytes.
std::vector<unsigned char> FrameTo(const std::vector<unsigned char>& mac)
{
    std::vector<unsigned char> bytes(60, 0);
    std::copy(mac.begin(), mac.end(), bytes.begin());
    return bytes;
}

// Must stay the same address as the "00:00:00:00:00:02" the tests give port B, or the unicast
// frames would miss it.
const std::vector<unsigned char> kMacB{0, 0, 0, 0, 0, 2};
const std::vector<unsigned char> kBroadcast{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

class ArrivalFeedTest : public ::testing::Test {
protected:
    // The MAC is written straight into the port's object, not set by a command. An `interface`
    // beyond the list throws through at().
    RemoteId port(const std::string& mac, std::size_t interface = 0)
    {
        const RemoteId id =
            Call<RemoteId>(*client, "Port.Create", interfaces.at(interface), std::string("tester@host"));
        server.withState([&](SimState& state) { state.objects().get<PortObject>(id).mac = mac; });
        return id;
    }

    // The callback holds a reference to `into`, so the vector must outlive every later clock move.
    // It stores a copy of each Arrival, whose bytes are read only after the moves are over.
    void subscribe(const RemoteId& at, std::vector<Arrival>& into)
    {
        server.withState([&](SimState& state) {
            state.traffic().subscribeArrivals(at, [&into](const Arrival& arrival) { into.push_back(arrival); });
        });
    }

    // Frames alternate: one to B, one to everybody; `count` packets 1000 ns apart.
    RemoteId stream(const RemoteId& from, long long count)
    {
        // The stream is left unstarted for the caller to start. Template ids pile up in `frames`
        // across calls: the first stream's are at 0 and 1, the second's at 2 and 3.
        const RemoteId id = Call<RemoteId>(*client, "Stream.Create", from);
        Call(*client, "Stream.SetNumberOfFrames", id, count);
        Call(*client, "Stream.SetInterFrameGap", id, 1000LL);
        for (const auto& destination : {kMacB, kBroadcast}) {
            frames.push_back(Call<RemoteId>(*client, "Frame.Create", id));
            Call(*client, "Frame.SetBytes", frames.back(), FrameTo(destination));
        }
        return id;
    }

    std::vector<unsigned char> packet(const RemoteId& id, long long index)
    {
        return server.withState(
            [&](SimState& state) { return state.traffic().packetBytes(state.objects().get<StreamObject>(id), index); });
    }

    RxCounters received(const RemoteId& at)
    {
        return server.withState(
            [&](SimState& state) { return state.traffic().receiveCounters(at, state.clock().nowNs()); });
    }

    // Takes an offset from kStart, not a step: at(1299) after at(300) advances by 999 ns. Offsets
    // within a test must therefore not go backwards.
    void at(long long offsetNs) { server.advanceClock(kStart + offsetNs - server.clockNs()); }

    // Members are built in this order: the client needs the server, and the interface list needs
    // the client.
    SimServer server{DelayingLink()};
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    std::vector<RemoteId> frames;
};

TEST_F(ArrivalFeedTest, ASubscriberIsHandedExactlyThePacketsTheClockMakesArriveAtItsPort)
{
    const RemoteId a = port("00:00:00:00:00:01");
    const RemoteId b = port("00:00:00:00:00:02");
    const RemoteId c = port("00:00:00:00:00:03");
    std::vector<Arrival> atB;
    std::vector<Arrival> atC;
    subscribe(b, atB);
    subscribe(c, atC);
    const RemoteId id = stream(a, 4);
    Call(*client, "Stream.Start", id);

    // The counts are totals so far, not per move. Moves end one nanosecond before an arrival and
    // then right on it; the last row moves on with the totals unchanged, so nothing is handed over
    // twice.
    struct Row {
        long long offsetNs;
        std::size_t atB;
        std::size_t atC;
    };
    // Packet i leaves at i * 1000 and arrives kLatencyNs later; even ones go to B only.
    for (const Row& row : {Row{kLatencyNs - 1, 0, 0}, Row{kLatencyNs, 1, 0}, Row{1000 + kLatencyNs - 1, 1, 0},
                           Row{1000 + kLatencyNs, 2, 1}, Row{10000, 4, 2}, Row{20000, 4, 2}}) {
        SCOPED_TRACE(row.offsetNs);
        at(row.offsetNs);
        EXPECT_EQ(atB.size(), row.atB);
        EXPECT_EQ(atC.size(), row.atC);
    }

    for (std::size_t i = 0; i < atB.size(); ++i) {
        SCOPED_TRACE(i);
        // B gets both unicast and broadcast frames, so its i-th arrival is packet i, and the
        // template alternates with i.
        const long long index = static_cast<long long>(i);
        EXPECT_EQ(atB[i].port, b);
        EXPECT_EQ(atB[i].sender, a);
        EXPECT_EQ(atB[i].stream, id);
        EXPECT_EQ(atB[i].frame, frames[i % 2]);
        EXPECT_EQ(atB[i].arrivalNs, kStart + index * 1000 + kLatencyNs);
        EXPECT_EQ(atB[i].bytes(), packet(id, index));
    }
    for (std::size_t i = 0; i < atC.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(atC[i].port, c);
        EXPECT_EQ(atC[i].frame, frames[1]);
        // C gets only the odd packets: arrival 0 is packet 1 at 1300 ns, arrival 1 is packet 3 at
        // 3300 ns.
        EXPECT_EQ(atC[i].arrivalNs, kStart + static_cast<long long>(2 * i + 1) * 1000 + kLatencyNs);
    }
    // The hook and the receive counters tell the same story.
    EXPECT_EQ(received(b).unicastPackets + received(b).broadcastPackets, 4);
    EXPECT_EQ(received(c).broadcastPackets, 2);
}

// Two senders' packets interleave in one move: each arrival tells its own
// sender, stream, run, template and bytes, whichever run's packet came before.
TEST_F(ArrivalFeedTest, InterleavedRunsEachTellTheirOwnPackets)
{
    const RemoteId a = port("00:00:00:00:00:01");
    const RemoteId b = port("00:00:00:00:00:02");
    const RemoteId c = port("00:00:00:00:00:03", 1); // an interface of its own: each sends 2/3 of its line
    std::vector<Arrival> atB;
    subscribe(b, atB);
    const RemoteId fromA = stream(a, 4);
    const RemoteId fromC = stream(c, 4);
    Call(*client, "Stream.Start", fromA);
    // Starting C's stream here sets the order: A's packets arrive at 300, 1300 and on, C's at 800,
    // 1800 and on, so the two alternate in the list.
    at(500);
    Call(*client, "Stream.Start", fromC);
    at(20000);

    // Stops the test on a wrong count, as the loop and the last check index the first two arrivals
    // directly.
    ASSERT_EQ(atB.size(), 8U);
    for (std::size_t i = 0; i < atB.size(); ++i) {
        SCOPED_TRACE(i);
        const Arrival& arrival = atB[i];
        const bool ofA = i % 2 == 0; // A's packets lead C's by 500 ns
        EXPECT_EQ(arrival.sender, ofA ? a : c);
        EXPECT_EQ(arrival.stream, ofA ? fromA : fromC);
        EXPECT_EQ(arrival.run, atB[ofA ? 0 : 1].run);
        EXPECT_EQ(arrival.packet, static_cast<long long>(i / 2));
        // For i = 7 the sender is C and the packet is 3, which gives frames[2 + 1], C's broadcast
        // template.
        EXPECT_EQ(arrival.frame, frames[(ofA ? 0 : 2) + i / 2 % 2]);
        EXPECT_EQ(arrival.bytes(), packet(ofA ? fromA : fromC, arrival.packet));
    }
    // Without this the run check in the loop would also pass if both streams shared one run.
    EXPECT_NE(atB[0].run, atB[1].run);
}

TEST_F(ArrivalFeedTest, APacketOnTheWireWhenItsStreamGoesStillArrivesAndNothingAfterIt)
{
    const RemoteId a = port("00:00:00:00:00:01");
    const RemoteId b = port("00:00:00:00:00:02");
    std::vector<Arrival> atB;
    subscribe(b, atB);
    const RemoteId id = stream(a, -1);
    Call(*client, "Stream.Start", id);

    at(1000 + kLatencyNs - 1); // packet 1 left at 1000 and is on the wire
    ASSERT_EQ(atB.size(), 1u);
    Call(*client, "Stream.Destroy", id);
    // Far past the 2300 ns at which packet 2 would have arrived, so an endless stream still
    // sending would show up in the count.
    at(100000);

    ASSERT_EQ(atB.size(), 2u);
    EXPECT_EQ(atB[1].frame, frames[1]);
    EXPECT_EQ(atB[1].arrivalNs, kStart + 1000 + kLatencyNs);
}

TEST_F(ArrivalFeedTest, ASubscriberThatKeepsNothingIsHandedEveryPacketInOneBufferWrittenAnew)
{
    const RemoteId a = port("00:00:00:00:00:01");
    const RemoteId b = port("00:00:00:00:00:02");
    // As a trigger is: it reads each packet and keeps none of its bytes.
    std::set<const std::vector<std::uint8_t>*> buffers;
    std::vector<std::vector<std::uint8_t>> read;
    server.withState([&](SimState& state) {
        state.traffic().subscribeArrivals(b, [&](const Arrival& arrival) {
            // Only the address is kept here, to tell whether the buffer is the same one each time.
            // The next line copies the contents, since a later packet overwrites them.
            buffers.insert(&arrival.bytes());
            read.push_back(arrival.bytes());
        });
    });
    constexpr long long kPackets = 6;
    const RemoteId id = stream(a, kPackets);
    Call(*client, "Stream.Start", id);
    // The last packet, number 5, leaves at 5000 and arrives at 5300, within this single move.
    at(kPackets * 1000);

    EXPECT_EQ(buffers.size(), 1u);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kPackets));
    for (long long index = 0; index < kPackets; ++index) {
        SCOPED_TRACE(index);
        // Neighbouring packets differ in their destination, so a buffer left over from the packet
        // before would fail here.
        EXPECT_EQ(read[static_cast<std::size_t>(index)], packet(id, index));
    }
}

} // namespace
} // namespace sim
