// The traffic engine on the manual clock: streams configured through the wire,
// counts read from the server state at exact moments.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/TrafficEngine.h"
#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"

namespace sim {
namespace {

using namespace sim::testing;

// The manual clock stands still until a test advances it, so counts can be checked to the
// nanosecond. The seed fixes the random draws, which makes the bounds on loss, size and jitter
// below repeatable. The default link is unimpaired.
SimConfig Traffic(std::uint64_t seed = 1, LinkImpairment link = {})
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    config.testControl = true;
    config.traffic.seed = seed;
    config.traffic.link = link;
    return config;
}

// Only the destination MAC is filled in; source, type and payload stay zero, which lets a test
// notice stray writes anywhere after byte 5. The size must be at least 6, since the loop writes
// those bytes unconditionally.
std::vector<unsigned char> FrameTo(const std::string& destination, std::size_t size = 60)
{
    std::vector<unsigned char> bytes(size, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        // Each octet takes three characters with its colon, so octet 5 of "00:00:00:00:00:0b" is
        // read from position 15 and becomes 0x0b.
        bytes[i] = static_cast<unsigned char>(std::stoi(destination.substr(i * 3, 2), nullptr, 16));
    }
    return bytes;
}

// Holds one server and one client for each test. Setup goes mostly through the wire calls, while
// results are read straight from the server state at the server's current clock, so a test moves
// time with at() and then asks.
class TrafficEngineTest : public ::testing::Test {
protected:
    explicit TrafficEngineTest(SimConfig config = Traffic()) : server(std::move(config)) {}

    // A port on the n-th traffic interface with this MAC and VLAN id stack.
    RemoteId port(const std::string& mac, std::vector<std::int32_t> vlans = {})
    {
        // Successive ports take successive interfaces and wrap around after the last. Tests rely
        // on this order: the first two ports land on the 1 Gbit/s trunk, the third on a 10 Gbit/s
        // interface.
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Port::Create>(),
                                           interfaces.at(ports++ % interfaces.size()), std::string("tester@host"));
        // MAC and VLAN tags are put into the port object directly, so no wire command has to
        // accept them. This must come before any stream is started, because delivery depends on
        // both.
        server.withState([&](SimState& state) {
            PortObject& object = state.objects().get<PortObject>(id);
            object.mac = mac;
            for (std::int32_t vlan : vlans) {
                object.vlanTags.push_back(VlanTagState{vlan});
            }
        });
        return id;
    }

    // A stream of `count` frames `gapNs` apart with one frame of these bytes.
    RemoteId stream(const RemoteId& port, long long count, long long gapNs,
                    std::vector<unsigned char> bytes = FrameTo("ff:ff:ff:ff:ff:ff"))
    {
        // Leaves the stream configured but not started, so a test can still change timing, sizes,
        // modifiers or tags. A count of -1 makes it endless. Each call overwrites lastFrame, so a
        // test that needs the frame must use it before creating another stream.
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, count);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, gapNs);
        lastFrame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), id);
        Call(*client, WireName<Wire::Frame::SetBytes>(), lastFrame, bytes);
        return id;
    }

    long long sent(const RemoteId& id)
    {
        // The clock and the stream are read inside one withState call, so the count belongs to
        // exactly that moment.
        return server.withState([&](SimState& state) {
            return state.traffic().packetsSent(state.objects().get<StreamObject>(id), state.clock().nowNs());
        });
    }
    TxCounters streamCounters(const RemoteId& id)
    {
        return server.withState([&](SimState& state) {
            return state.traffic().streamCounters(state.objects().get<StreamObject>(id), state.clock().nowNs());
        });
    }
    bool active(const RemoteId& id)
    {
        return server.withState([&](SimState& state) {
            return state.traffic().isTransmitting(state.objects().get<StreamObject>(id), state.clock().nowNs());
        });
    }
    RxCounters received(const RemoteId& port)
    {
        return server.withState(
            [&](SimState& state) { return state.traffic().receiveCounters(port, state.clock().nowNs()); });
    }
    std::vector<unsigned char> packet(const RemoteId& id, long long index)
    {
        // Takes a packet index from zero and no time, so packets can be inspected before the clock
        // reaches their departure.
        return server.withState(
            [&](SimState& state) { return state.traffic().packetBytes(state.objects().get<StreamObject>(id), index); });
    }
    long long departure(const RemoteId& id, long long index)
    {
        // Gives an absolute time on the server's clock, to be compared with kStart plus an offset,
        // and can be asked ahead of the clock.
        return server.withState(
            [&](SimState& state) { return state.traffic().departureNs(state.objects().get<StreamObject>(id), index); });
    }
    // Moves the clock to `offsetNs` after kStart.
    void at(long long offsetNs) { server.advanceClock(kStart + offsetNs - server.clockNs()); }

    // The order of these members matters: the client connects to the server and the interface list
    // is fetched through the client. Destruction runs the other way, so the client is gone before
    // the server.
    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    std::size_t ports = 0;
    // The frame made by the latest stream() call, for tests that add modifiers or tags, or read
    // per-frame counts.
    RemoteId lastFrame;
};

