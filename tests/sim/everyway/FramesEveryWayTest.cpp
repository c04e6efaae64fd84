// What travels as frames, run every way (EveryWay.h): streams into captures,
// echo loops, membership schedules and RTCP reports, as their own moments
// found the network.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "communication/commands/Frame.h"
#include "communication/commands/ICMP.h"
#include "communication/commands/IGMP.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/RTCP.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/Stream.h"
#include "communication/commands/VLAN.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

void ReorderedStreamsIntoACapture(Scene& scene)
{
    const std::string receiverMac = "00:00:5e:00:53:b2";
    const RemoteId receiver = scene.host(0, receiverMac, "10.0.0.2");
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, receiver, 20'000);
    const RemoteId fast = TaggedStream(scene, sender, receiverMac, 9'000, 3 * kUs, 64);
    const RemoteId slow = TaggedStream(scene, sender, receiverMac, 700, 41 * kUs, 1'000);
    scene.at(0, {Ask<Wire::Stream::Start>(fast), Ask<Wire::Stream::Start>(slow)});
}

// Two frames taking turns, half of the packets held back by the link: where a
// delivery slice ends moves none of them.
void AStreamOfTwoFramesHalfReordered(Scene& scene)
{
    const std::string receiverMac = "00:00:5e:00:53:b2";
    const RemoteId receiver = scene.host(0, receiverMac, "10.0.0.2");
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, receiver, 20'000);
    const RemoteId stream = TaggedStream(scene, sender, receiverMac, 20'000, 2 * kUs, 64);
    const RemoteId second = scene.call<RemoteId>(WireName<Wire::Frame::Create>(), stream);
    scene.call(WireName<Wire::Frame::SetBytes>(), second, FrameTo(receiverMac, 128));
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
}

void AnEchoLoopIntoACapture(Scene& scene)
{
    const RemoteId pinged = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId pinger = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    Watch(scene, pinged, 20'000);
    Watch(scene, pinger, 20'000);
    using Echo = Wire::ICMPv4::EchoCommands;
    const RemoteId session = scene.call<RemoteId>(WireName<Echo::Create>(), pinger, 7);
    scene.call(WireName<Echo::SetDestination>(), session, std::string("10.0.0.2"));
    scene.call(WireName<Echo::SetLoopInterval>(), session, 97 * kUs);
    scene.call(WireName<Echo::SetLoopCount>(), session, 4'000LL);
    scene.read(Ask<Echo::GetSnapshot>(session));
    scene.readAtEnd(Ask<Echo::GetSnapshot>(session));
    scene.at(5 * kMs, {Ask<Echo::Start>(session)});
}

// Echo loops whose responders change while nothing of ICMP is asked: one takes
// another address, the port of the other goes. Each request is answered as
// its own moment found them.
void EchoLoopsWhoseRespondersChange(Scene& scene)
{
    const RemoteId moved = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId gone = scene.host(0, "00:00:5e:00:53:b3", "10.0.0.3");
    const RemoteId pinger = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    using Echo = Wire::ICMPv4::EchoCommands;
    scene.read(Ask<Echo::GetSnapshot>(scene.call<RemoteId>(WireName<Echo::Create>(), moved, 9)));
    for (const char* to : {"10.0.0.2", "10.0.0.3"}) {
        const RemoteId session = scene.call<RemoteId>(WireName<Echo::Create>(), pinger, 7);
        scene.call(WireName<Echo::SetDestination>(), session, std::string(to));
        scene.call(WireName<Echo::SetLoopInterval>(), session, 100 * kMs);
        scene.call(WireName<Echo::SetLoopCount>(), session, 10LL);
        scene.call(WireName<Echo::Start>(), session);
        scene.read(Ask<Echo::GetSnapshot>(session));
    }
    scene.at(450 * kMs, {Ask<Wire::IPv4::SetIP>(scene.ipv4(moved), std::string("10.0.0.22"))});
    scene.at(650 * kMs, {Ask<Wire::Port::Destroy>(gone)});
}

// Join schedules that fire while nothing of IGMP is asked: one is stopped
// afterwards, the listener of the other's report leaves the sender's segment.
// Each acted as its firing found them.
void MembershipSchedulesOvertaken(Scene& scene)
{
    const RemoteId sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId listener = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    using Igmp = Wire::IGMP::Membership;
    // An IGMPv2 membership, its counters read.
    const auto member = [&scene](const RemoteId& igmp, const std::string& group) {
        const RemoteId session = scene.call<RemoteId>(WireName<Igmp::CreateSession>(), igmp, 2, group);
        scene.read(Ask<Igmp::SessionSnapshot>(scene.call<RemoteId>(WireName<Igmp::SessionInfoCreate>(), session)));
        return session;
    };
    const RemoteId senders = scene.call<RemoteId>(WireName<Igmp::Create>(), scene.ipv4(sender));
    const RemoteId listeners = scene.call<RemoteId>(WireName<Igmp::Create>(), scene.ipv4(listener));
    scene.call(WireName<Igmp::Join>(), member(listeners, "239.2.2.2"));
    std::vector<RemoteId> schedules;
    for (const auto& [group, waitNs] : {std::pair{"239.1.1.1", 100 * kMs}, std::pair{"239.2.2.2", 200 * kMs}}) {
        schedules.push_back(scene.call<RemoteId>(WireName<Igmp::CreateJoinSchedule>(), member(senders, group)));
        scene.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedules.back(), waitNs);
        scene.call(WireName<Wire::Schedule::Start>(), schedules.back());
    }
    scene.at(300 * kMs, {Ask<Wire::Schedule::Stop>(schedules[0]), Ask<Wire::VLAN::AddVLANTag>(listener)});
}

// RTCP reports every 5 s to an endpoint whose port takes another address
// between two of them while nothing of RTP is asked.
void RtcpReportsToAnEndpointThatMoves(Scene& scene)
{
    const RemoteId reporter = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId hearer = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    using namespace Wire::RTCP;
    const RemoteId to = scene.call<RemoteId>(WireName<Create>(), hearer);
    scene.call(WireName<SetLocalPort>(), to, 5005);
    const RemoteId from = scene.call<RemoteId>(WireName<Create>(), reporter);
    scene.call(WireName<SetRemoteIP>(), from, std::string("10.0.0.2"));
    scene.call(WireName<SetRemotePort>(), from, 5005);
    scene.call(WireName<StartOutbound>(), from);
    scene.read(Ask<GetOutboundResult>(from));
    scene.read(Ask<GetInboundResults>(to));
    scene.at(7 * kSecond, {Ask<Wire::IPv4::SetIP>(scene.ipv4(hearer), std::string("10.0.0.22"))});
}

const Row kFrameRows[] = {
    {"ReorderedJitteredStreamsIntoACapture", 40 * kMs, Link(5 * kUs, 2 * kUs, 10'000, 300'000),
     ReorderedStreamsIntoACapture},
    {"AStreamOfTwoFramesHalfReordered", 50 * kMs, Link(2 * kUs, 0, 0, 500'000), AStreamOfTwoFramesHalfReordered},
    {"AnEchoLoopIntoACapture", 500 * kMs, Link(30 * kUs, 5 * kUs, 5'000), AnEchoLoopIntoACapture},
    {"EchoLoopsWhoseRespondersChange", kSecond, Link(50 * kUs), EchoLoopsWhoseRespondersChange},
    {"MembershipSchedulesOvertaken", 500 * kMs, Link(50 * kUs), MembershipSchedulesOvertaken},
    {"RtcpReportsToAnEndpointThatMoves", 12 * kSecond, Link(50 * kUs), RtcpReportsToAnEndpointThatMoves},
};

class RunEveryWayFramesTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayFramesTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayFramesTest, ::testing::ValuesIn(kFrameRows), RowName);

} // namespace
} // namespace sim::every_way
