// RTP and RTCP between two simulated ports, end to end through the library:
// what one session sends and the other receives, the RTCP reports about them,
// and the link's loss and jitter as the results show them, exact on the
// manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/port/BurstmillPort.h"
#include "api/rtp/RTCPInboundReceiverDetails.h"
#include "api/rtp/RTCPInboundResult.h"
#include "api/rtp/RTCPOutboundResult.h"
#include "api/rtp/RTCPProtocol.h"
#include "api/rtp/RTCPSessionInfo.h"
#include "api/rtp/RTPInboundResult.h"
#include "api/rtp/RTPOutboundResult.h"
#include "api/rtp/RTPProtocol.h"
#include "api/rtp/RTPSessionInfo.h"
#include "sim/rtp/RtpNetwork.h"
#include "sim/rtp/RtpObjects.h"
#include "sim/traffic/ArrivalFeed.h"
#include "sim/traffic/LinkLoss.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/support/TwoHosts.h"

namespace API::Testing {
namespace {

// At 8 kHz, 20 ms are 160 timestamp units, and the default payload is 160 bytes too. That is why
// 160 appears below both as an octet count and as a timestamp step.
constexpr long long kFlowGapNs = 20 * kMs;
constexpr int kFlowRtpPort = 5004;
constexpr int kFlowRtcpPort = 5005;
// This SSRC has its top bit set and the other has not, so the flows cover both halves of the
// 32-bit range.
constexpr unsigned int kFlowSsrcA = 0xA1A2A3A4;
constexpr unsigned int kFlowSsrcB = 0x0B0B0B0B;

// What the sender's run puts on the wire, read from the server.
struct FlowSentRun {
    // Tests don't assume a starting sequence number. They read it here and state their
    // expectations relative to it, modulo 65536.
    std::uint16_t firstSequence = 0;
    // The seed, together with one of the two keys, a rate in parts per million and a packet index,
    // lets a test repeat the simulator's loss draws. frameKey is for losses on the link,
    // leaveOutKey for packets the sender omits.
    std::uint64_t seed = 0;
    std::uint64_t frameKey = 0;
    std::uint64_t leaveOutKey = 0;
};

// Host a sends and host b receives, each with one RTP endpoint. A test sets up the link and the
// sender, starts sending with SessionAddDestination, moves the clock and compares the library's
// results with figures worked out independently.
class RtpFlowTest : public TwoHosts<IPv4Configuration> {
protected:
    RtpFlowTest()
    {
        a->IpSet("10.0.0.1/24");
        b->IpSet("10.0.0.2/24");
        sender = a->PortGet().ProtocolRtpAdd();
        receiver = b->PortGet().ProtocolRtpAdd();
        sender->LocalPortSet(kFlowRtpPort);
        sender->LocalSSRCSet(kFlowSsrcA);
        sender->OutboundInterPacketGapSet(kFlowGapNs);
        receiver->LocalPortSet(kFlowRtpPort);
        receiver->LocalSSRCSet(kFlowSsrcB);
        // Reception is already running when a test starts the sender, so packet 0 is heard.
        // Sending is left to each test, since the first packet leaves at the very moment the
        // destination is added.
        receiver->SessionCreate();
    }

    // Replaces all four link properties at once, so anything not passed goes back to no
    // reordering. The rates are in parts per million: 100000 is one packet in ten. Tests call it
    // before sending starts so that the whole flow is affected.
    void SetLink(long long latencyNs, long long jitterNs, int lossPpm, int reorderPpm = 0)
    {
        sim.withState([&](sim::SimState& state) {
            state.traffic().setLink(sim::LinkImpairment{latencyNs, jitterNs, lossPpm, reorderPpm});
        });
    }