TEST_F(TrafficEngineTest, AFiniteStreamSendsExactlyItsFramesByTheScheduledEnd)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId id = stream(sender, 5, 1000);
    Call(*client, WireName<Wire::Stream::SetInitialTimeToWait>(), id, 500LL);
    Call(*client, WireName<Wire::Stream::Start>(), id);

    struct Row {
        long long offsetNs;
        long long sent;
        bool active;
    };
    // Frames leave at 500, 1500, 2500, 3500 and 4500. One counts from the very nanosecond it
    // leaves, the initial wait already counts as active, and activity ends with the last
    // departure, not a gap later. Offsets must rise from row to row, because at() advances by the
    // difference from the current clock.
    for (const Row& row : {Row{0, 0, true}, Row{499, 0, true}, Row{500, 1, true}, Row{1499, 1, true},
                           Row{1500, 2, true}, Row{4499, 4, true}, Row{4500, 5, false}, Row{1000000000, 5, false}}) {
        SCOPED_TRACE(row.offsetNs);
        at(row.offsetNs);
        EXPECT_EQ(sent(id), row.sent);
        EXPECT_EQ(active(id), row.active);
    }
    const TxCounters counters = streamCounters(id);
    EXPECT_EQ(counters.packets, 5);
    EXPECT_EQ(counters.bytes, 5 * 60);
    // The first departure includes the initial wait, and the last is 500 + 4 * 1000: five frames
    // have only four gaps between them.
    EXPECT_EQ(counters.firstNs, kStart + 500);
    EXPECT_EQ(counters.lastNs, kStart + 4500);
}

TEST_F(TrafficEngineTest, AnEndlessStreamCountsWithTheClockAtAnyRateAndFreezesWhenStopped)
{
    // These two ports only use up the 1 Gbit/s interfaces. A 60-byte frame takes 84 bytes on the
    // line with its overhead, and 672 bits every 100 ns is 6.72 Gbit/s, which needs a faster one.
    port("00:00:00:00:00:01");
    port("00:00:00:00:00:02");
    // Ten million frames per second of 60 bytes fit the third port's 10 Gbit/s interface.
    const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port("00:00:00:00:00:03"));
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, -1LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, 100LL);
    // No bytes are set here, so the byte count checked at the end relies on a newly created frame
    // being 60 bytes long.
    Call(*client, WireName<Wire::Frame::Create>(), id);
    Call(*client, WireName<Wire::Stream::Start>(), id);

    at(3600LL * 1000000000LL); // an hour: 36 billion frames
    // 3.6e12 ns hold 3.6e10 gaps of 100 ns, and the frame that leaves at offset zero adds one. The
    // number is far too large to reach by stepping through frames.
    EXPECT_EQ(sent(id), 36000000001LL);
    EXPECT_TRUE(active(id));
    Call(*client, WireName<Wire::Stream::Stop>(), id);
    // A second hour passes after the stop; a count still tied to the clock would double.
    at(7200LL * 1000000000LL);
    EXPECT_EQ(sent(id), 36000000001LL);
    EXPECT_FALSE(active(id));
    EXPECT_EQ(streamCounters(id).bytes, 36000000001LL * 60);
}

