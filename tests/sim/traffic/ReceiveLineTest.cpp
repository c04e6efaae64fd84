// A port's line carries no more than its speed: frames that reach the switch
// while it is busy wait in its egress queue, those that find the queue full
// are dropped, and the port's counters, its receive hook and its analysers
// agree on which frames came and when. Expectations are worked out frame by
// frame from the rule the simulator's README states, beside the engine.

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Latency.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Trigger.h"

namespace sim::receive_line {
namespace {

using namespace sim::testing;
using traffic::Wide;
namespace Port = Korbalux::Communication::Port;

// The default set's traffic interfaces: the trunk's two at 1 Gbit/s, then two at 10 Gbit/s.
constexpr std::size_t kSlowA = 0;
constexpr std::size_t kSlowB = 1;
constexpr std::size_t kFastA = 2;
constexpr std::size_t kFastB = 3;
constexpr long long kSlowBps = 1'000'000'000;
constexpr long long kFastBps = 10'000'000'000;
// 60 bytes and 24 of preamble, CRC and gap: 672 ns at 1 Gbit/s, 67.2 at 10.
constexpr long long kSlowLineRateNs = 672;
constexpr long long kFastLineRateNs = 68;
constexpr long long kMs = 1'000'000;

const std::string kReceiverMac = "00:00:5e:00:53:b2";

struct Sender {
    std::size_t interface;
    long long gapNs;
    long long count;
    std::size_t bytes = 60;
    long long waitNs = 0;
};

// One frame as it arrived at a port.
struct Arrived {
    std::size_t sender = 0;
    long long packet = 0;
    long long atNs = 0;
    long long bytes = 0;
    bool operator==(const Arrived&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arrived& arrived)
{
    return out << "{sender " << arrived.sender << " packet " << arrived.packet << " at +" << arrived.atNs - kStart
               << " ns, " << arrived.bytes << " B}";
}

// The line's rule, frame by frame: the senders' frames reach the switch a
// latency after they leave, in order of time, then sender, then packet; each
// takes its bytes and 24 more at the line's speed, starting when it comes or
// when the line is free; one that waits and would make the line owe more than
// the queue's bytes is dropped.
std::vector<Arrived> ByTheLinesRule(const std::vector<Sender>& senders, long long latencyNs, long long speedBps,
                                    long long queueBytes)
{
    std::vector<std::tuple<long long, std::size_t, long long>> atSwitch;
    for (std::size_t n = 0; n < senders.size(); ++n) {
        for (long long packet = 0; packet < senders[n].count; ++packet) {
            atSwitch.emplace_back(kStart + senders[n].waitNs + packet * senders[n].gapNs + latencyNs, n, packet);
        }
    }
    std::sort(atSwitch.begin(), atSwitch.end());
    std::vector<Arrived> arrived;
    Wide busyUntil = 0; // ns times the speed
    for (const auto& [atNs, sender, packet] : atSwitch) {
        const auto bytes = static_cast<long long>(senders[sender].bytes);
        const Wide arrival = Wide(atNs) * speedBps;
        const Wide start = std::max(arrival, busyUntil);
        const Wide line = Wide(bytes + 24) * 8 * 1'000'000'000;
        if (start > arrival && start - arrival + line > Wide(queueBytes) * 8 * 1'000'000'000) {
            continue;
        }
        busyUntil = start + line;
        arrived.push_back({sender, packet, static_cast<long long>((start + speedBps - 1) / speedBps), bytes});
    }
    return arrived;
}

std::vector<unsigned char> Frame(const std::string& to, const std::string& from, std::size_t size)
{
    std::vector<unsigned char> bytes(size, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        bytes[i] = static_cast<unsigned char>(std::stoi(to.substr(i * 3, 2), nullptr, 16));
        bytes[6 + i] = static_cast<unsigned char>(std::stoi(from.substr(i * 3, 2), nullptr, 16));
    }
    bytes[12] = 0x08;
    return bytes;
}

std::string SenderMac(std::size_t n) { return "00:00:5e:00:53:a" + std::to_string(n); }

SimConfig Lines(long long queueBytes, LinkImpairment link = {})
{
    SimConfig config = ManualClock();
    config.traffic.egressQueueBytes = queueBytes;
    config.traffic.link = link;
    return config;
}

// A server, a receiving port and one sending port and stream per sender.
class Scene {
public:
    Scene(const SimConfig& config, const std::vector<Sender>& senders, std::size_t receiverInterface) : server(config)
    {
        receiver = port(receiverInterface, kReceiverMac);
        for (std::size_t n = 0; n < senders.size(); ++n) {
            const RemoteId from = port(senders[n].interface, SenderMac(n));
            const RemoteId stream = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), from);
            Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, senders[n].count);
            Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), stream, senders[n].gapNs);
            Call(*client, WireName<Wire::Stream::SetInitialTimeToWait>(), stream, senders[n].waitNs);
            frames.push_back(Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream));
            Call(*client, WireName<Wire::Frame::SetBytes>(), frames.back(),
                 Frame(kReceiverMac, SenderMac(n), senders[n].bytes));
            streams.push_back(stream);
        }
    }

    RemoteId port(std::size_t interface, const std::string& mac)
    {
        const RemoteId id =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(interface), std::string("t@h"));
        Call(*client, WireName<Wire::Port::SetMAC>(), id, mac);
        return id;
    }

    // The receiving port's history begins: the line keeps what it may ask.
    void keepPast() { Call<Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), receiver); }

    // Keeps what the receiving port is handed from now on.
    void hear()
    {
        server.withState([&](SimState& state) {
            state.traffic().subscribeArrivals(receiver, [this](const Arrival& arrival) {
                const auto sender = static_cast<std::size_t>(
                    std::find(streams.begin(), streams.end(), *arrival.stream) - streams.begin());
                heard.push_back(
                    {sender, arrival.packet, arrival.arrivalNs, static_cast<long long>(arrival.bytes().size())});
            });
        });
    }

    void start()
    {
        for (const RemoteId& stream : streams) {
            Call(*client, WireName<Wire::Stream::Start>(), stream);
        }
    }

    void at(long long offsetNs) { server.advanceClock(kStart + offsetNs - server.clockNs()); }

    RxCounters received()
    {
        return server.withState(
            [&](SimState& state) { return state.traffic().receiveCounters(receiver, state.clock().nowNs()); });
    }

    long long sent(std::size_t sender)
    {
        return server.withState([&](SimState& state) {
            return state.traffic().packetsSent(state.objects().get<StreamObject>(streams.at(sender)),
                                               state.clock().nowNs());
        });
    }

    bool queues()
    {
        return server.withState([&](SimState& state) { return state.traffic().receiveLine(receiver)->queued(); });
    }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    RemoteId receiver;
    std::vector<RemoteId> streams;
    std::vector<RemoteId> frames;
    std::vector<Arrived> heard;
};

