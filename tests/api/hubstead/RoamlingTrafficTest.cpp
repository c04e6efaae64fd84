// A Roamling's traffic objects against a traffic server's port on the same
// simulated network: a device stream to a port's trigger, a port stream to a
// device's trigger and latency analysers, counted exactly on the manual clock;
// and the device-side rules the objects keep on the client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/frame/Frame.h"
#include "api/frame/FrameTagTx.h"
#include "api/hubstead/FrameMobile.h"
#include "api/hubstead/LatencyBasicMobile.h"
#include "api/hubstead/LatencyDistributionMobile.h"
#include "api/hubstead/StreamMobile.h"
#include "api/hubstead/TriggerBasicMobile.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv4Configuration.h"
#include "api/results/FrameResultSnapshot.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/results/StreamResultSnapshot.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/TriggerBasic.h"
#include "api/server/BurstmillServer.h"
#include "api/stream/Stream.h"
#include "communication/commands/Latency.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/RoamlingTraffic.h"
#include "sim/hubstead/HubsteadSettings.h"
#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/TrafficEngine.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

// The phone of the default devices, and a port beside it.
constexpr const char* kPhoneAddress = "192.0.2.21";
// Written without colons because PortStreamToPhone pastes it into a frame's hex text. It must be
// the MAC of the default device, whose bytes the header test spells out again.
constexpr const char* kPhoneMac = "02005e100021";
constexpr const char* kPortAddress = "192.0.2.10";
// Together with the phone's 40000 ns this makes the 290000 ns that the latency test expects
// exactly.
constexpr long long kLinkLatencyNs = 250000;
constexpr long long kPhoneLinkNs = 40000;

// The switch's link and the phone's own, both without jitter: every frame to
// the phone takes the two latencies.
sim::SimConfig WithLinkLatency()
{
    sim::SimConfig config = HubsteadSimConfig();
    config.traffic.link.latencyNs = kLinkLatencyNs;
    // Replaces the whole impairment of the first device, including the jitter its WiFi has by
    // default. The zeros matter: with jitter the smallest and largest latency would differ.
    config.settings<sim::HubsteadSettings>().devices.at(0).link = sim::LinkImpairment{kPhoneLinkNs, 0, 0, 0};
    return config;
}

std::string Hex(const std::string& dotted)
{
    std::string text;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // For the last part there is no dot and find gives npos; substr then takes the rest of the
        // text. The start computed after that is not used, since the loop ends.
        const std::size_t end = dotted.find('.', start);
        // Two hex digits and the terminating zero.
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", std::stoi(dotted.substr(start, end - start)));
        text += byte;
        start = end + 1;
    }
    return text;
}

class RoamlingTrafficTest : public HubsteadTest {
protected:
    // Puts a traffic server's port and the phone on the same simulator, so that frames can pass
    // between them. RunScenario calls Prepare without taking the lock, so the phone has to come
    // from here already locked.
    explicit RoamlingTrafficTest(sim::SimConfig config = HubsteadSimConfig()) : HubsteadTest(std::move(config))
    {
        BurstmillServer* server = root.Get()->ServerAdd(sim.host(), sim.port());
        port = server->PortCreate("nontrunk-1");
        port->Layer2EthIISet();
        port->Layer3IPv4Set()->IpSet(kPortAddress);
        phone = Phone(true);
    }