TEST_F(TrafficEngineTest, BurstsSendTheirFramesAGapApartAndWaitTheInterBurstGapBetween)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), 7, 1000);
    // A gap of 100000 ns between bursts of 3 frames. The gap runs from the last frame of a burst
    // to the first of the next, so bursts start 2 * 1000 + 100000 = 102000 ns apart and frame 6
    // leaves at 204000.
    Call(*client, WireName<Wire::Stream::SetMultipleBurstModifier>(), id, 100000LL, 3LL);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    const std::vector<long long> expected{0, 1000, 2000, 102000, 103000, 104000, 204000};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(departure(id, static_cast<long long>(i)), kStart + expected[i]) << "frame " << i;
    }
    // One nanosecond before frame 4 leaves at 103000, so frames 0 to 3 have been sent.
    at(102999);
    EXPECT_EQ(sent(id), 4);
    at(203999);
    EXPECT_EQ(sent(id), 6);
    // The seventh frame opens a third burst that is cut short by the stream's frame count, and the
    // stream ends there without filling the burst.
    at(204000);
    EXPECT_EQ(sent(id), 7);
    EXPECT_FALSE(active(id));
}

// Returns the departure times of 2000 frames whose gaps are drawn with this seed. Every call
// builds its own server and client, so two calls have nothing in common but the configuration, and
// equal results come from the seed alone.
std::vector<long long> NormalDepartures(std::uint64_t seed)
{
    SimServer server(Traffic(seed));
    std::unique_ptr<Client> client = Connect(server);
    const RemoteId port =
        Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), std::string("t@h"));
    const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
    Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, 2000LL);
    Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, 100000LL);
    Call(*client, WireName<Wire::Stream::SetNormalDistributionModifier>(), id, 100000000LL); // standard deviation 10 us
    Call(*client, WireName<Wire::Frame::Create>(), id);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The clock is not moved: departures and counts are asked for given moments, most of them
    // still ahead of it.
    return server.withState([&](SimState& state) {
        const StreamObject& stream = state.objects().get<StreamObject>(id);
        std::vector<long long> departures;
        for (long long i = 0; i < 2000; ++i) {
            departures.push_back(state.traffic().departureNs(stream, i));
        }
        // Counting agrees with the departures at each of them and just before.
        for (long long i = 1; i < 2000; i += 97) {
            // With indexes from zero, i + 1 frames are out at the moment frame i leaves, and i a
            // nanosecond earlier. Every 97th frame gives 21 samples across the run. These must be
            // EXPECT checks, since a fatal ASSERT cannot be used in a lambda that returns a value.
            EXPECT_EQ(state.traffic().packetsSent(stream, departures[i]), i + 1);
            EXPECT_EQ(state.traffic().packetsSent(stream, departures[i] - 1), i);
        }
        return departures;
    });
}

TEST(TrafficEngineTiming, NormalDistributedGapsFollowTheSeedAndTheVariance)
{
    const std::vector<long long> first = NormalDepartures(7);
    // The same seed must repeat all 2000 times exactly, and another seed must change at least one
    // of them.
    EXPECT_EQ(first, NormalDepartures(7));
    EXPECT_NE(first, NormalDepartures(8));

    double sum = 0;
    double squares = 0;
    for (std::size_t i = 1; i < first.size(); ++i) {
        const double gap = static_cast<double>(first[i] - first[i - 1]);
        // Strictly greater than zero: two frames in the same nanosecond would also break the
        // counting check in NormalDepartures, where one frame fewer is expected just before each
        // departure.
        ASSERT_GT(gap, 0) << "frames keep their order";
        sum += gap;
        squares += gap * gap;
    }
    const double n = static_cast<double>(first.size() - 1);
    const double mean = sum / n;
    // Variance as the mean of the squares less the square of the mean, over the 1999 gaps between
    // 2000 frames.
    const double variance = squares / n - mean * mean;
    // For independent gaps with a deviation of 10000 ns, the mean of 1999 strays by about 224 ns,
    // so 1000 leaves more than four deviations. The variance likewise strays by about 3 percent
    // and is allowed 20.
    EXPECT_NEAR(mean, 100000.0, 1000.0);
    EXPECT_NEAR(variance, 1.0e8, 0.2e8);
}

