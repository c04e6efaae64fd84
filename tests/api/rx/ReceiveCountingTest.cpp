// What the analysers count against the simulated network on the manual clock:
// a filter selects one of two streams exactly, sizes follow the sender's size
// modifier, and the out-of-sequence analyser sees the link's loss and
// reordering once it reads the tag where the sender writes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/rx/FrameTagRx.h"
#include "api/frame/FrameTagTx.h"
#include "api/rx/OutOfSequence.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "sim/rx/RxAnalysers.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

constexpr long long kGapNs = 5000;

sim::SimConfig LinkConfig(int lossPpm, int reorderPpm)
{
    sim::SimConfig config = ManualClockConfig();
    config.traffic.link.lossPpm = lossPpm;
    config.traffic.link.reorderPpm = reorderPpm;
    return config;
}

class ReceiveCountingTest : public SenderReceiver {
protected:
    explicit ReceiveCountingTest(sim::SimConfig config = ManualClockConfig()) : SenderReceiver(std::move(config)) {}

    // `count` UDP frames of `bytes` bytes to 1.1.1.<host>, port `udpPort`, on the receiver's MAC.
    Stream* UdpStream(int host, int udpPort, long long count, int bytes = 64)
    {
        std::string hex;
        for (char c : MacOf(receiver)) {
            if (c != ':') {
                hex += c;
            }
        }
        // Source MAC, IPv4; IPv4 header from 192.0.2.1, UDP from port 4096.
        char headers[120];
        std::snprintf(headers, sizeof(headers), "%s%s%04x%s%s%02x%04x%04x%04x%s", "00005e0053aa0800", "4500",
                      bytes - 14, "0000000040110000c0000201", "010101", host, 4096, udpPort, bytes - 34, "0000");
        hex += headers;
        hex += std::string(2 * bytes - hex.size(), '0');
        Stream* stream = SimFixture::AddStream(*sender);
        stream->FrameAdd()->BytesSet(hex);
        stream->NumberOfFramesSet(count);
        stream->InterFrameGapSet(kGapNs);
        return stream;
    }

    template <typename Analyser>
    long long Counted(const Korbalux::RPC::AbstractClientObject& analyser, const std::string& name)
    {
        const sim::NamedCounters counters = sim.withState(
            [&](sim::SimState& state) { return state.objects().get<Analyser>(analyser.getRemoteId()).counters(); });
        for (const auto& [counter, value] : counters) {
            if (counter == name) {
                return value;
            }
        }
        ADD_FAILURE() << name << " not counted";
        return -1;
    }

    long long ReceivedAtReceiver()
    {
        return sim.withState([&](sim::SimState& state) {
            const sim::RxCounters counters =
                state.traffic().receiveCounters(receiver->getRemoteId(), state.clock().nowNs());
            return counters.unicastPackets + counters.broadcastPackets;
        });
    }

    // Starts both ports and lets every frame of `count` arrive.
    void Run(long long count)
    {
        StartPorts();
        sim.advanceClock((count + 10) * kGapNs);
    }
};

TEST_F(ReceiveCountingTest, ATriggerFilteringOneOfTwoStreamsCountsExactlyThatStreamsFrames)
{
    TriggerBasic* wanted = receiver->RxTriggerBasicAdd();
    TriggerBasic* everything = receiver->RxTriggerBasicAdd();
    wanted->FilterSet("ip dst 1.1.1.2 and udp port 4096");
    UdpStream(2, 4096, 300, 100);
    UdpStream(3, 4096, 200);
    Run(300);

    EXPECT_EQ(Counted<sim::TriggerObject>(*wanted, "PacketCount"), 300);
    EXPECT_EQ(Counted<sim::TriggerObject>(*wanted, "ByteCount"), 300 * 100);
    EXPECT_EQ(Counted<sim::TriggerObject>(*everything, "PacketCount"), 500);

    wanted->ResultClear();
    EXPECT_EQ(Counted<sim::TriggerObject>(*wanted, "PacketCount"), 0);
}

TEST_F(ReceiveCountingTest, SizeDistributionFollowsTheSendersSizeModifierAndANewFilterKeepsTheCounts)
{
    TriggerSizeDistribution* sizes = receiver->RxTriggerSizeDistributionAdd();
    Stream* stream = UdpStream(2, 4096, 40);
    FrameSizeModifierGrowing* growing = stream->FrameGet().front()->ModifierSizeGrowingSet();
    growing->MinimumSet(64);
    growing->MaximumSet(67);
    Run(40);

    const auto counts = sim.withState([&](sim::SimState& state) {
        return state.objects().get<sim::SizeDistributionObject>(sizes->getRemoteId()).sizes();
    });
    EXPECT_EQ(counts, (std::map<long long, long long>{{64, 10}, {65, 10}, {66, 10}, {67, 10}}));

    sizes->FilterSet("udp");
    EXPECT_EQ(Counted<sim::SizeDistributionObject>(*sizes, "PacketCount"), 40);
}