    // A stream on the port of `count` UDP frames from 8000 to 9000 at the phone,
    // 1 ms apart, with a time stamp; not started.
    Stream* PortStreamToPhone(long long count)
    {
        // The frame is given as raw bytes, so its source MAC has to be filled in by hand. It is
        // read from the simulator's state, whose text has colons that the loop below strips.
        const std::string portMac = sim.withState(
            [&](sim::SimState& state) { return state.objects().get<sim::PortObject>(port->getRemoteId()).mac; });
        std::string mac;
        for (char c : portMac) {
            if (c != ':') {
                mac += c;
            }
        }
        // Ethernet, IPv4, UDP and 38 bytes of payload (the tag at its end): 80 bytes.
        std::string bytes = std::string(kPhoneMac) + mac + "0800" + "450000420000400040110000" + Hex(kPortAddress) +
                            Hex(kPhoneAddress) + "1f402328002e0000" + std::string(2 * 38, '0');
        Stream* stream = port->TxStreamAdd();
        Frame* frame = stream->FrameAdd();
        // The lengths in the bytes belong to the 38 bytes of payload: the IPv4 total is 0x0042, 20
        // + 8 + 38 = 66, and the UDP length 0x002e, 8 + 38 = 46. Changing the payload means
        // changing both. The ports are 0x1f40 for 8000 and 0x2328 for 9000, and both checksums are
        // left zero.
        frame->BytesSet(bytes);
        // The latency analysers on the phone measure from this stamp; the triggers do not depend
        // on it.
        frame->FrameTagTimeGet()->Enable(true);
        stream->NumberOfFramesSet(count);
        stream->InterFrameGapSet(1000000);
        return stream;
    }

    // Runs the phone's scenario (3 s, starting at its next heartbeat) with the
    // port sending from the scenario's start, then fetches its results.
    void RunScenario()
    {
        // Objects and filters have to be set up before this call, because Prepare and Start follow
        // at once.
        phone->ScenarioDurationSet(3 * kSecond);
        phone->Prepare();
        const long long start = phone->Start();
        // Start returns a point in time, while advanceClock takes a span, hence the difference.
        // Starting the port before that moment would send frames the phone does not watch yet.
        sim.advanceClock(start - sim.clockNs());
        port->Start();
        // One second more than the scenario lasts, so it has ended before its results are fetched.
        // The longest streams here, 50 frames 1 ms apart, need about 50 ms of it.
        sim.advanceClock(4 * kSecond);
        phone->ResultGet();
    }

    BurstmillPort* port = nullptr;
    Roamling* phone = nullptr;
};

TEST_F(RoamlingTrafficTest, ADeviceStreamReachesAPortTriggerAndAPortStreamADeviceTrigger)
{
    TriggerBasic* portTrigger = port->RxTriggerBasicAdd();
    // The filter names the ports given to the device stream below, which keeps other traffic out
    // of the count.
    portTrigger->FilterSet("udp src port 6000 and udp dst port 7000");
    StreamMobile* deviceStream = phone->TxStreamAdd();
    deviceStream->DestinationAddressSet(kPortAddress);
    deviceStream->SourcePortSet(6000);
    deviceStream->DestinationPortSet(7000);
    deviceStream->NumberOfFramesSet(10);
    deviceStream->InterFrameGapSet(1000000);
    FrameMobile* deviceFrame = deviceStream->FrameAdd();
    // The payload may be written with prefixes and spaces; this is four bytes.
    deviceFrame->PayloadSet("0x01 0x02 0x03 0x04");

    TriggerBasicMobile* deviceTrigger = phone->RxTriggerBasicAdd();
    deviceTrigger->FilterSourceAddressSet(kPortAddress);
    deviceTrigger->FilterUdpSourcePortSet(8000);
    deviceTrigger->FilterUdpDestinationPortSet(9000);
    // Five frames against the device's ten, so counters mixed up between the two directions would
    // show.
    PortStreamToPhone(5);

    RunScenario();

    EXPECT_EQ(deviceStream->ResultGet()->PacketCountGet(), 10);
    EXPECT_EQ(deviceFrame->ResultGet()->PacketCountGet(), 10);
    EXPECT_EQ(portTrigger->ResultGet()->PacketCountGet(), 10);
    // Sender and receiver must agree on what a frame's size includes, not just on the number of
    // frames.
    EXPECT_EQ(portTrigger->ResultGet()->ByteCountGet(), deviceStream->ResultGet()->ByteCountGet());
    EXPECT_EQ(deviceTrigger->ResultGet()->PacketCountGet(), 5);
    // The leading space belongs to the text. The source address comes first, whatever order the
    // parts were set in.
    EXPECT_EQ(deviceTrigger->FilterGet(), " ip src 192.0.2.10 && udp src 8000 && udp dst 9000");
}