TEST_F(TrafficEngineTest, GrowingSizesStepThroughTheRangeAndWrapAround)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), 20, 1000);
    // From 60 to 62 bytes in steps of 1, each size used for 2 packets in a row. Packet i has 60 +
    // (i / 2) % 3 bytes, so packet 8 has 60 + 4 % 3 = 61.
    Call(*client, WireName<Wire::Frame::SetGrowingSizeModifier>(), lastFrame, 60LL, 62LL, 1LL, 2LL);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    const std::vector<std::size_t> sizes{60, 60, 61, 61, 62, 62, 60, 60, 61};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(packet(id, static_cast<long long>(i)).size(), sizes[i]) << "packet " << i;
    }
    at(6000); // seven packets: 60 60 61 61 62 62 60
    const TxCounters counters = streamCounters(id);
    EXPECT_EQ(counters.packets, 7);
    // 180 + 122 + 124 = 426 bytes. Stopping at seven packets leaves the second round of sizes
    // incomplete, so a count in whole rounds alone would be wrong.
    EXPECT_EQ(counters.bytes, 60 * 3 + 61 * 2 + 62 * 2);
    EXPECT_EQ(counters.minimumSize, 60);
    EXPECT_EQ(counters.maximumSize, 62);
    const std::map<long long, long long> perSize = server.withState([&](SimState& state) {
        return state.traffic().frameSizeCounts(state.objects().get<FrameObject>(lastFrame), state.clock().nowNs());
    });
    // The per-size counts add up to the same seven packets, and the map has entries only for sizes
    // in the range.
    EXPECT_EQ(perSize, (std::map<long long, long long>{{60, 3}, {61, 2}, {62, 2}}));
}

TEST_F(TrafficEngineTest, RandomSizesStayWithinTheirBoundsAndAddUpToTheByteCount)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), 3000, 1000);
    Call(*client, WireName<Wire::Frame::SetRandomSizeModifier>(), lastFrame, 100LL, 64LL); // bounds in either order
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The moment the last frame, number 2999, leaves, so the stream's total covers all 3000
    // packets summed below.
    at(2999 * 1000);
    long long bytes = 0;
    std::map<std::size_t, int> seen;
    for (long long i = 0; i < 3000; ++i) {
        // The size is taken from the packet actually built, so the sum ties the byte counter to
        // the bytes a receiver would see.
        const std::size_t size = packet(id, i).size();
        ASSERT_GE(size, 64u);
        ASSERT_LE(size, 100u);
        bytes += static_cast<long long>(size);
        ++seen[size];
    }
    EXPECT_EQ(streamCounters(id).bytes, bytes);
    // There are 37 sizes from 64 to 100, about 81 packets for each if drawn evenly, so seeing 30
    // or fewer would mean the draw is stuck or narrowed.
    EXPECT_GT(seen.size(), 30u) << "sizes vary";
}

TEST_F(TrafficEngineTest, FieldModifiersWriteTheirValuesIntoEachPacket)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), 10, 1000);
    const RemoteId modifier =
        Call<RemoteId>(*client, WireName<Wire::FrameModifier::AddIncrementalFieldModifier>(), lastFrame);
    // The field starts at byte 20. The initial value 257 lies inside the range 256 to 258, so the
    // sequence has to wrap to the minimum and not to the initial value.
    Call(*client, WireName<Wire::FrameModifier::SetFieldModifierOffset>(), modifier, 20);
    Call(*client, WireName<Wire::FrameModifier::SetFieldModifierMaximumValue>(), modifier, 258LL);
    Call(*client, WireName<Wire::FrameModifier::SetFieldModifierMinimumValue>(), modifier, 256LL);
    Call(*client, WireName<Wire::FrameModifier::SetFieldModifierInitialValue>(), modifier, 257LL);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // 257, 258, then around to 256: big-endian in bytes 20 and 21.
    const std::vector<std::vector<unsigned char>> fields{{1, 1}, {1, 2}, {1, 0}, {1, 1}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::vector<unsigned char> bytes = packet(id, static_cast<long long>(i));
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 20, bytes.begin() + 22), fields[i]) << "packet " << i;
        // The bytes on either side are zero in the template, so a field written too wide or at a
        // shifted offset shows up here.
        EXPECT_EQ(bytes[19], 0);
        EXPECT_EQ(bytes[22], 0);
    }
}