    FlowSentRun Run()
    {
        // Call this only after the sender has started, as the plan and the run are read without a
        // check. The values are copied out while the simulator's state is held; after a second
        // start they describe the newer run.
        const auto id = sender->getRemoteId();
        return sim.withState([&](sim::SimState& state) {
            const auto& session = state.objects().get<sim::RtpSessionObject>(id);
            return FlowSentRun{session.plan->firstSequence, session.run->seed, session.run->frames.at(0)->key,
                               session.plan->dropKeys.at(0)};
        });
    }

    RTPInboundResult* OnlySource()
    {
        const std::vector<RTPInboundResult*> sources = receiver->SessionInfo()->InboundResultGet();
        // A wrong count is recorded without ending the test, and an empty list gives null, so
        // callers must check the pointer. Each call fetches again and thereby destroys the result
        // returned by the previous one.
        EXPECT_EQ(sources.size(), 1u);
        return sources.empty() ? nullptr : sources.front();
    }

    RTPProtocol* sender = nullptr;
    RTPProtocol* receiver = nullptr;
};

TEST_F(RtpFlowTest, WhatOneSessionSendsTheOtherReceives)
{
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(1000 * kMs);
    const FlowSentRun run = Run();

    // Packets leave at 0, 20, ..., 1000 ms: 51 of 160 bytes of payload.
    RTPOutboundResult* sent = sender->SessionInfo()->OutboundResultGet();
    EXPECT_EQ(sent->NumberOfPacketsSentGet(), 51);
    EXPECT_EQ(sent->NumberOfOctetsSentGet(), 51 * 160);
    EXPECT_EQ(sent->NumberOfPacketsLostGet(), 0);

    // RFC 3550 probation: the first packet only starts it, the second is the base.
    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->SSRCGet(), kFlowSsrcA);
    EXPECT_EQ(source->PacketsReceivedGet(), 50);
    // Sequence numbers are 16 bits wide, so the expected value is cut in the same way: with a
    // first sequence of 65535 the base is 0.
    EXPECT_EQ(source->BaseSequenceNumberGet(), static_cast<std::uint16_t>(run.firstSequence + 1));
    EXPECT_EQ(source->MaxSequenceNumberGet(), static_cast<std::uint16_t>(run.firstSequence + 50));
    EXPECT_EQ(source->ProbationGet(), 0);
    EXPECT_EQ(source->PayloadBytesReceivedGet(), 50 * 160);
    EXPECT_EQ(source->BadPacketsReceivedGet(), 0);
    EXPECT_EQ(source->MisorderedPacketsReceivedGet(), 0);
    // A link without jitter: every packet takes as long.
    EXPECT_EQ(source->InterArrivalJitterGet(), 0.0);
    // The timestamps go up 160 (20 ms at 8 kHz) per packet.
    EXPECT_EQ(source->TimestampPriorGet(), 50 * 160);

    const std::vector<RTPProtocol::PacketInfo> last = receiver->InboundGetLastPackets(2);
    // The packets come oldest first, so the newest is at index 1. The check is fatal because the
    // lines below index into the list.
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1].sequenceNumber, static_cast<std::uint16_t>(run.firstSequence + 50));
    EXPECT_EQ(last[1].sequenceNumber, static_cast<std::uint16_t>(last[0].sequenceNumber + 1));
    EXPECT_EQ(last[1].timestamp - last[0].timestamp, 160);
    EXPECT_EQ(last[1].ssrc, kFlowSsrcA);
    EXPECT_EQ(last[1].arrivalNs - last[0].arrivalNs, kFlowGapNs);
    EXPECT_EQ(receiver->InboundGetLastPayload(1), std::vector<std::vector<unsigned char>>{last[1].payload});
    // Without a payload block the sender fills its packets with 0xff bytes.
    EXPECT_EQ(last[1].payload, std::vector<unsigned char>(160, 0xff));
}