TEST_F(RoamlingTrafficTest, ClearingTheDevicesResultsStartsItsCountersAgain)
{
    StreamMobile* deviceStream = phone->TxStreamAdd();
    deviceStream->DestinationAddressSet(kPortAddress);
    deviceStream->NumberOfFramesSet(3);
    FrameMobile* deviceFrame = deviceStream->FrameAdd();
    TriggerBasicMobile* deviceTrigger = phone->RxTriggerBasicAdd();
    deviceTrigger->FilterUdpSourcePortSet(8000);
    deviceTrigger->FilterUdpDestinationPortSet(9000);
    PortStreamToPhone(4);
    RunScenario();
    // An assertion that ends the test: if nothing had been counted, the zeros below would prove
    // nothing.
    ASSERT_EQ(deviceTrigger->ResultGet()->PacketCountGet(), 4);

    phone->ResultClear();
    // The snapshots hold what was fetched earlier, so each is refreshed before it is read. The
    // zeros then come from the server's cleared counters.
    deviceStream->Refresh();
    EXPECT_EQ(deviceStream->ResultGet()->PacketCountGet(), 0);
    deviceFrame->ResultGet()->Refresh();
    EXPECT_EQ(deviceFrame->ResultGet()->PacketCountGet(), 0);
    deviceTrigger->ResultGet()->Refresh();
    EXPECT_EQ(deviceTrigger->ResultGet()->PacketCountGet(), 0);
}

TEST_F(RoamlingTrafficTest, ADeviceFrameLeavesWithTheHeadersOfItsStream)
{
    StreamMobile* deviceStream = phone->TxStreamAdd();
    deviceStream->DestinationAddressSet(kPortAddress);
    deviceStream->SourcePortSet(6000);
    deviceStream->DestinationPortSet(7000);
    deviceStream->TypeOfServiceSet(0xb8);
    deviceStream->NumberOfFramesSet(1);
    // Sixty hex digits make 30 bytes of 0xaa, the value looked for at the end.
    deviceStream->FrameAdd()->PayloadSet(std::string(2 * 30, 'a'));
    RunScenario();

    // Packet 0 is taken as the simulator puts it on the wire. The port's MAC is fetched in the
    // same visit, since the frame should be addressed to it.
    const auto [bytes, portMac] = sim.withState([&](sim::SimState& state) {
        const auto& stream = state.objects().get<sim::StreamObject>(deviceStream->getRemoteId());
        return std::make_pair(state.traffic().packetBytes(stream, 0),
                              state.objects().get<sim::PortObject>(port->getRemoteId()).macAddress().getBytes());
    });
    // Ethernet, IPv4, UDP and payload make 72 bytes. It stops the test on a mismatch because the
    // lines below index into the frame.
    ASSERT_EQ(bytes.size(), 14U + 20U + 8U + 30U);
    EXPECT_TRUE(std::equal(portMac.begin(), portMac.end(), bytes.begin())) << "to the port holding the address";
    const std::vector<std::uint8_t> phoneMac{0x02, 0x00, 0x5e, 0x10, 0x00, 0x21};
    EXPECT_TRUE(std::equal(phoneMac.begin(), phoneMac.end(), bytes.begin() + 6));
    // Byte 14 opens the IPv4 header, so 15 is its type of service and 16 and 17 are its total
    // length, high byte first: 58.
    EXPECT_EQ(bytes[15], 0xb8);
    EXPECT_EQ((bytes[16] << 8) | bytes[17], 20 + 8 + 30);
    // Source and destination address lie 12 bytes into the IPv4 header, from 26 up to 33.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 26, bytes.begin() + 34),
              (std::vector<std::uint8_t>{192, 0, 2, 21, 192, 0, 2, 10}));
    // Adds the header's ten 16-bit words with the checksum field among them, then folds the
    // carries back into the low 16 bits. With a correct checksum the result is 0xffff. Ten such
    // words fit easily in 32 bits.
    std::uint32_t sum = 0;
    for (std::size_t i = 14; i < 34; i += 2) {
        sum += (bytes[i] << 8) | bytes[i + 1];
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    EXPECT_EQ(sum, 0xffffU) << "the IPv4 header checksum holds";
    // The UDP header starts at 34, after 14 + 20 bytes: source port, destination port, then the
    // length of header and payload, 38. The payload follows at 42.
    EXPECT_EQ((bytes[34] << 8) | bytes[35], 6000);
    EXPECT_EQ((bytes[36] << 8) | bytes[37], 7000);
    EXPECT_EQ((bytes[38] << 8) | bytes[39], 8 + 30);
    EXPECT_EQ(bytes[42], 0xaa);
}