TEST_F(TrafficEngineTest, EnabledTagsCarryTheSendTimeAndTheSequenceNumber)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), 3, 1000000);
    // Tag 0 is the time stamp and tag 1 the sequence number; with both on, they share the end of
    // the frame without overlapping.
    Call(*client, WireName<Wire::Frame::EnableTag>(), lastFrame, 0, 1);
    Call(*client, WireName<Wire::Frame::EnableTag>(), lastFrame, 1, 1);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // Packet 2 leaves 2 * 1000000 ns after the start, which gives the stamp expected below.
    const std::vector<unsigned char> bytes = packet(id, 2);
    // Time stamp in the last 8 bytes (microseconds), sequence number in the 4 before.
    std::uint64_t stamp = 0;
    for (std::size_t i = 52; i < 60; ++i) {
        // Shifting in one byte at a time reads the stamp as a big-endian number.
        stamp = (stamp << 8) | bytes[i];
    }
    EXPECT_EQ(stamp, static_cast<std::uint64_t>((kStart + 2000000) / 1000));
    // The sequence number counts from zero, so it equals the packet index.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 48, bytes.begin() + 52),
              (std::vector<unsigned char>{0, 0, 0, 2}));
}

TEST_F(TrafficEngineTest, FramesReachTheOwnerOfTheirDestinationOrEveryPortOfTheSegment)
{
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId c = port("00:00:00:00:00:0c");
    // This port has a VLAN tag the others lack, which puts it in a separate segment although it is
    // on the same server.
    const RemoteId elsewhere = port("00:00:00:00:00:0d", {100});

    struct Row {
        const char* name;
        std::string destination;
        RxCounters atB;
        RxCounters atC;
    };
    // Counters are unicast packets and bytes, then broadcast packets and bytes; 4 frames of 60
    // bytes make 240. Multicast is counted with broadcast, whereas a flooded unicast frame stays
    // unicast at every port it reaches.
    const std::vector<Row> rows{
        {"unicast", "00:00:00:00:00:0b", {4, 240, 0, 0}, {}},
        {"broadcast", "ff:ff:ff:ff:ff:ff", {0, 0, 4, 240}, {0, 0, 4, 240}},
        {"multicast", "01:00:5e:00:00:01", {0, 0, 4, 240}, {0, 0, 4, 240}},
        {"unknown unicast floods", "00:00:00:00:00:99", {4, 240, 0, 0}, {4, 240, 0, 0}},
        {"a port in another VLAN is never its own destination", "00:00:00:00:00:0d", {4, 240, 0, 0}, {4, 240, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Port counters keep growing over the rows, so each row is judged by the difference from
        // these snapshots.
        const RxCounters beforeB = received(b);
        const RxCounters beforeC = received(c);
        const RemoteId id = stream(a, 4, 1000, FrameTo(row.destination));
        Call(*client, WireName<Wire::Stream::Start>(), id);
        // One millisecond on from wherever the clock stands; the row's last frame leaves after
        // 3000 ns, so its stream is finished before the next row begins.
        at(server.clockNs() - kStart + 1000000);
        RxCounters atB = received(b);
        RxCounters atC = received(c);
        atB.unicastPackets -= beforeB.unicastPackets;
        atB.unicastBytes -= beforeB.unicastBytes;
        atB.broadcastPackets -= beforeB.broadcastPackets;
        atB.broadcastBytes -= beforeB.broadcastBytes;
        atC.unicastPackets -= beforeC.unicastPackets;
        atC.unicastBytes -= beforeC.unicastBytes;
        atC.broadcastPackets -= beforeC.broadcastPackets;
        atC.broadcastBytes -= beforeC.broadcastBytes;
        EXPECT_EQ(atB, row.atB);
        EXPECT_EQ(atC, row.atC);
    }
    // Checked once over all rows: neither the sender nor the port in the other VLAN received
    // anything, not even the frames addressed to that port's own MAC.
    EXPECT_EQ(received(a), RxCounters{}) << "a port does not hear itself";
    EXPECT_EQ(received(elsewhere), RxCounters{});
}

TEST_F(TrafficEngineTest, ReceptionsOutliveTheRunAndTheStreamThatSentThem)
{
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId id = stream(a, 3, 1000, FrameTo("00:00:00:00:00:0b"));
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The first run's three frames left at 0, 1000 and 2000, so it is complete.
    at(10000);
    Call(*client, WireName<Wire::Stream::Start>(), id); // a new run: the stream counts from zero
    // The new run's first frame leaves at the moment of its start. The stream shows that 1, while
    // the port, reached without latency, shows 3 + 1 = 4.
    EXPECT_EQ(streamCounters(id).packets, 1);
    EXPECT_EQ(received(b).unicastPackets, 4);
    Call(*client, WireName<Wire::Stream::Destroy>(), id);
    EXPECT_EQ(received(b).unicastPackets, 4);
}

class ImpairedLinkTest : public TrafficEngineTest {
protected:
    // Latency 5000 ns, no jitter, a loss of 250000 in a million and no reordering, with seed 3.
    ImpairedLinkTest() : TrafficEngineTest(Traffic(3, LinkImpairment{5000, 0, 250000, 0})) {}
};

TEST_F(ImpairedLinkTest, FramesArriveAfterTheLatencyAndAQuarterAtRandomIsLost)
{
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId id = stream(a, 1000, 1000, FrameTo("00:00:00:00:00:0b"));
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The first frame leaves at 0 and can arrive at 5000 at the earliest, so a nanosecond before
    // that the port must have nothing.
    at(4999);
    EXPECT_EQ(received(b).unicastPackets, 0);
    at(5000);
    // At most one, because the first frame may itself be among those lost.
    EXPECT_LE(received(b).unicastPackets, 1);
    at(10000000);
    // Loss happens on the link, so the sender still counts every frame.
    EXPECT_EQ(streamCounters(id).packets, 1000);
    const RxCounters counters = received(b);
    EXPECT_GT(counters.unicastPackets, 700); // 750 expected, a standard deviation of 14
    EXPECT_LT(counters.unicastPackets, 800);
    EXPECT_EQ(counters, (RxCounters{counters.unicastPackets, counters.unicastPackets * 60, 0, 0}));
}

// Whatever the link does, a subscriber handed each packet and the port's
// counters, counted in closed form, agree at every moment.
class ImpairedLinkPerSeedTest : public TrafficEngineTest, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    // Latency 3000 ns, jitter 2000 ns, 100000 in a million lost and 20000 in a million reordered.
    // GoogleTest sets the parameter before it builds the fixture, so GetParam() can be used here.
    ImpairedLinkPerSeedTest() : TrafficEngineTest(Traffic(GetParam(), LinkImpairment{3000, 2000, 100000, 20000})) {}
};

TEST_P(ImpairedLinkPerSeedTest, PerPacketAndClosedFormCountsAgree)
{
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId id = stream(a, 5000, 1000, FrameTo("00:00:00:00:00:0b"));
    long long handed = 0;
    // Subscribed before the stream starts, so the callback's count and the port's counter begin at
    // the same frame.
    server.withState(
        [&](SimState& state) { state.traffic().subscribeArrivals(b, [&handed](const Arrival&) { ++handed; }); });
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The step is not a multiple of the 1000 ns frame gap, so the 66 checks fall at varying points
    // between departures, with frames still on the link.
    for (long long t = 0; t <= 5100000; t += 77777) {
        at(t);
        ASSERT_EQ(received(b).unicastPackets, handed) << "at " << t;
    }
    // The last frame leaves at 4999000, so by now whatever survived the link has arrived.
    at(6000000);
    EXPECT_EQ(received(b).unicastPackets, handed);
    EXPECT_GT(5000 - handed, 400); // 500 lost expected, a standard deviation of 21
    EXPECT_LT(5000 - handed, 600);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImpairedLinkPerSeedTest, ::testing::Values(1, 2, 3));

TEST_F(TrafficEngineTest, JitterAndReorderingDelayFramesButLoseNone)
{
    // Latency 1000 ns, jitter 3000 ns, no loss and 100000 in a million reordered. Half the jitter
    // is more than the latency, so this also covers a delay that would come out below zero.
    Call(*client, "Sim.Link.Set", 1000LL, 3000LL, 0, 100000);
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId id = stream(a, 500, 1000, FrameTo("00:00:00:00:00:0b"));
    Call(*client, WireName<Wire::Stream::Start>(), id);
    long long previous = 0;
    // Steps of 700 ns are shorter than the frame gap, so the count is read before and after frames
    // overtake each other.
    for (long long t = 0; t < 510000; t += 700) {
        at(t);
        const long long now = received(b).unicastPackets;
        ASSERT_GE(now, previous) << "at " << t;
        // No more may have arrived than have left, which would fail if a delay ran backwards in
        // time.
        ASSERT_LE(now, sent(id));
        previous = now;
    }
    at(600000);
    EXPECT_EQ(received(b).unicastPackets, 500);
}

// Each frame is delayed within half the jitter of the latency, at the
// longest link the simulator takes too: its times stay in the clock's range,
// and what the receiver is handed one by one agrees with its counters.
TEST_F(TrafficEngineTest, TheLongestLinkDelaysEachFrameWithinHalfItsJitterOfItsLatency)
{
    // Latency and jitter both take the largest value allowed, so delays range from half of it to
    // one and a half times it.
    constexpr long long kLatencyNs = kMaxLinkDelayNs;
    Call(*client, "Sim.Link.Set", kLatencyNs, kMaxLinkDelayNs, 0, 0);
    const RemoteId a = port("00:00:00:00:00:0a");
    const RemoteId b = port("00:00:00:00:00:0b");
    const RemoteId id = stream(a, 100, 1000, FrameTo("00:00:00:00:00:0b"));
    // Keyed by packet number, so a frame handed over twice would not raise the size; 100 entries
    // mean 100 different frames.
    std::map<long long, long long> arrivals;
    server.withState([&](SimState& state) {
        state.traffic().subscribeArrivals(
            b, [&](const Arrival& arrival) { arrivals[arrival.packet] = arrival.arrivalNs; });
    });
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(kLatencyNs);
    // Only some frames have arrived at this point, and how many depends on the draws, so the two
    // counts are compared with each other and not with a number.
    EXPECT_EQ(received(b).unicastPackets, static_cast<long long>(arrivals.size()));
    // Even the most delayed frame, at one and a half times the latency after it left, has arrived
    // by twice the latency.
    at(2 * kLatencyNs);
    EXPECT_EQ(received(b).unicastPackets, 100);
    ASSERT_EQ(arrivals.size(), 100U);
    for (const auto& [index, arrivalNs] : arrivals) {
        const long long delayNs = arrivalNs - departure(id, index);
        EXPECT_GE(delayNs, kLatencyNs - kMaxLinkDelayNs / 2) << index;
        EXPECT_LE(delayNs, kLatencyNs + kMaxLinkDelayNs / 2) << index;
    }
}

TEST_F(TrafficEngineTest, AStreamAskingMoreThanItsLinkCarriesSendsNothingAndSaysWhy)
{
    // 1514-byte frames every 100 ns exceed the 1 Gbit/s trunk interface.
    const RemoteId id = stream(port("00:00:00:00:00:01"), -1, 100, FrameTo("ff:ff:ff:ff:ff:ff", 1514));
    // With overhead each frame takes 1538 bytes, and 12304 bits every 100 ns is about 123 Gbit/s.
    // The refusal is read from the runtime status below, not from this call.
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(1000000);
    EXPECT_EQ(sent(id), 0);
    const auto status = server.withState([&](SimState& state) {
        return state.traffic().runtimeStatus(state.objects().get<StreamObject>(id), state.clock().nowNs());
    });
    using namespace Korbalux::Communication::Stream;
    EXPECT_EQ(status.status.at(RuntimeStatusId::TransmitStatus), 1);
    EXPECT_EQ(status.status.at(RuntimeStatusId::TransmitErrorStatus), 1);
    EXPECT_EQ(status.status.at(RuntimeStatusId::TransmitErrorSource), 1);
}

TEST_F(TrafficEngineTest, ClearingCountsFromNowWhileTheRunGoesOn)
{
    const RemoteId id = stream(port("00:00:00:00:00:01"), -1, 1000);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // Between frame 9 at 9000 and frame 10 at 10000, so ten frames have left before the clear and
    // none leaves at that very moment.
    at(9500);
    Call(*client, WireName<Wire::Stream::ClearCounters>(), id);
    Call(*client, WireName<Wire::Frame::ClearCounters>(), lastFrame);
    at(12000);
    // Frames 10, 11 and 12 left at 10000, 11000 and 12000. The first time moves to the first frame
    // after the clear, while the schedule itself does not shift.
    EXPECT_EQ(streamCounters(id).packets, 3);
    EXPECT_EQ(streamCounters(id).firstNs, kStart + 10000);
    const TxCounters frame = server.withState([&](SimState& state) {
        return state.traffic().frameCounters(state.objects().get<FrameObject>(lastFrame), state.clock().nowNs());
    });
    EXPECT_EQ(frame.packets, 3);
}

} // namespace
} // namespace sim