TEST_F(RtpFlowTest, PayloadBlocksAreSentInTurnAndPadded)
{
    sender->OutboundPayloadBlockSet({{{1, 2, 3}, 96, 1, 80}, {{4, 5, 6, 7, 8}, 97, 0, 0}});
    // With a minimum size of 40 these short blocks must be padded. The padding shows as a flag on
    // the packet, while the payload read back holds just the block's own bytes.
    sender->OutboundMinimumPacketSizeSet(40);
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(100 * kMs); // six packets: blocks 0, 1, 0, 1, 0, 1

    // Six packets carry the blocks in turn, so the last four begin with packet 2, which holds
    // block 0 again.
    const std::vector<RTPProtocol::PacketInfo> last = receiver->InboundGetLastPackets(4);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[0].payload, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(last[0].payloadType, 96);
    EXPECT_EQ(last[0].marker, 1);
    EXPECT_EQ(last[1].payload, (std::vector<unsigned char>{4, 5, 6, 7, 8}));
    EXPECT_EQ(last[1].payloadType, 97);
    EXPECT_EQ(last[1].padding, 1);
    // Block 0 says 80 units to the next packet; block 1 says none, so 20 ms at 8 kHz.
    EXPECT_EQ(last[1].timestamp - last[0].timestamp, 80);
    EXPECT_EQ(last[2].timestamp - last[1].timestamp, 160);
    // Three packets of 3 bytes and three of 5 make 24 octets; the padding is not counted.
    EXPECT_EQ(sender->SessionInfo()->OutboundResultGet()->NumberOfOctetsSentGet(), 3 * 3 + 3 * 5);
}

TEST_F(RtpFlowTest, LinkLossShowsInTheReceptionStateExactly)
{
    constexpr int kLossPpm = 100000;
    SetLink(0, 0, kLossPpm);
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(4000 * kMs); // 201 packets
    const FlowSentRun run = Run();

    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    // Subtracting the first sequence number modulo 65536 turns a sequence number into the packet's
    // index in the run, even across a wrap. With a first sequence of 65530, sequence number 4 is
    // packet 10.
    const long long base = static_cast<std::uint16_t>(source->BaseSequenceNumberGet() - run.firstSequence);
    const long long max = static_cast<std::uint16_t>(source->MaxSequenceNumberGet() - run.firstSequence);
    // The link's own draws, independent of the receiver: lost between base and max.
    const long long lost = sim::traffic::LostAmong(run.seed, run.frameKey, kLossPpm, max + 1) -
                           sim::traffic::LostAmong(run.seed, run.frameKey, kLossPpm, base);
    // LostAmong counts the losses among the first n packets, so the difference of two calls covers
    // a range. Here it is the packets after max, up to the last one, index 200.
    const long long lostTail = sim::traffic::LostAmong(run.seed, run.frameKey, kLossPpm, 201) -
                               sim::traffic::LostAmong(run.seed, run.frameKey, kLossPpm, max + 1);
    EXPECT_GT(lost, 0);
    // Of the packets from base to max, those the link lost are missing. With base 1, max 200 and
    // 20 losses between them, 180 are received.
    EXPECT_EQ(source->PacketsReceivedGet(), max - base + 1 - lost);
    // The highest sequence number received is the last that was not lost.
    EXPECT_EQ(lostTail, 200 - max);
    // A base or max that the link had dropped could not have been received, so this checks the two
    // ends of the range against the draws themselves.
    EXPECT_FALSE(sim::traffic::LostUse(run.seed, run.frameKey, kLossPpm, max));
    EXPECT_FALSE(sim::traffic::LostUse(run.seed, run.frameKey, kLossPpm, base));
    // The sender counts what it sent, whatever the link did.
    EXPECT_EQ(sender->SessionInfo()->OutboundResultGet()->NumberOfPacketsSentGet(), 201);
}