TEST_F(RoamlingTrafficTest, TheDeviceWatchesOnlyWhileItsScenarioRuns)
{
    TriggerBasicMobile* deviceTrigger = phone->RxTriggerBasicAdd();
    deviceTrigger->FilterUdpSourcePortSet(8000);
    deviceTrigger->FilterUdpDestinationPortSet(9000);
    PortStreamToPhone(5);
    port->Start(); // before the scenario: the device does not watch yet
    sim.advanceClock(kSecond);
    // One second is ample for five frames 1 ms apart and the filter matches them, so zero means
    // that they went by unwatched.
    EXPECT_EQ(deviceTrigger->ResultGet()->PacketCountGet(), 0);
}

class RoamlingLatencyTest : public RoamlingTrafficTest {
protected:
    // The configuration goes up through the base classes because the links have to be set before
    // the simulator starts.
    RoamlingLatencyTest() : RoamlingTrafficTest(WithLinkLatency()) {}
};

TEST_F(RoamlingLatencyTest, DeviceLatencyAndItsDistributionMeasureTheLink)
{
    LatencyBasicMobile* basic = phone->RxLatencyBasicAdd();
    LatencyDistributionMobile* distribution = phone->RxLatencyDistributionAdd();
    basic->FilterUdpSourcePortSet(8000);
    basic->FilterUdpDestinationPortSet(9000);
    distribution->FilterUdpSourcePortSet(8000);
    distribution->FilterUdpDestinationPortSet(9000);
    // The range has to contain the expected 290000 ns, and it starts at 0 so that a latency
    // divided by the bucket width gives its bucket.
    distribution->RangeSet(0, 1000000);
    PortStreamToPhone(7);

    RunScenario();

    LatencyBasicResultSnapshot* measured = basic->ResultGet();
    EXPECT_EQ(measured->PacketCountGet(), 7);
    // Without jitter the seven frames take the same time, 250000 + 40000 = 290000 ns, so minimum
    // and maximum are equal. The sum is a whole number of microseconds, so the time stamps can
    // express it exactly.
    EXPECT_EQ(measured->LatencyMinimumGet(), kLinkLatencyNs + kPhoneLinkNs);
    EXPECT_EQ(measured->LatencyMaximumGet(), kLinkLatencyNs + kPhoneLinkNs);
    LatencyDistributionResultSnapshot* first = distribution->ResultGet();
    // The proxy notices when its snapshot is destroyed. The raw pointer first does not, and must
    // not be used after the next ResultGet.
    proxy::Proxy<LatencyDistributionResultSnapshot> earlier(first);
    LatencyDistributionResultSnapshot* histogram = distribution->ResultGet();
    EXPECT_EQ(earlier.TryGet(), nullptr) << "the second ResultGet replaces the first snapshot";
    EXPECT_EQ(histogram->PacketCountGet(), 7);
    const std::vector<long long> buckets = histogram->PacketCountBucketsGet();
    ASSERT_FALSE(buckets.empty());
    EXPECT_EQ(std::accumulate(buckets.begin(), buckets.end(), 0LL), 7);
    // The width is asked for because the server settles it. With a width of 1000 ns, for example,
    // 290000 ns would fall in bucket 290. All seven frames must be in that one bucket.
    const long long width = distribution->BucketWidthGet();
    EXPECT_EQ(buckets.at(static_cast<std::size_t>((kLinkLatencyNs + kPhoneLinkNs) / width)), 7);
}

