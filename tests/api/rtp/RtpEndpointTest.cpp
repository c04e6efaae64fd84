// The RTP and RTCP endpoints and their results as the library builds them:
// what each operation sends, what is kept, what is never kept or shown, how
// results are replaced, and what a malformed reply does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "api/capture/CaptureRawPacket.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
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
#include "communication/commands/RTCP.h"
#include "communication/commands/RTP.h"
#include "rpc/CompositePacking.h"
#include "sim/Fault.h"
#include "sim/Journal.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;
namespace RtpWire = Wire::RTP;
namespace RtcpWire = Wire::RTCP;

// Wraps the given values as one list value, so a test can build replies by hand that packing a
// well-formed record would not give, such as a counter map with lists of unequal length or a
// record one item short.
RecursiveAttribute RtpList(std::vector<RecursiveAttribute> children) { return RecursiveAttribute(std::move(children)); }

// Runs each test against one simulated port that already holds one RTP and one RTCP endpoint.
// Tests drive the library through these and then look at the journal for what was sent, or plant a
// reply with Answer to see how the library takes it.
class RtpEndpointTest : public SimTest {
protected:
    RtpEndpointTest() : SimTest({.server = ManualClockConfig(), .ports = {"trunk-1-1"}})
    {
        port = ports.at(0);
        rtp = port->ProtocolRtpAdd();
        rtcp = port->ProtocolRtcpAdd();
        // Creating the endpoints above is itself journaled, so the journal is emptied last.
        // Otherwise the tests that walk every entry, or count exactly eight, would meet the two
        // Create requests as well.
        sim.clearJournal();
    }

    // The value the journal recorded after the id of the first request of Cmd.
    template <typename Cmd>
    RecursiveAttribute SentValue()
    {
        // The first match wins. A test that sends the same command twice must clear the journal
        // before it looks at the second value, as the payload block test does. Argument 0 is the
        // object's id, argument 1 the value.
        for (const sim::JournalEntry& entry : journal().entries()) {
            if (entry.command == WireName<Cmd>()) {
                return entry.arguments.values<RecursiveAttribute>().at(1);
            }
        }
        ADD_FAILURE() << "not sent: " << WireName<Cmd>();
        return {};
    }

    // Every reply of the command from now on is `value`.
    template <typename Cmd>
    void Answer(RecursiveAttribute value)
    {
        // Dropping the earlier faults lets a second Answer in the same test replace the first. It
        // also drops faults a test added itself, so those have to be added after this call.
        sim.clearFaults();
        sim.addFault(sim::Fault::Code(WireName<Cmd>(), 100, std::move(value)).times(sim::kUntilCleared));
    }

    // The port hands out these pointers and lists the endpoints itself; they are usable until the
    // endpoint is removed from the port.
    BurstmillPort* port = nullptr;
    RTPProtocol* rtp = nullptr;
    RTCPProtocol* rtcp = nullptr;
};

TEST_F(RtpEndpointTest, NewEndpointsSentOnlyTheirCreationAndRemovingThemSendsNothing)
{
    sim.clearJournal();
    RTPProtocol* fresh = port->ProtocolRtpAdd();
    RTCPProtocol* freshRtcp = port->ProtocolRtcpAdd();
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTP.Create", "RTCP.Create"}));
    // These getters answer from values the endpoint holds. The check for no new commands further
    // down covers them as well as the removals, so a getter that asked the server would fail
    // there.
    EXPECT_EQ(fresh->LocalPortGet(), 0);
    EXPECT_EQ(fresh->RemoteAddressGet(), "");
    EXPECT_EQ(fresh->LocalSSRCGet(), 0);
    EXPECT_EQ(fresh->OutboundLossFractionGet(), 0.0);
    EXPECT_TRUE(fresh->OutboundContribSourceGet().empty());
    EXPECT_EQ(fresh->InboundEncryptionProtocolGet(), RTPProtocol::EncryptionProtocol{0});
    EXPECT_EQ(freshRtcp->SDESCNameGet(), "");
    EXPECT_FALSE(freshRtcp->EnableRtcpXrGet());
    EXPECT_EQ(port->ProtocolRtpGet(), (std::vector<RTPProtocol*>{rtp, fresh}));
    EXPECT_EQ(fresh->PortGet(), port);

    port->ProtocolRtpRemove(*fresh);
    port->ProtocolRtcpRemove(*freshRtcp);
    port->ProtocolRtcpRemove(*freshRtcp); // no longer the port's: ignored
    EXPECT_TRUE(NewCommands().empty());
    EXPECT_EQ(port->ProtocolRtpGet(), (std::vector<RTPProtocol*>{rtp}));
    EXPECT_EQ(port->ProtocolRtcpGet(), (std::vector<RTCPProtocol*>{rtcp}));
}