class OutOfSequenceOnALossyLink : public ReceiveCountingTest {
protected:
    // 1% lost, each frame at random.
    OutOfSequenceOnALossyLink() : ReceiveCountingTest(LinkConfig(10000, 0)) {}
};

TEST_F(OutOfSequenceOnALossyLink, EveryLostFrameBeforeTheLastReceivedIsMissingExactly)
{
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    Stream* stream = UdpStream(2, 4096, 1050);
    stream->FrameGet().front()->FrameTagSequenceGet()->Enable(true);
    Run(1050);

    const long long received = ReceivedAtReceiver();
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "PacketCount"), received);
    EXPECT_GT(1050 - received, 0);
    EXPECT_LT(1050 - received, 30);
    // Under the test's seed the last frame arrives: every lost one is missing.
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "MissingPacketCount"), 1050 - received);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "OutOfSequenceCount"), 0);
    EXPECT_GE(Counted<sim::OutOfSequenceObject>(*analyser, "BiggestSequenceGap"), 1);
}

class OutOfSequenceOnAReorderingLink : public ReceiveCountingTest {
protected:
    OutOfSequenceOnAReorderingLink() : ReceiveCountingTest(LinkConfig(0, 10000)) {}
};

// A frame held back is missing when its successor arrives and out of sequence
// when it arrives itself: once every frame arrived, the two counts agree.
TEST_F(OutOfSequenceOnAReorderingLink, EveryFrameHeldBackBehindItsSuccessorIsMissingThenOutOfSequence)
{
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    Stream* stream = UdpStream(2, 4096, 1050);
    stream->FrameGet().front()->FrameTagSequenceGet()->Enable(true);
    Run(1050);

    EXPECT_EQ(ReceivedAtReceiver(), 1050);
    const long long outOfSequence = Counted<sim::OutOfSequenceObject>(*analyser, "OutOfSequenceCount");
    EXPECT_GT(outOfSequence, 0); // 10.5 expected
    EXPECT_LT(outOfSequence, 30);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "MissingPacketCount"), outOfSequence);
}

// Loss and reordering strike independently: with a quarter lost, frames are
// still held back, and losses come in bursts.
class OutOfSequenceOnALossyReorderingLink : public ReceiveCountingTest {
protected:
    OutOfSequenceOnALossyReorderingLink() : ReceiveCountingTest(LinkConfig(250000, 20000)) {}
};

TEST_F(OutOfSequenceOnALossyReorderingLink, ReorderingSurvivesLossAndLossesComeInBursts)
{
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    Stream* stream = UdpStream(2, 4096, 1000);
    stream->FrameGet().front()->FrameTagSequenceGet()->Enable(true);
    Run(1000);

    EXPECT_GT(Counted<sim::OutOfSequenceObject>(*analyser, "OutOfSequenceCount"), 0);
    EXPECT_GE(Counted<sim::OutOfSequenceObject>(*analyser, "BiggestSequenceGap"), 2);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "PacketCount"), ReceivedAtReceiver());
}

TEST_F(ReceiveCountingTest, TheAnalyserReadsTheSequenceWhereTheTransmitTagItTookOverPutsIt)
{
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    Stream* stream = UdpStream(2, 4096, 100);
    Frame* frame = stream->FrameGet().front();
    frame->FrameTagTimeGet()->Enable(true);
    frame->FrameTagSequenceGet()->Enable(true);

    // At its defaults it reads the time stamp's low bytes, which step by the gap in microseconds.
    Run(100);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "MissingPacketCount"), 99 * (kGapNs / 1000 - 1));

    analyser->FrameTagSet(*frame->FrameTagSequenceGet());
    EXPECT_EQ(analyser->FrameTagGet()->PositionGet(), frame->FrameTagSequenceGet()->PositionGet());
    analyser->ResultClear();
    stream->Start();
    sim.advanceClock(110 * kGapNs);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "PacketCount"), 100);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "MissingPacketCount"), 0);
    EXPECT_EQ(Counted<sim::OutOfSequenceObject>(*analyser, "OutOfSequenceCount"), 0);
}

} // namespace
} // namespace API::Testing