TEST_F(RtpFlowTest, ASecondStartCarriesOnWithTheSequenceAndTheCounters)
{
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    // The first run's start has to be read now, because Run describes the newer run once the
    // second start has been made.
    const FlowSentRun first = Run();
    sim.advanceClock(5 * kFlowGapNs); // packets at 0 to 100 ms
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    // The first run used six sequence numbers, for the packets at 0, 20, 40, 60, 80 and 100 ms, so
    // the second one starts at the seventh.
    EXPECT_EQ(Run().firstSequence, static_cast<std::uint16_t>(first.firstSequence + 6));
    sim.advanceClock(5 * kFlowGapNs); // the new run's at 100 to 200 ms

    EXPECT_EQ(sender->SessionInfo()->OutboundResultGet()->NumberOfPacketsSentGet(), 12);
    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    // Twelve packets were sent and just the very first was spent on probation. The second start
    // carries on the sequence, so the receiver sees the same source and does not begin probation
    // again.
    EXPECT_EQ(source->PacketsReceivedGet(), 11);
    EXPECT_EQ(source->MaxSequenceNumberGet(), static_cast<std::uint16_t>(first.firstSequence + 11));
    EXPECT_EQ(source->TimestampPriorGet(), 11 * 160);
}

TEST_F(RtpFlowTest, PacketsLeftOutOnPurposeUseTheirSequenceNumbers)
{
    constexpr int kLeaveOutPpm = 250000;
    // A fraction of 0.25 equals the 250000 parts per million used to repeat the draws below.
    sender->OutboundLossFractionSet(0.25);
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(2000 * kFlowGapNs); // 2001 sequence numbers
    const FlowSentRun run = Run();

    const long long leftOut = sim::traffic::LostAmong(run.seed, run.leaveOutKey, kLeaveOutPpm, 2001);
    RTPOutboundResult* sent = sender->SessionInfo()->OutboundResultGet();
    // About 500 of the 2001 are expected to be left out. The loose bound only makes sure that the
    // exact comparisons below are about a real number of gaps.
    EXPECT_GT(leftOut, 400);
    EXPECT_EQ(sent->NumberOfPacketsLostGet(), leftOut);
    // A packet left out uses up its sequence number but counts as lost and not as sent, so the two
    // counters add up to 2001.
    EXPECT_EQ(sent->NumberOfPacketsSentGet(), 2001 - leftOut);
    EXPECT_EQ(sent->NumberOfOctetsSentGet(), (2001 - leftOut) * 160);

    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    const long long base = static_cast<std::uint16_t>(source->BaseSequenceNumberGet() - run.firstSequence);
    const long long max = static_cast<std::uint16_t>(source->MaxSequenceNumberGet() - run.firstSequence);
    const long long gaps = sim::traffic::LostAmong(run.seed, run.leaveOutKey, kLeaveOutPpm, max + 1) -
                           sim::traffic::LostAmong(run.seed, run.leaveOutKey, kLeaveOutPpm, base);
    // The receiver sees the omissions as gaps in the sequence. The link itself loses nothing here,
    // so the sender's draws alone explain what is missing between base and max.
    EXPECT_EQ(source->PacketsReceivedGet(), max - base + 1 - gaps);
    EXPECT_EQ(source->PayloadBytesReceivedGet(), (max - base + 1 - gaps) * 160);
}