TEST_F(RtpEndpointTest, ASettingIsKeptOnlyOnceTheServerAcceptedIt)
{
    // Values other than the defaults are accepted first. A refused setter that reset the setting
    // to zero or to an empty string would then be noticed, just like one that kept the refused
    // value.
    rtp->LocalPortSet(5004);
    rtcp->SDESCNameSet("a@b");
    sim.addFault(sim::Fault::Throw("RTP.SetLocalPort", {"InvalidConfig"}, "no"));
    sim.addFault(sim::Fault::Throw("RTCP.SetSDESCName", {"InvalidConfig"}, "no"));
    EXPECT_THROW(rtp->LocalPortSet(6000), ConfigError);
    EXPECT_THROW(rtcp->SDESCNameSet("c@d"), ConfigError);
    EXPECT_EQ(rtp->LocalPortGet(), 5004);
    EXPECT_EQ(rtcp->SDESCNameGet(), "a@b");
    // The server judges the value: a port out of range is its refusal.
    EXPECT_THROW(rtp->RemotePortSet(70000), ConfigError);
    EXPECT_EQ(rtp->RemotePortGet(), 0);
}

TEST_F(RtpEndpointTest, ThirtyTwoBitValuesTravelWideAndReadBackNarrow)
{
    // The value goes out as the 64-bit number 4294967295, but the RTP endpoint keeps 32 signed
    // bits, where the same bits read -1. The RTCP endpoint keeps the wide value, so the two
    // getters differ for the same SSRC.
    rtp->LocalSSRCSet(4294967295u);
    EXPECT_EQ(SentValue<RtpWire::SetLocalSSRC>().values<long long>().at(0), 4294967295LL);
    EXPECT_EQ(rtp->LocalSSRCGet(), -1);
    EXPECT_EQ(rtp->GetAttributeGetters().at("LocalSSRC")(), "-1");
    rtcp->LocalSSRCSet(4294967295LL);
    EXPECT_EQ(rtcp->LocalSSRCGet(), 4294967295LL);

    // 2^32 + 7 is sent whole as 4294967303, while the getter returns the low 32 bits, which are 7.
    rtp->OutboundInitialTimeStampSet((1LL << 32) + 7);
    EXPECT_EQ(SentValue<RtpWire::SetOutboundInitialTimeStamp>().values<long long>().at(0), (1LL << 32) + 7);
    EXPECT_EQ(rtp->OutboundInitialTimeStampGet(), 7u);
}

TEST_F(RtpEndpointTest, ContributingSourcesAreSentWholeAndMinusOneEmptiesThem)
{
    // Each call sends the complete list and not just the new entry: {5}, then {5, 5}, as a
    // repeated source is kept, then the empty list, as -1 is a request to clear and is not added.
    rtp->OutboundContribSourceAdd(5);
    rtp->OutboundContribSourceAdd(5);
    rtp->OutboundContribSourceAdd(-1);
    std::vector<std::vector<long long>> sent;
    // The entries are not filtered by command, so the expected value also shows that the three
    // calls sent three requests and nothing else.
    for (const sim::JournalEntry& entry : journal().entries()) {
        sent.push_back(entry.arguments.values<RecursiveAttribute>().at(1).values<long long>());
    }
    EXPECT_EQ(sent, (std::vector<std::vector<long long>>{{5}, {5, 5}, {}}));
    EXPECT_TRUE(rtp->OutboundContribSourceGet().empty());
    // The largest 32-bit source has the same low bits as -1. It must be compared as a 64-bit
    // value, or adding it would empty the list.
    rtp->OutboundContribSourceAdd(4294967295LL);
    EXPECT_EQ(rtp->OutboundContribSourceGet(), std::vector<long long>{4294967295LL});
}