// The default phone sits behind its WiFi (2 ms, 1 ms of jitter): what it
// receives and what it sends cross that link, each frame with its own delay.
TEST_F(RoamlingTrafficTest, TheDevicesOwnLinkDelaysWhatItReceivesAndWhatItSends)
{
    // The link's 2 ms less and plus half of its 1 ms of jitter gives 1.5 ms and 2.5 ms as the
    // bounds.
    constexpr long long kLeastNs = 1500000;
    constexpr long long kMostNs = 2500000;
    // Time stamps count whole microseconds: a measurement may be up to one more.
    constexpr long long kTagResolutionNs = 1000;
    LatencyBasicMobile* atPhone = phone->RxLatencyBasicAdd();
    atPhone->FilterUdpSourcePortSet(8000);
    atPhone->FilterUdpDestinationPortSet(9000);
    PortStreamToPhone(50);
    // Measures the opposite direction: the phone's stream, picked out by its source port 6000.
    LatencyBasic* atPort = port->RxLatencyBasicAdd();
    atPort->FilterSet("udp src port 6000");
    StreamMobile* deviceStream = phone->TxStreamAdd();
    deviceStream->DestinationAddressSet(kPortAddress);
    deviceStream->SourcePortSet(6000);
    deviceStream->NumberOfFramesSet(50);
    deviceStream->InterFrameGapSet(1000000);
    // The port can measure latency only on frames that carry a time stamp; PortStreamToPhone
    // enables it for the other direction.
    deviceStream->FrameAdd()->FrameTagTimeGet()->Enable(true);

    RunScenario();

    for (LatencyBasicResultSnapshot* measured : {atPhone->ResultGet(), atPort->ResultGet()}) {
        EXPECT_EQ(measured->PacketCountGet(), 50);
        EXPECT_GE(measured->LatencyMinimumGet(), kLeastNs);
        EXPECT_LE(measured->LatencyMaximumGet(), kMostNs + kTagResolutionNs);
        // With 50 frames spread over 1 ms, the extremes should lie more than half of that apart. A
        // single delay shared by the whole stream would fail here.
        EXPECT_LT(measured->LatencyMinimumGet() + 500000, measured->LatencyMaximumGet()) << "the jitter spreads them";
        EXPECT_GT(measured->JitterGet(), 0);
    }
}

TEST_F(RoamlingTrafficTest, ATrackerWhoseRangeCannotBeReadIsDestroyedOnTheServer)
{
    // The fault strikes the second of two steps: the tracker already exists on the server when its
    // range is asked for. Unless the client destroys it again, it would stay there with no object
    // to remove it.
    sim.addFault(sim::Fault::Throw(WireName<Wire::Latency::Tracker::GetRange>(), {"TechnicalError"}, "no range"));
    sim.clearJournal();
    EXPECT_THROW(phone->RxLatencyDistributionAdd(), TechnicalError);
    // The failed object has not entered the phone's list either, so the caller is left with
    // nothing to undo.
    EXPECT_TRUE(phone->RxLatencyDistributionGet().empty());
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Latency.Tracker.Create", "Latency.Tracker.GetRange",
                                                       "Latency.Tracker.Destroy"}));
}

TEST_F(RoamlingTrafficTest, APayloadTheServerRefusesLeavesTheKeptOne)
{
    FrameMobile* frame = phone->TxStreamAdd()->FrameAdd();
    frame->PayloadSet("AbCd");
    // The payload is kept in lower case, whatever case it was given in.
    EXPECT_EQ(frame->PayloadGet(), "abcd");
    sim.addFault(sim::Fault::Throw(WireName<Wire::Frame::SetPayload>(), {"TechnicalError"}, "refused"));
    EXPECT_THROW(frame->PayloadSet("0102"), TechnicalError);
    // The kept text changes after the server has accepted the new one, so client and server still
    // agree after a refusal.
    EXPECT_EQ(frame->PayloadGet(), "abcd");
    // One digit does not make a byte. The prefix is recognised in lower case alone, so "0X01"
    // fails differently, with OutOfRange.
    EXPECT_THROW(frame->PayloadSet("0x1"), PrivateExceptions::InvalidArgumentException);
    EXPECT_THROW(frame->PayloadSet("0X01"), PrivateExceptions::OutOfRange);
}