TEST_F(RtpFlowTest, SequenceNumbersAndTimestampsWrapOnBothSides)
{
    sender->OutboundInterPacketGapSet(1 * kMs);
    // The start is 2^32 - 80 and each 1 ms packet adds 8, so packet 10, the 11th, reaches 2^32 and
    // its timestamp becomes 0.
    sender->OutboundInitialTimeStampSet(4294967295LL - 10 * 8 + 1); // 8 units a packet: the 11th wraps
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(70000 * kMs); // 70001 packets
    const FlowSentRun run = Run();
    // The last packet has index 70000, and each full 65536 in the unwrapped number is one wrap. A
    // first sequence of 0 gives 1, one of 65535 gives 135535 >> 16 = 2.
    const long long wraps = (run.firstSequence + 70000LL) >> 16;

    RTPOutboundResult* sent = sender->SessionInfo()->OutboundResultGet();
    EXPECT_EQ(sent->NumberOfPacketsSentGet(), 70001);
    EXPECT_EQ(sent->SequenceNumberWrapAroundsGet(), wraps);
    EXPECT_EQ(sent->TimestampWrapAroundsGet(), 1);
    // A second start carries the counts on; its first packet leaves at once.
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    // The outbound result is held and updated in place, so it needs a Refresh to show the packet
    // of the second start.
    sent->Refresh();
    EXPECT_EQ(sent->NumberOfPacketsSentGet(), 70002);
    EXPECT_EQ(sent->TimestampWrapAroundsGet(), 1);
    EXPECT_EQ(sent->SequenceNumberWrapAroundsGet(), (run.firstSequence + 70001LL) >> 16);

    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->NumberOfSequenceCyclesGet(), wraps);
    EXPECT_EQ(source->MaxSequenceNumberGet(), static_cast<std::uint16_t>(run.firstSequence + 70000));
    // The clock has not moved since the second start, so its packet counts as sent but is not yet
    // in the receiver's figures: 70001 packets less the one spent on probation.
    EXPECT_EQ(source->PacketsReceivedGet(), 70000);
    EXPECT_EQ(source->TimestampWrapAroundsGet(), 1);
    // The last packet's timestamp is 2^32 - 80 + 560000, which modulo 2^32 is 559920.
    EXPECT_EQ(source->TimestampPriorGet(), 70000LL * 8 - 10 * 8);
    EXPECT_EQ(source->InterArrivalJitterGet(), 0.0);
}

TEST_F(RtpFlowTest, LinkJitterIsTheInterarrivalJitterOfTheArrivals)
{
    // The delay varies around 5 ms by an amount set by the 4 ms of jitter, which is also the bound
    // for the estimate at the end.
    SetLink(5 * kMs, 4 * kMs, 0);
    // The arrivals as the receiver's port sees them, independently of the session.
    std::vector<long long> arrivals;
    const auto port = b->PortGet().getRemoteId();
    // Subscribing comes before the sender starts, because the indices used below rely on the first
    // arrival being packet 0.
    const std::uint64_t subscription = sim.withState([&](sim::SimState& state) {
        return state.traffic().subscribeArrivals(port, [&arrivals](const sim::Arrival& arrival) {
            // Taking away the packet's place in the 20 ms schedule leaves its delay plus the start
            // time. The start time is the same for all of them and drops out when two neighbours
            // are subtracted.
            arrivals.push_back(arrival.arrivalNs - arrival.packet * kFlowGapNs);
        });
    });
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(2000 * kMs);
    // The callback refers to a local variable of this test, so it has to be taken off before the
    // test returns and before the clock moves again.
    sim.withState([&](sim::SimState& state) { state.traffic().unsubscribeArrivals(subscription); });

    // RFC 3550 A.8 over the counted packets (the first only started probation);
    // a packet's timestamp is 20 ms later than its predecessor's, so what is
    // kept per arrival is its delay plus a constant.
    ASSERT_GT(arrivals.size(), 3u);
    double jitter = 0.0;
    // Arrival 0 only started probation and arrival 1 is the first one counted, so the first
    // difference is between arrivals 2 and 1. Each step moves the estimate by a sixteenth of the
    // gap between it and the new difference.
    for (std::size_t i = 2; i < arrivals.size(); ++i) {
        jitter += (std::fabs(static_cast<double>(arrivals[i] - arrivals[i - 1])) - jitter) / 16.0;
    }
    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    EXPECT_GT(jitter, 0.0);
    // The estimate is reported as whole nanoseconds and read in seconds. Rounding it the same way
    // here makes an exact comparison possible: 1500000.4 becomes 1500000 and then 0.0015.
    EXPECT_EQ(source->InterArrivalJitterGet(), static_cast<double>(std::llround(jitter)) / 1e9);
    EXPECT_LT(source->InterArrivalJitterGet(), 0.004);
}