TEST_F(RtpEndpointTest, ReceptionStartsAndStopsOnceEach)
{
    // The endpoint remembers whether reception is running, so the second SessionCreate and the
    // second SessionDestroy are dropped without a request.
    rtp->SessionCreate();
    rtp->SessionCreate();
    rtp->SessionDestroy();
    rtp->SessionDestroy();
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTP.StartInbound", "RTP.StopInbound"}));
    sim.addFault(sim::Fault::Throw("RTP.StartInbound", {"TechnicalError"}, "busy"));
    // The flag may be set only after the server has accepted the start. Were it set before the
    // request, the retry below would send nothing and reception would stay off.
    EXPECT_THROW(rtp->SessionCreate(), TechnicalError);
    rtp->SessionCreate(); // the failed one left the flag clear
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTP.StartInbound", "RTP.StartInbound"}));
    // On the RTCP endpoint the same two calls send no request at all; there, sending starts with
    // SessionAddDestination.
    rtcp->SessionCreate();
    rtcp->SessionDestroy();
    EXPECT_TRUE(NewCommands().empty());
}

TEST_F(RtpEndpointTest, SendingToADestinationSendsAddressPortAndStart)
{
    rtp->SessionAddDestination("10.0.0.2", 5004);
    rtcp->SessionAddDestination("10.0.0.2", 5005);
    EXPECT_EQ(NewCommands(),
              (std::vector<std::string>{"RTP.SetRemoteAddress", "RTP.SetRemotePort", "RTP.StartOutbound",
                                        "RTCP.SetRemoteIP", "RTCP.SetRemotePort", "RTCP.StartOutbound"}));
    EXPECT_EQ(rtp->RemoteAddressGet(), "10.0.0.2");
    EXPECT_EQ(rtcp->RemotePortGet(), 5005);
    // The server refuses an address that is none; the one before stays kept.
    EXPECT_THROW(rtp->SessionAddDestination("10.0.0.256", 5006), ConfigError);
    EXPECT_EQ(rtp->RemoteAddressGet(), "10.0.0.2");
    // The address is sent first and its refusal ends the call, so port 5006 is neither sent nor
    // kept. Sending the port first would leave the old address paired with a new port.
    EXPECT_EQ(rtp->RemotePortGet(), 5004);
}

TEST_F(RtpEndpointTest, KeysAndPadsAreSentButNeverJournaledKeptOrDescribed)
{
    // Both byte strings are readable text, so that a leak into a log line or a description can be
    // found by a plain search.
    const std::vector<unsigned char> secret{'k', 'e', 'y', '!'};
    const std::vector<unsigned char> pad{'p', 'a', 'd', '!'};
    const Korbalux::Logging::LogLevel threshold = Korbalux::Logging::Detail::GetTreshold();
    // The threshold is shared by the whole process. It is lowered to TRACE so that the most
    // detailed messages are searched too, and the old value is put back after the capture ends so
    // that later tests log as before.
    Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::TRACE);
    {
        CapturedLog log;
        rtp->OutboundSecretSet(secret);
        rtp->OutboundPadSet(pad);
        rtp->InboundSecretSet(secret);
        rtp->InboundPadSet(pad);
        rtcp->OutboundSecretSet(secret);
        rtcp->OutboundPadSet(pad);
        rtcp->InboundSecretSet(secret);
        rtcp->InboundPadSet(pad);
        for (const auto& [level, text] : log.Messages()) {
            EXPECT_EQ(text.find("key!"), std::string::npos) << text;
            EXPECT_EQ(text.find("pad!"), std::string::npos) << text;
        }
    }
    Korbalux::Logging::Detail::SetTreshold(threshold);
    const std::vector<sim::JournalEntry> entries = journal().entries();
    // Eight entries show that each setter did send its request. The check is fatal because an
    // empty journal would let the loop below pass without checking anything.
    ASSERT_EQ(entries.size(), 8u);
    for (const sim::JournalEntry& entry : entries) {
        // In the journal the value is replaced by the mask text as a single string, so not even
        // the length of the key or pad can be read from it.
        EXPECT_EQ(entry.arguments.values<RecursiveAttribute>().at(1).values<std::string>(),
                  std::vector<std::string>{sim::kMaskedText})
            << entry.command;
    }
    for (AbstractObject* object : {static_cast<AbstractObject*>(rtp), static_cast<AbstractObject*>(rtcp)}) {
        const std::string description = object->DescriptionGet();
        EXPECT_EQ(description.find("key!"), std::string::npos) << description;
        EXPECT_EQ(description.find("pad!"), std::string::npos) << description;
    }
}