// A device stream describes its UDP ends and its timing; the ends it does not
// know yet are asked of the server.
TEST_F(RoamlingTrafficTest, ADeviceStreamsDescriptionListsItsEndsAndTiming)
{
    StreamMobile* stream = phone->TxStreamAdd();
    std::vector<std::string> keys;
    for (const AttributeTable::Entry* entry : stream->DescriptionAttributes().Entries()) {
        keys.push_back(entry->name);
    }
    // The entries come in alphabetical order, not in the order in which the setters are called.
    EXPECT_EQ(keys, (std::vector<std::string>{"Destination Address", "Destination Port", "InitialTimeToWait",
                                              "InterPacketGap", "NumberOfFrames", "Source Port"}));
    stream->DestinationAddressSet(kPortAddress);
    stream->DestinationPortSet(9000);
    // The two destination values are now known to the client, which leaves the source port as the
    // one end that still has to be asked for.
    sim.clearJournal();
    const std::string text = stream->DescriptionGet();
    // The source port is the server's choice, so the test looks for its label and leaves the
    // number open.
    for (const std::string& line : {std::string("Destination Address: ") + kPortAddress,
                                    std::string("Destination Port: 9000"), std::string("Source Port: ")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    }
    EXPECT_EQ(journal().count<Wire::Stream::GetLocalPort>(), 1U);
}

TEST_F(RoamlingTrafficTest, ADeviceStreamTakesOneFrame)
{
    StreamMobile* stream = phone->TxStreamAdd();
    stream->FrameAdd();
    // The refusal leaves the first frame in place; the list still has one entry.
    EXPECT_THROW(stream->FrameAdd(), ConfigError);
    EXPECT_EQ(stream->FrameGet().size(), 1U);
}

TEST_F(RoamlingTrafficTest, PortsAndDurationsBelowOneAreRefusedBeforeSending)
{
    StreamMobile* stream = phone->TxStreamAdd();
    TriggerBasicMobile* trigger = phone->RxTriggerBasicAdd();
    sim.clearJournal();
    // Takes a call to any setter and gives back the error's text, or "no error" if it went
    // through. Other exception types pass on and fail the test. Both returns have to be
    // std::string, as the return type is deduced from them.
    const auto refusal = [](auto&& set) {
        try {
            set();
        } catch (const PrivateExceptions::InvalidConfig& error) {
            return error.getInfo();
        }
        return std::string("no error");
    };
    EXPECT_EQ(refusal([&] { stream->SourcePortSet(0); }), "UDP source port 0, below 1");
    EXPECT_EQ(refusal([&] { trigger->FilterUdpDestinationPortSet(-5); }), "UDP destination port -5, below 1");
    EXPECT_EQ(refusal([&] { trigger->DurationSet(0); }), "duration 0 ns, below 1 ns");
    // The three refusals were decided on the client before a command was sent.
    EXPECT_TRUE(NewCommands().empty());
    // The lowest value accepted: it is kept and sent as one command.
    trigger->DurationSet(1);
    EXPECT_EQ(trigger->DurationGet(), 1);
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"Trigger.SetDuration"});
}