TEST_F(RtpFlowTest, PacketsTheLinkReordersCountAsMisordered)
{
    // One packet in ten is reordered, with a fixed delay and neither jitter nor loss, so packets
    // get out of order for no other reason.
    SetLink(1 * kMs, 0, 0, 100000);
    // Which packets arrive after a later one, as the receiver's port sees them.
    long long highest = -1;
    // Arrivals in the order 0, 2, 1, 3 give one late packet: when 1 arrives, the highest is
    // already 2. The comparison must come before the highest is updated; the start at -1 keeps
    // packet 0 from counting as late.
    long long late = 0;
    long long arrived = 0;
    const auto port = b->PortGet().getRemoteId();
    const std::uint64_t subscription = sim.withState([&](sim::SimState& state) {
        return state.traffic().subscribeArrivals(port, [&](const sim::Arrival& arrival) {
            ++arrived;
            late += arrival.packet < highest ? 1 : 0;
            highest = std::max(highest, arrival.packet);
        });
    });
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    sim.advanceClock(2000 * kMs);
    sim.withState([&](sim::SimState& state) { state.traffic().unsubscribeArrivals(subscription); });

    RTPInboundResult* source = OnlySource();
    ASSERT_NE(source, nullptr);
    EXPECT_GT(late, 0);
    EXPECT_EQ(source->MisorderedPacketsReceivedGet(), late);
    // Every packet that arrived counts, late ones included, but the first.
    EXPECT_EQ(source->PacketsReceivedGet(), arrived - 1);
}