TEST_F(RtpEndpointTest, PayloadBlocksTravelAsFiveIntegersAndTheirBytes)
{
    // In the library's block the bytes come first and the numbers follow. Unpacking the sent value
    // into the wire type and reading it by field name shows that 96, 1 and 80 each land in the
    // right place.
    rtp->OutboundPayloadBlockSet({{{}, 96, 1, 80, 0, 0}, {{1, 2}, 0, 0, 0, 0, 0}});
    const RecursiveAttribute blocks = SentValue<RtpWire::SetOutboundPayloadBlock>();
    std::vector<RtpWire::PayloadBlock> read;
    Korbalux::RPC::Unpack(blocks, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].payloadType, 96);
    EXPECT_EQ(read[0].marker, 1);
    EXPECT_EQ(read[0].timestampIncrement, 80);
    EXPECT_TRUE(read[0].data.empty());
    EXPECT_EQ(read[1].data, (std::vector<unsigned char>{1, 2}));
    // SentValue returns the first matching request, which would still be the two blocks sent
    // above.
    sim.clearJournal();
    // An empty list is sent like any other, which is how blocks set earlier are taken back.
    // Skipping the request would leave them in force on the server.
    rtp->OutboundPayloadBlockSet({});
    EXPECT_TRUE(SentValue<RtpWire::SetOutboundPayloadBlock>().values<RecursiveAttribute>().empty());
}

TEST_F(RtpEndpointTest, EachInboundFetchReplacesTheResultsAndTheOutboundResultIsMadeOnce)
{
    RtpWire::InboundResult first;
    first[RtpWire::InboundResultId::Ssrc] = 7;
    first[RtpWire::InboundResultId::MaxSeq] = 4294967295LL;
    // Jitter travels in whole nanoseconds and is read in seconds: 1500000 becomes 0.0015. The
    // second map leaves it out on purpose, to try a getter whose counter is missing.
    first[RtpWire::InboundResultId::InterArrivalJitter] = 1500000;
    RtpWire::InboundResult second;
    second[RtpWire::InboundResultId::Ssrc] = 8;
    Answer<RtpWire::GetInboundResults>(Pack(std::vector<RtpWire::InboundResult>{first, second}));

    RTPSessionInfo* info = rtp->SessionInfo();
    const std::vector<RTPInboundResult*> sources = info->InboundResultGet();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->SSRCGet(), 7);
    // The counter 4294967295 is narrowed to 32 signed bits and so reads -1.
    EXPECT_EQ(sources[0]->MaxSequenceNumberGet(), -1);
    EXPECT_EQ(sources[0]->InterArrivalJitterGet(), 0.0015);
    // A counter the map lacks fails only its own getter, naming it.
    try {
        sources[1]->InterArrivalJitterGet();
        ADD_FAILURE() << "no error";
    } catch (const PrivateExceptions::CounterUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("inter_arrival_jitter"), std::string::npos) << error.what();
    }
    EXPECT_EQ(sources[1]->SSRCGet(), 8);
    // The proxy turns null when its object is destroyed. Each fetch destroys the results of the
    // one before, so a pointer from InboundResultGet must not be used after the next call.
    proxy::Proxy<RTPInboundResult> earlier(sources[0]);
    const std::vector<RTPInboundResult*> again = info->InboundResultGet();
    EXPECT_TRUE(earlier.IsNull());
    EXPECT_EQ(again.size(), 2u);

    sim.clearJournal();
    RTPOutboundResult* sent = info->OutboundResultGet();
    // The second call returns the same object without a request. Fresh figures need a Refresh,
    // which asks for the inbound results and for the outbound one.
    EXPECT_EQ(info->OutboundResultGet(), sent);
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"RTP.GetOutboundResult"});
    info->Refresh();
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTP.GetInboundResults", "RTP.GetOutboundResult"}));
}

TEST_F(RtpEndpointTest, ACounterMapWhoseListsDifferInLengthIsRefused)
{
    // Two ids, one value: no lookup may read past the value list.
    const RecursiveAttribute uneven =
        RtpList({Pack(std::vector<std::int32_t>{0, 12}), RecursiveAttribute(std::vector<long long>{5})});
    // The inbound reply is a list of maps, so the uneven map is wrapped once more. The outbound
    // reply is the map itself and is planted bare.
    Answer<RtpWire::GetInboundResults>(RtpList({uneven}));
    RTPSessionInfo* info = rtp->SessionInfo();
    EXPECT_THROW(info->InboundResultGet(), TechnicalError);
    Answer<RtpWire::GetOutboundResult>(uneven);
    EXPECT_THROW(info->OutboundResultGet(), TechnicalError);
    sim.clearFaults();
    EXPECT_NE(info->OutboundResultGet(), nullptr); // the next call tries again
}