// Of what the rule gives, the frames arrived by `atNs`.
RxCounters ArrivedBy(const std::vector<Arrived>& arrived, long long atNs)
{
    RxCounters counters;
    for (const Arrived& frame : arrived) {
        if (frame.atNs <= atNs) {
            ++counters.unicastPackets;
            counters.unicastBytes += frame.bytes;
        }
    }
    return counters;
}

// The first and last arrival, and the smallest and largest frame, of those
// arrived after `afterNs` and by `byNs`.
ReceiveExtremes ArrivedBetween(const std::vector<Arrived>& arrived, long long afterNs, long long byNs)
{
    ReceiveExtremes extremes;
    for (const Arrived& frame : arrived) {
        if (frame.atNs > afterNs && frame.atNs <= byNs) {
            extremes.merge({frame.atNs, frame.atNs, frame.bytes, frame.bytes});
        }
    }
    return extremes;
}

struct ConvergeRow {
    const char* name;
    std::vector<Sender> senders;
    std::size_t receiver;
    long long queueBytes;
    long long runNs;
};

TEST(ReceiveLineTest, FramesThatComeFasterThanAPortsLineCarriesWaitOrAreDroppedAsItsQueueAllows)
{
    const std::vector<ConvergeRow> rows{
        {"a 1 and a 10 Gbit/s line-rate stream into a 1 Gbit/s port",
         {{kSlowA, kSlowLineRateNs, 100'000}, {kFastA, kFastLineRateNs, 100'000}},
         kSlowB,
         kDefaultEgressQueueBytes,
         80 * kMs},
        {"two streams at 1 Gbit/s from two interfaces into a 1 Gbit/s port",
         {{kSlowA, kSlowLineRateNs, 30'000}, {kFastA, kSlowLineRateNs, 30'000, 60, 100}},
         kSlowB,
         kDefaultEgressQueueBytes,
         50 * kMs},
        {"a 10 Gbit/s line-rate stream into a 1 Gbit/s port behind a queue of a hundred frames",
         {{kFastA, kFastLineRateNs, 20'000, 60}},
         kSlowB,
         8'400,
         5 * kMs},
        {"without a queue a frame that finds the line busy is dropped",
         {{kSlowA, 1'000, 5'000}, {kFastA, 1'000, 5'000, 60, 500}, {kFastB, 2'000, 2'500, 1'514, 700}},
         kSlowB,
         0,
         10 * kMs},
        {"streams that fit the line together wait for each other and lose nothing",
         {{kSlowA, 2'000, 5'000}, {kFastA, 2'000, 5'000, 200}},
         kSlowB,
         kDefaultEgressQueueBytes,
         20 * kMs},
        {"frames of two sizes from two 10 Gbit/s interfaces into a 10 Gbit/s port",
         {{kFastA, 400, 50'000, 400}, {kFastB, 1'300, 15'000, 1'514, 30}},
         kFastB,
         64 * 1'024,
         25 * kMs},
    };
    for (const ConvergeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const long long speedBps = row.receiver == kFastA || row.receiver == kFastB ? kFastBps : kSlowBps;
        const std::vector<Arrived> expected = ByTheLinesRule(row.senders, 0, speedBps, row.queueBytes);
        Scene scene(Lines(row.queueBytes), row.senders, row.receiver);
        scene.hear();
        scene.start();
        scene.keepPast();
        for (long long step = 1; step <= 10; ++step) {
            const long long offsetNs = row.runNs * step / 10;
            scene.at(offsetNs);
            ASSERT_EQ(scene.received(), ArrivedBy(expected, kStart + offsetNs)) << "at +" << offsetNs << " ns";
        }
        EXPECT_EQ(scene.heard, expected);
        for (std::size_t n = 0; n < row.senders.size(); ++n) {
            EXPECT_EQ(scene.sent(n), row.senders[n].count) << "sender " << n;
        }
        // Past moments, worked out again from the line's checkpoints.
        for (long long n = 1; n <= 40; ++n) {
            const long long atNs = kStart + (row.runNs / 2) * ((n * 7919) % 41) / 40 + n;
            const long long afterNs = atNs - row.runNs / 50;
            const auto [counters, extremes] = scene.server.withState([&](SimState& state) {
                return std::make_pair(state.traffic().receiveCounters(scene.receiver, atNs),
                                      state.traffic().receiveExtremes(scene.receiver, afterNs, atNs));
            });
            ASSERT_EQ(counters, ArrivedBy(expected, atNs)) << "at +" << atNs - kStart << " ns";
            ASSERT_EQ(extremes.unicast, ArrivedBetween(expected, afterNs, atNs)) << "at +" << atNs - kStart << " ns";
        }
    }
}

TEST(ReceiveLineTest, AFrameForTwoPortsOfOneInterfaceTakesTheirLineOnce)
{
    // A line-rate broadcast from a 1 Gbit/s interface to two ports of another.
    Scene scene(Lines(kDefaultEgressQueueBytes), {}, kSlowB);
    const RemoteId other = scene.port(kSlowB, "00:00:5e:00:53:b3");
    const RemoteId sender = scene.port(kSlowA, SenderMac(0));
    const RemoteId stream = Call<RemoteId>(*scene.client, WireName<Wire::Stream::Create>(), sender);
    Call(*scene.client, WireName<Wire::Stream::SetNumberOfFrames>(), stream, 10'000LL);
    Call(*scene.client, WireName<Wire::Stream::SetInterFrameGap>(), stream, kSlowLineRateNs);
    Call(*scene.client, WireName<Wire::Frame::SetBytes>(),
         Call<RemoteId>(*scene.client, WireName<Wire::Frame::Create>(), stream),
         Frame("ff:ff:ff:ff:ff:ff", SenderMac(0), 60));
    scene.streams.push_back(stream);
    scene.hear();
    Call(*scene.client, WireName<Wire::Stream::Start>(), stream);
    scene.at(10 * kMs);
    for (const RemoteId& port : {scene.receiver, other}) {
        const RxCounters counters = scene.server.withState(
            [&](SimState& state) { return state.traffic().receiveCounters(port, state.clock().nowNs()); });
        EXPECT_EQ(counters, (RxCounters{0, 0, 10'000, 600'000}));
    }
    ASSERT_EQ(scene.heard.size(), 10'000U);
    EXPECT_EQ(scene.heard.back().atNs, kStart + 9'999 * kSlowLineRateNs) << "no frame waited";
}

TEST(ReceiveLineTest, APortThatHearsOneRunNoFasterThanItsLineCarriesCountsItInClosedForm)
{
    // Ten million frames a second on 10 Gbit/s for an hour: 36 billion frames,
    // counted without taking one of them.
    Scene scene(Lines(kDefaultEgressQueueBytes), {{kFastA, 100, -1}}, kFastB);
    scene.start();
    const long long hourNs = 3'600'000'000'000LL;
    scene.at(hourNs);
    EXPECT_EQ(scene.received(), (RxCounters{36'000'000'001LL, 36'000'000'001LL * 60, 0, 0}));
    EXPECT_FALSE(scene.queues());
    scene.at(hourNs + 50);
    EXPECT_EQ(scene.received().unicastPackets, 36'000'000'001LL);
}

TEST(ReceiveLineTest, ALineWhoseQueueEmptiedFlowsFreelyAgainAndCountsOnAsTheRuleDoes)
{
    // Two streams share the line for a while; then one goes on alone, long
    // past the point where the line takes its frames one by one.
    const std::vector<Sender> senders{{kSlowA, 1'000, 400'000}, {kFastA, 1'000, 2'000, 60, 500}};
    const std::vector<Arrived> expected = ByTheLinesRule(senders, 0, kSlowBps, kDefaultEgressQueueBytes);
    Scene scene(Lines(kDefaultEgressQueueBytes), senders, kSlowB);
    scene.start();
    scene.at(1 * kMs);
    EXPECT_TRUE(scene.queues());
    for (const long long offsetNs : {3 * kMs, 100 * kMs, 250 * kMs, 400 * kMs}) {
        scene.at(offsetNs);
        ASSERT_EQ(scene.received(), ArrivedBy(expected, kStart + offsetNs)) << "at +" << offsetNs << " ns";
    }
    EXPECT_FALSE(scene.queues());
}

// The latency analysers measure the wait, and the frames dropped go missing
// in an out-of-sequence analyser's count.
TEST(ReceiveLineTest, AnalysersSeeTheWaitAndTheDrops)
{
    const std::vector<Sender> senders{{kSlowA, kSlowLineRateNs, 20'000}, {kFastA, kFastLineRateNs, 20'000}};
    const long long queueBytes = 84 * 1'000;
    const std::vector<Arrived> expected = ByTheLinesRule(senders, 0, kSlowBps, queueBytes);
    Scene scene(Lines(queueBytes), senders, kSlowB);
    // The slow stream carries a time stamp, the fast one a sequence number.
    Call(*scene.client, WireName<Wire::Frame::EnableTag>(), scene.frames[0], 0, 1);
    Call(*scene.client, WireName<Wire::Frame::EnableTag>(), scene.frames[1], 1, 1);
    const RemoteId trigger = Call<RemoteId>(*scene.client, WireName<Wire::Trigger::CreateBasic>(), scene.receiver);
    const RemoteId latency = Call<RemoteId>(*scene.client, WireName<Wire::Latency::Basic::Create>(), scene.receiver);
    Call(*scene.client, WireName<Wire::Latency::Basic::SetFilter>(), latency, "ether src " + SenderMac(0));
    const RemoteId sequence = Call<RemoteId>(*scene.client, WireName<Wire::OutOfSequence::Create>(), scene.receiver);
    Call(*scene.client, WireName<Wire::OutOfSequence::SetFilter>(), sequence, "ether src " + SenderMac(1));
    scene.start();
    scene.at(30 * kMs);

    const auto counters = [&](const RemoteId& analyser) {
        std::map<std::string, long long> named;
        for (const auto& [name, value] :
             Call<std::vector<std::tuple<std::string, long long>>>(*scene.client, "Sim.Rx.Counters", analyser)) {
            named[name] = value;
        }
        return named;
    };
    long long longest = 0;
    long long shortest = std::numeric_limits<long long>::max();
    long long highest = -1;
    long long fastArrived = 0;
    for (const Arrived& frame : expected) {
        if (frame.sender == 0) {
            // Time stamps count microseconds.
            const long long stampNs = (kStart + frame.packet * kSlowLineRateNs) / 1'000 * 1'000;
            longest = std::max(longest, frame.atNs - stampNs);
            shortest = std::min(shortest, frame.atNs - stampNs);
        } else {
            highest = std::max(highest, frame.packet);
            ++fastArrived;
        }
    }
    ASSERT_LT(expected.size(), 40'000U) << "the queue dropped frames";
    EXPECT_EQ(counters(trigger)["PacketCount"], static_cast<long long>(expected.size()));
    EXPECT_EQ(counters(latency)["MaximumLatency"], longest);
    EXPECT_EQ(counters(latency)["MinimumLatency"], shortest);
    EXPECT_GT(longest, 500'000) << "frames waited most of the queue's 672 us";
    const std::map<std::string, long long> seen = counters(sequence);
    EXPECT_EQ(seen.at("PacketCount"), fastArrived);
    EXPECT_EQ(seen.at("MissingPacketCount"), highest + 1 - fastArrived);
    EXPECT_EQ(seen.at("OutOfSequenceCount"), 0);
}

TEST(ReceiveLineTest, FramesWaitingInTheQueueWhenTheirRunEndsStillReachTheReceiveHook)
{
    // A line-rate stream fills a 1 Gbit/s port's queue (4.2 ms of frames);
    // its run ends 2 ms in, by a destroy or by a stop and a start again, and
    // what waits then arrives over the next milliseconds all the same.
    const long long endsAtNs = 2 * kMs + 10;
    const long long count = 100'000;
    for (const bool startedAgain : {false, true}) {
        SCOPED_TRACE(startedAgain ? "stopped and started again" : "destroyed");
        Scene scene(Lines(kDefaultEgressQueueBytes), {{kFastA, kFastLineRateNs, count}}, kSlowB);
        scene.hear();
        scene.start();
        scene.at(endsAtNs);
        const long long sentBefore = scene.sent(0);
        std::vector<Sender> runs{{kFastA, kFastLineRateNs, sentBefore}};
        if (startedAgain) {
            Call(*scene.client, WireName<Wire::Stream::Stop>(), scene.streams[0]);
            scene.at(endsAtNs + 10);
            Call(*scene.client, WireName<Wire::Stream::Start>(), scene.streams[0]);
            runs.push_back({kFastA, kFastLineRateNs, count, 60, endsAtNs + 10});
        } else {
            Call(*scene.client, WireName<Wire::Stream::Destroy>(), scene.streams[0]);
        }
        for (long long offsetNs = endsAtNs; offsetNs < 20 * kMs;) {
            offsetNs += 700'000;
            scene.at(offsetNs);
        }
        std::vector<Arrived> expected = ByTheLinesRule(runs, 0, kSlowBps, kDefaultEgressQueueBytes);
        for (Arrived& frame : expected) {
            frame.sender = 0; // one stream
        }
        ASSERT_GT(sentBefore, 29'000);
        EXPECT_EQ(scene.heard, expected);
    }
}

TEST(ReceiveLineTest, AReceiveHookThatStartsWhileFramesWaitIsHandedThoseArrivingAfter)
{
    // The line's queue is full when the hook starts: the frames waiting in
    // it, and those after, arrive at their moments; none before the start.
    const long long latencyNs = 5'000;
    const std::vector<Sender> senders{{kFastA, kFastLineRateNs, 60'000}};
    const std::vector<Arrived> all = ByTheLinesRule(senders, latencyNs, kSlowBps, kDefaultEgressQueueBytes);
    Scene scene(Lines(kDefaultEgressQueueBytes, LinkImpairment{.latencyNs = latencyNs}), senders, kSlowB);
    scene.start();
    const long long hookNs = 2 * kMs + 3;
    scene.at(hookNs);
    // Read, so that the line has decided (and queued) what reached it by then.
    ASSERT_EQ(scene.received(), ArrivedBy(all, kStart + hookNs));
    ASSERT_TRUE(scene.queues());
    scene.hear();
    for (long long offsetNs = hookNs; offsetNs < 12 * kMs;) {
        offsetNs += 900'000;
        scene.at(offsetNs);
    }
    std::vector<Arrived> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](const Arrived& frame) { return frame.atNs > kStart + hookNs; });
    ASSERT_GT(expected.size(), 5'000u);
    EXPECT_EQ(scene.heard, expected);
}

} // namespace
} // namespace sim::receive_line