TEST_F(RtpFlowTest, RtcpReportsCarryTheSenderCountsTheReceptionAndTheItems)
{
    sender->SessionAddDestination("10.0.0.2", kFlowRtpPort);
    RTCPProtocol* reportsA = a->PortGet().ProtocolRtcpAdd();
    RTCPProtocol* reportsB = b->PortGet().ProtocolRtcpAdd();
    // Each report endpoint is given the SSRC of the RTP session it watches. The watched session
    // supplies the packet counts for sender reports and the reception figures for receiver
    // reports.
    for (auto [endpoint, rtp, ssrc] :
         {std::tuple{reportsA, sender, kFlowSsrcA}, std::tuple{reportsB, receiver, kFlowSsrcB}}) {
        endpoint->LocalPortSet(kFlowRtcpPort);
        endpoint->LocalSSRCSet(ssrc);
        endpoint->SessionWatchRtpSession(*rtp);
    }
    reportsA->SDESCNameSet("alice@10.0.0.1");
    reportsA->SDESSendCNameSet(true);
    // The tool item gets a text, but unlike the CNAME its sending is not switched on, so the other
    // side must read it as empty.
    reportsA->SDESToolSet("not sent");
    reportsA->SessionAddDestination("10.0.0.2", kFlowRtcpPort);
    // The 1 ms offset keeps the two sides' reports apart, so each report of b describes a state in
    // which a's report of the same round has been heard.
    sim.advanceClock(1 * kMs); // b's first report follows a's
    reportsB->SessionAddDestination("10.0.0.1", kFlowRtcpPort);
    sim.advanceClock(10000 * kMs);

    // a reported at 0, 5 and 10 s, b at 1 ms past each; a's last sender report
    // counted what it had sent by then.
    RTCPSessionInfo* atB = reportsB->SessionInfo();
    ASSERT_EQ(atB->InboundResultsGet().size(), 1u);
    RTCPInboundResult* fromA = atB->InboundResultsGet().front();
    EXPECT_EQ(fromA->SSRCGet(), kFlowSsrcA);
    EXPECT_EQ(fromA->PacketsReceivedGet(), 3);
    // The report at 10 s includes the packet that leaves at that same instant: 10000 / 20 + 1 =
    // 501.
    EXPECT_EQ(fromA->RemotePacketsSentGet(), 501);
    EXPECT_EQ(fromA->RemoteOctetsSentGet(), 501 * 160);
    EXPECT_EQ(fromA->RemoteCNameGet(), "alice@10.0.0.1");
    EXPECT_EQ(fromA->RemoteToolGet(), "");
    // This is the timestamp rate per second, 160 units every 20 ms.
    EXPECT_EQ(fromA->RemoteRtpTimeStampIncrementGet(), 8000.0);
    // The seconds and microseconds are joined into nanoseconds. The clock stands at 10001 ms, so
    // the last sender report was the one at 10000 ms.
    EXPECT_EQ(fromA->LastSenderReportTimevalSecGet() * 1000000000 + fromA->LastSenderReportTimevalUsecGet() * 1000,
              sim.clockNs() - 1 * kMs);
    // a's session sends and receives nothing: its reports hold no block.
    EXPECT_TRUE(fromA->ReceiverDetailsGet().empty());
    EXPECT_EQ(atB->OutboundResultsGet()->NumberOfPacketsSentGet(), 3);

    // b's receiver reports describe what its session received from a.
    RTCPSessionInfo* atA = reportsA->SessionInfo();
    ASSERT_EQ(atA->InboundResultsGet().size(), 1u);
    RTCPInboundResult* fromB = atA->InboundResultsGet().front();
    EXPECT_EQ(fromB->SSRCGet(), kFlowSsrcB);
    EXPECT_EQ(fromB->PacketsReceivedGet(), 3); // sent at 1, 5001 and 10001 ms
    EXPECT_EQ(fromB->RemotePacketsSentGet(), 0);
    const std::vector<RTCPInboundReceiverDetails*> blocks = fromB->ReceiverDetailsGet();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->SSRCGet(), kFlowSsrcA);
    EXPECT_EQ(blocks[0]->RemotePacketLossGet(), 0);
    EXPECT_EQ(blocks[0]->RemoteFractionLossGet(), 0.0);
    EXPECT_EQ(blocks[0]->RemoteJitterGet(), 0);
    // At 10001 ms b had heard a's packets 0 to 500 (the first only started probation).
    const FlowSentRun run = Run();
    // The extended number holds the wraps above its low 16 bits, so the sum is not cut to 16 bits
    // here: with a first sequence of 65100 it is 65600.
    EXPECT_EQ(blocks[0]->RemoteExtendedHighestSequenceGet(), run.firstSequence + 500);
    // b had heard a's sender report of 10000 ms 1 ms before.
    EXPECT_NE(blocks[0]->RemoteLastSenderReportGet(), 0);
    // The delay is counted in units of 1/65536 s. One millisecond is 65.536 of them and is
    // reported as 65, which the integer division gives as well.
    EXPECT_EQ(blocks[0]->RemoteDelaySinceLastSenderReportGet(), 65536 / 1000);
    EXPECT_EQ(atA->OutboundResultsGet()->NumberOfPacketsSentGet(), 3);
}