// A count below zero cannot be true: the reply is refused and the outbound
// result keeps what it held. The transit time and the packets lost, which may
// be negative, pass.
TEST_F(RtpEndpointTest, ANegativeCountIsRefusedAndTheSignedFiguresPass)
{
    RtpWire::InboundResult source;
    source[RtpWire::InboundResultId::Received] = 3;
    source[RtpWire::InboundResultId::Transit] = -40;
    Answer<RtpWire::GetInboundResults>(Pack(std::vector<RtpWire::InboundResult>{source}));
    RTPSessionInfo* info = rtp->SessionInfo();
    // This is the counterpart for the refusal below: with a count of 3 the same map is taken, so
    // the negative transit time is not what gets it refused.
    ASSERT_EQ(info->InboundResultGet().size(), 1u);
    source[RtpWire::InboundResultId::Received] = -1;
    // The bad map stands second, behind an empty one, so a check of just the first map would miss
    // it.
    Answer<RtpWire::GetInboundResults>(Pack(std::vector<RtpWire::InboundResult>{{}, source}));
    EXPECT_THROW(info->InboundResultGet(), TechnicalError);

    RtpWire::OutboundResult counters;
    counters[RtpWire::OutboundResultId::NumberOfPacketsSent] = 10;
    counters[RtpWire::OutboundResultId::NumberOfPacketsLost] = -2;
    Answer<RtpWire::GetOutboundResult>(Pack(counters));
    RTPOutboundResult* sent = info->OutboundResultGet();
    EXPECT_EQ(sent->NumberOfPacketsLostGet(), -2);
    counters[RtpWire::OutboundResultId::NumberOfPacketsSent] = -1;
    Answer<RtpWire::GetOutboundResult>(Pack(counters));
    // The reply has to be checked before the held counters are overwritten. Otherwise the refusal
    // would leave -1 behind where the next line still expects 10.
    EXPECT_THROW(sent->Refresh(), TechnicalError);
    EXPECT_EQ(sent->NumberOfPacketsSentGet(), 10);
}

TEST_F(RtpEndpointTest, RtcpRecordsWithTooFewItemsAreRefused)
{
    RecursiveAttribute record = Pack(RtcpWire::InboundResult{});
    std::vector<RecursiveAttribute> items = record.values<RecursiveAttribute>();
    // One item is taken off a valid record, which is then wrapped twice: once as a record, once as
    // the list of records.
    items.pop_back();
    Answer<RtcpWire::GetInboundResults>(RtpList({RtpList(items)}));
    // An RTCP session info fetches its results while it is being made, so the error surfaces here.
    // The RTP one is made first and fails later, in its getters.
    EXPECT_THROW(rtcp->SessionInfo(), TechnicalError);
}

TEST_F(RtpEndpointTest, EverySessionInfoOfAnRtcpEndpointIsNewAndReplacesThePrevious)
{
    RTCPSessionInfo* first = rtcp->SessionInfo();
    proxy::Proxy<RTCPSessionInfo> held(first);
    sim.clearJournal();
    RTCPSessionInfo* second = rtcp->SessionInfo();
    EXPECT_TRUE(held.IsNull());
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(second->InboundResultsGet().empty());
    EXPECT_EQ(second->OutboundResultsGet()->NumberOfPacketsSentGet(), 0);
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTCP.GetInboundResults", "RTCP.GetOutboundResult"}));
    // NewCommands returns what was sent since its previous call, so the four requests expected
    // here all come from this one Refresh, which fetches both replies twice.
    rtcp->Refresh();
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"RTCP.GetInboundResults", "RTCP.GetOutboundResult",
                                                       "RTCP.GetInboundResults", "RTCP.GetOutboundResult"}));
    // A failed one keeps the one before.
    proxy::Proxy<RTCPSessionInfo> current(rtcp->SessionInfo());
    sim.addFault(sim::Fault::Throw("RTCP.GetOutboundResult", {"TechnicalError"}, "busy"));
    // The inbound results are asked for first and have already arrived when the outbound request
    // fails. The new info may take the old one's place only once both are there.
    EXPECT_THROW(rtcp->SessionInfo(), TechnicalError);
    EXPECT_FALSE(current.IsNull());
}