// The filter text asks its parts in the text's order, each once.
TEST_F(RoamlingTrafficTest, AFilterTextAsksTheUnknownPartsInItsOwnOrder)
{
    LatencyBasicMobile* latency = phone->RxLatencyBasicAdd();
    latency->FilterUdpSourcePortSet(8000);
    sim.clearJournal();
    // The source port was set and is not asked for. The unset address is empty and is asked again
    // by the second call, while the port 49152 is kept after the first answer. That makes three
    // commands for two texts.
    EXPECT_EQ(latency->FilterGet(), " ip src  && udp src 8000 && udp dst 49152");
    EXPECT_EQ(latency->FilterGet(), " ip src  && udp src 8000 && udp dst 49152");
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Latency.Basic.GetFilterSourceAddress",
                                                       "Latency.Basic.GetFilterDestinationUdpPort",
                                                       "Latency.Basic.GetFilterSourceAddress"}));
}

// A Hubstead takes a position's 32 bits as they are; a port's analyser would
// refuse a position beyond the signed range.
TEST_F(RoamlingTrafficTest, ADeviceAnalysersTagPositionTravelsAsItsBits)
{
    LatencyBasicMobile* basic = phone->RxLatencyBasicAdd();
    LatencyDistributionMobile* distribution = phone->RxLatencyDistributionAdd();
    sim.clearJournal();
    // The error comes from the server's side, so the command was sent and can be read from the
    // journal afterwards.
    EXPECT_THROW(basic->SetTagPosition(4294967295U), ConfigError) << "the simulator refuses a negative position";
    EXPECT_THROW(distribution->SetTagPosition(4294967288U), ConfigError);
    // The same 32 bits read as a signed number: 4294967295 is 2^32 - 1 and becomes -1, 4294967288
    // is 2^32 - 8 and becomes -8.
    EXPECT_EQ(std::get<1>(journal().last<Wire::Latency::Basic::Tags::SetTagPosition>()), -1);
    EXPECT_EQ(std::get<1>(journal().last<Wire::Latency::Tracker::Tags::SetTagPosition>()), -8);
}

TEST_F(RoamlingTrafficTest, ARefreshReplacesTheStreamSnapshotAndFetchesItOnce)
{
    StreamMobile* stream = phone->TxStreamAdd();
    // Watches the first snapshot through a proxy, since the refresh destroys it and a plain
    // pointer would dangle.
    proxy::Proxy<StreamResultSnapshot> first(stream->ResultGet());
    sim.clearJournal();
    stream->Refresh();
    EXPECT_EQ(first.TryGet(), nullptr);
    EXPECT_EQ(NewCommands(), std::vector<std::string>{"Stream.GetCounters"}) << "fetched at the refresh";
    StreamResultSnapshot* second = stream->ResultGet();
    EXPECT_EQ(stream->ResultGet(), second);
    // NewCommands leaves out what an earlier call has returned, so empty here means that reading
    // the snapshot twice sent nothing more.
    EXPECT_TRUE(NewCommands().empty());

    // A refresh whose fetch fails keeps the snapshot it had.
    sim.addFault(sim::Fault::Throw(WireName<Wire::Stream::Results::GetCounters>(), {"TechnicalError"}, "busy"));
    // The new counters have to arrive before the old snapshot is given up; in the other order the
    // stream would be left without one.
    EXPECT_THROW(stream->Refresh(), TechnicalError);
    EXPECT_EQ(stream->ResultGet(), second);
}

TEST_F(RoamlingTrafficTest, TheListsKeepTheirObjectsAndDestroyThemOnTheServer)
{
    StreamMobile* first = phone->TxStreamAdd();
    StreamMobile* second = phone->TxStreamAdd();
    EXPECT_EQ(phone->TxStreamGet(), (std::vector<StreamMobile*>{first, second}));
    TriggerBasicMobile* trigger = phone->RxTriggerBasicAdd();
    sim.clearJournal();
    // Removal destroys the object on both sides, so first and trigger are no longer valid after
    // these two lines. The second stream stays in the list, and no command is sent for it.
    phone->TxStreamRemove(*first);
    phone->RxTriggerBasicRemove(*trigger);
    EXPECT_EQ(phone->TxStreamGet(), std::vector<StreamMobile*>{second});
    EXPECT_EQ(NewCommands(), (std::vector<std::string>{"Stream.Destroy", "Trigger.Destroy"}));
}

} // namespace
} // namespace API::Testing