TEST_F(RtpFlowTest, RtcpReportsFollowTheLinkLoss)
{
    constexpr int kLossPpm = 500000;
    SetLink(0, 0, kLossPpm);
    RTCPProtocol* reportsA = a->PortGet().ProtocolRtcpAdd();
    RTCPProtocol* reportsB = b->PortGet().ProtocolRtcpAdd();
    // This side only listens: it has a local port but no destination, so it sends no reports that
    // could disturb the counts.
    reportsB->LocalPortSet(kFlowRtcpPort);
    reportsA->LocalSSRCSet(kFlowSsrcA);
    reportsA->SessionAddDestination("10.0.0.2", kFlowRtcpPort);
    // Reports leave every 5 s starting at 0, so 100 intervals with both ends included make 101.
    sim.advanceClock(100 * 5000 * kMs); // 101 reports

    const std::uint64_t seed = sim.withState([](sim::SimState& state) { return state.traffic().settings().seed; });
    const auto id = reportsA->getRemoteId();
    long long arrived = 0;
    for (long long report = 0; report < 101; ++report) {
        // Each report is one draw, by its number in order, with a key made from the endpoint's id.
        // Repeating the draws gives exactly the number that got through.
        arrived += sim::traffic::LostUse(seed, sim::RtcpLossKey(id), kLossPpm, report) ? 0 : 1;
    }
    EXPECT_EQ(reportsA->SessionInfo()->OutboundResultsGet()->NumberOfPacketsSentGet(), 101);
    const std::vector<RTCPInboundResult*> heard = reportsB->SessionInfo()->InboundResultsGet();
    ASSERT_EQ(heard.size(), 1u);
    // Makes sure that the link did drop something; without a loss the next check would not tell a
    // lossy link from a perfect one.
    EXPECT_LT(arrived, 101);
    EXPECT_EQ(heard[0]->PacketsReceivedGet(), arrived);

    // Times passed while reports are disabled send nothing, then or later.
    reportsA->DisableRtcpReportsSet(true);
    sim.advanceClock(10 * 5000 * kMs);
    reportsA->DisableRtcpReportsSet(false);
    // Ten report times passed while reports were disabled. Enabling them again must not make up
    // for these, so the count is still 101 until the next interval adds one.
    EXPECT_EQ(reportsA->SessionInfo()->OutboundResultsGet()->NumberOfPacketsSentGet(), 101);
    sim.advanceClock(5000 * kMs);
    EXPECT_EQ(reportsA->SessionInfo()->OutboundResultsGet()->NumberOfPacketsSentGet(), 102);
}

} // namespace
} // namespace API::Testing

namespace API::Testing {
namespace {

// The same flow between two IPv6 hosts.
class RtpFlowV6Test : public TwoHosts<IPv6Configuration> {
protected:
    // The hosts get their IPv6 addresses by hand, from the range set aside for documentation, and
    // the test adds its own endpoints.
    RtpFlowV6Test()
    {
        a->IpManualAdd("2001:db8::1/64");
        b->IpManualAdd("2001:db8::2/64");
    }
};

TEST_F(RtpFlowV6Test, AnIPv6DestinationGetsThePackets)
{
    RTPProtocol* sender = a->PortGet().ProtocolRtpAdd();
    RTPProtocol* receiver = b->PortGet().ProtocolRtpAdd();
    // A second listener on the same host shows that packets are told apart by port and not by
    // address alone.
    RTPProtocol* elsewhere = b->PortGet().ProtocolRtpAdd();
    sender->OutboundInterPacketGapSet(kFlowGapNs);
    for (RTPProtocol* listening : {receiver, elsewhere}) {
        listening->LocalPortSet(kFlowRtpPort);
        listening->SessionCreate();
    }
    // The port is changed after reception has started. The new port must apply from then on, or
    // this endpoint would also receive the packets sent to 5004.
    elsewhere->LocalPortSet(kFlowRtpPort + 2);
    sender->SessionAddDestination("2001:db8::2", kFlowRtpPort);
    sim.advanceClock(1000 * kMs);

    EXPECT_EQ(sender->SessionInfo()->OutboundResultGet()->NumberOfPacketsSentGet(), 51);
    const std::vector<RTPInboundResult*> sources = receiver->SessionInfo()->InboundResultGet();
    ASSERT_EQ(sources.size(), 1u);
    // Probation works as it does over IPv4: 51 packets are sent and the first is not counted.
    EXPECT_EQ(sources[0]->PacketsReceivedGet(), 50);
    EXPECT_TRUE(elsewhere->SessionInfo()->InboundResultGet().empty());
    const std::vector<RTPProtocol::PacketInfo> last = receiver->InboundGetLastPackets(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].payload, std::vector<unsigned char>(160, 0xff));
}

} // namespace
} // namespace API::Testing