TEST_F(RtpEndpointTest, RtcpResultsShowTheRecordsAndTheOctetsAsADataSize)
{
    RtcpWire::InboundResult record;
    record.ssrc = 9;
    record.remoteOctetsSent = 2048;
    // The reserved item is given a number that none of the other fields contain, so finding 77 in
    // the description can only mean that it is shown.
    record.reserved = 77;
    record.remoteCName = "far@end";
    record.receiverDetails = {RtcpWire::ReceiverDetails{9, 3, 1, 0.25, 1000, 4, 5, 0.5}};
    Answer<RtcpWire::GetInboundResults>(Pack(std::vector<RtcpWire::InboundResult>{record}));
    RTCPInboundResult* source = rtcp->SessionInfo()->InboundResultsGet().at(0);
    EXPECT_EQ(source->RemoteOctetsSentGet(), 2048);
    EXPECT_EQ(source->RemoteCNameGet(), "far@end");
    const std::string description = source->DescriptionGet();
    // The getter returns the plain count, while the description formats it as a size: 2048 / 1024
    // gives 2.00 KiB.
    EXPECT_NE(description.find("RemoteOctetsSent: 2.00 KiB"), std::string::npos) << description;
    EXPECT_EQ(description.find("77"), std::string::npos) << description;
    ASSERT_EQ(source->ReceiverDetailsGet().size(), 1u);
    EXPECT_EQ(source->ReceiverDetailsGet()[0]->RemoteFractionLossGet(), 0.25);
    EXPECT_EQ(source->ReceiverDetailsGet()[0]->RemoteAverageTransmissionDelayGet(), 0.5);
}

TEST_F(RtpEndpointTest, TheRtcpDescriptionShowsTheCNameTwiceAndAsksForTheInboundCaptureId)
{
    rtcp->SDESCNameSet("me@here");
    sim.clearJournal();
    const std::string description = rtcp->DescriptionGet();
    // Both labels show the one setting, so code that parses descriptions finds it under either
    // spelling.
    EXPECT_NE(description.find("SDESCCName: me@here"), std::string::npos) << description;
    EXPECT_NE(description.find("SDESCName: me@here"), std::string::npos) << description;
    std::vector<std::string> names = NewCommands();
    EXPECT_EQ(std::count(names.begin(), names.end(), "RTCP.GetInboundCaptureId"), 1);
}

TEST_F(RtpEndpointTest, ACaptureThePortRemovedIsNeverHandedOutAgain)
{
    // The first call adds a capture to the port and later calls return the same one. Each
    // direction has its own, hence two on the port.
    CaptureRawPacket* inbound = rtcp->InboundCaptureGet();
    EXPECT_EQ(rtcp->InboundCaptureGet(), inbound);
    CaptureRawPacket* outbound = rtcp->OutboundCaptureGet();
    EXPECT_NE(outbound, inbound);
    EXPECT_EQ(port->RxCaptureBasicGet().size(), 2u);

    // Removed behind the endpoint's back: a new one takes its place.
    proxy::Proxy<CaptureRawPacket> removed(inbound);
    port->RxCaptureBasicRemove(*inbound);
    // The endpoint has to notice that the capture it remembers is gone before returning it;
    // otherwise the caller would get a dangling pointer. The search in the port's list shows that
    // the replacement is a live capture.
    CaptureRawPacket* replacement = rtcp->InboundCaptureGet();
    EXPECT_TRUE(removed.IsNull());
    const std::vector<CaptureRawPacket*> held = port->RxCaptureBasicGet();
    EXPECT_NE(std::find(held.begin(), held.end(), replacement), held.end());
    EXPECT_EQ(rtcp->OutboundCaptureGet(), outbound);

    // Removed through the endpoint: forgotten; a stranger is only removed.
    rtcp->CaptureRemove(*outbound);
    CaptureRawPacket* stranger = port->RxCaptureBasicAdd();
    // A capture the endpoint did not make is removed from the port, and the remembered inbound
    // capture must stay as it is.
    rtcp->CaptureRemove(*stranger);
    EXPECT_EQ(port->RxCaptureBasicGet(), std::vector<CaptureRawPacket*>{replacement});
    EXPECT_EQ(rtcp->InboundCaptureGet(), replacement);
    // The outbound capture was forgotten along with its removal, so asking again makes a new one
    // and brings the port back to two.
    EXPECT_NE(rtcp->OutboundCaptureGet(), nullptr);
    EXPECT_EQ(port->RxCaptureBasicGet().size(), 2u);

    // Removing the endpoint leaves its captures with the port.
    port->ProtocolRtcpRemove(*rtcp);
    EXPECT_EQ(port->RxCaptureBasicGet().size(), 2u);
}

} // namespace
} // namespace API::Testing
