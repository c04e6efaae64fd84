// WireName<Wire::Port::ResetCounters>() on the manual clock: a port's receive counters count
// again from the reset, as WireName<Wire::Port::Results::GetCounters>() reports them, and nothing
// received is lost or counted twice across the reset.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/CounterIds.h"
#include "communication/ResultRecords.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Trigger::CounterId;
namespace Port = Korbalux::Communication::Port;

// The tests step the clock in multiples of this gap, so a step often lands exactly on an arrival,
// and that frame counts as received: 4 gaps after the start it is five frames, 0 to 4.
constexpr long long kGapNs = 1000;
constexpr std::size_t kFrameBytes = 60;

// On the manual clock, time passes only when a test advances it, which makes exact frame counts
// possible. With the default link a frame arrives at the moment it is sent; the expected values
// depend on that.
SimConfig ManualClockOverLink(LinkImpairment link = {})
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    config.traffic.link = link;
    return config;
}

// Only the destination, the first six bytes of an Ethernet frame, is filled in; the rest stays
// zero. The text must have two hex digits per group and one separator between groups: byte 5 of
// "00:00:00:00:00:02" is read from position 15 as "02".
std::vector<unsigned char> ResetFrameTo(const std::string& destination)
{
    std::vector<unsigned char> bytes(kFrameBytes, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        bytes[i] = static_cast<unsigned char>(std::stoi(destination.substr(i * 3, 2), nullptr, 16));
    }
    return bytes;
}

// Comparing both kinds at once means that a unicast expectation also demands zero broadcast
// frames, and the other way round.
struct Received {
    long long unicastPackets = 0;
    long long unicastBytes = 0;
    long long broadcastPackets = 0;
    long long broadcastBytes = 0;
    friend bool operator==(const Received&, const Received&) = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print both sides of a
// failed EXPECT_EQ.
std::ostream& operator<<(std::ostream& out, const Received& r)
{
    return out << "unicast " << r.unicastPackets << "/" << r.unicastBytes << " B, broadcast " << r.broadcastPackets
               << "/" << r.broadcastBytes << " B";
}

class PortCountersResetTest : public ::testing::Test {
protected:
    // The link is a parameter because it must be in the configuration before the server is
    // constructed; a derived fixture passes its own.
    explicit PortCountersResetTest(LinkImpairment link = {}) : server(ManualClockOverLink(link)) {}

    RemoteId port(const std::string& mac)
    {
        // Ports are dealt out over the interfaces in turn, so the sender and the receiver of a
        // test sit on different ones; after the last interface the count wraps to the first.
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Port::Create>(),
                                           interfaces.at(ports++ % interfaces.size()), std::string("tester@host"));
        // The address is written directly into the object, so these tests do not depend on the
        // SetMAC command. Unicast frames find their receiver by it.
        server.withState([&](SimState& state) { state.objects().get<PortObject>(id).mac = mac; });
        return id;
    }

    // `count` frames kGapNs apart, the first at the start.
    RemoteId stream(const RemoteId& from, long long count, const std::string& destination)
    {
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), from);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, count);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, kGapNs);
        const RemoteId frame = Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), id);
        Call(*client, WireName<Wire::Frame::SetBytes>(), frame, ResetFrameTo(destination));
        return id;
    }

    Received counters(const RemoteId& id)
    {
        const auto record = Call<Port::Result>(*client, WireName<Wire::Port::Results::GetCounters>(), id);
        // An absent counter becomes -1, so it cannot pass for a real zero. After a reset the
        // counters must still be reported, with the value 0.
        auto value = [](const Korbalux::Communication::Trigger::Counters& map, CounterId counter) {
            const long long* found = map.find(counter);
            return found ? *found : -1;
        };
        return {value(record.snapshot.unicast, CounterId::PacketCount),
                value(record.snapshot.unicast, CounterId::ByteCount),
                value(record.snapshot.broadcast, CounterId::PacketCount),
                value(record.snapshot.broadcast, CounterId::ByteCount)};
    }

    // The unicast side's first and last arrival as offsets from `origin`, and
    // its smallest and largest frame; -1 for each one absent.
    std::vector<long long> unicastExtremes(const RemoteId& id)
    {
        const auto record = Call<Port::Result>(*client, WireName<Wire::Port::Results::GetCounters>(), id);
        std::vector<long long> extremes;
        for (CounterId counter : {CounterId::TimestampFirst, CounterId::TimestampLast, CounterId::FramesizeMinimum,
                                  CounterId::FramesizeMaximum}) {
            const long long* found = record.snapshot.unicast.find(counter);
            // Only the two times are made relative to `origin`; the frame sizes are passed on as
            // they are.
            const bool time = counter == CounterId::TimestampFirst || counter == CounterId::TimestampLast;
            extremes.push_back(found ? *found - (time ? origin : 0) : -1);
        }
        return extremes;
    }

    // Moves the clock to `offsetNs` after `origin`.
    void at(long long offsetNs) { server.advanceClock(origin + offsetNs - server.clockNs()); }

    // Static, so that a test row can hold it as a plain function pointer. Five frames give 5
    // packets and 5 * 60 = 300 bytes.
    static Received Unicast(long long packets)
    {
        return {packets, packets * static_cast<long long>(kFrameBytes), 0, 0};
    }
    static Received Broadcast(long long packets)
    {
        return {0, 0, packets, packets * static_cast<long long>(kFrameBytes)};
    }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    std::size_t ports = 0;
    // Offsets given to at() count from the clock's start unless a test moves the origin.
    long long origin = kManualClockStartNs;
};

TEST_F(PortCountersResetTest, CountingStartsAgainFromTheResetForUnicastAndBroadcast)
{
    struct Row {
        const char* name;
        const char* destination;
        Received (*expect)(long long);
    };
    for (const Row& row :
         {Row{"unicast", "00:00:00:00:00:02", &Unicast}, Row{"broadcast", "ff:ff:ff:ff:ff:ff", &Broadcast}}) {
        SCOPED_TRACE(row.name);
        const RemoteId sender = port("00:00:00:00:00:01");
        const RemoteId receiver = port("00:00:00:00:00:02");
        const RemoteId id = stream(sender, 10, row.destination);
        // The second row begins with the clock already 100 gaps on, so the offsets need a new
        // origin.
        origin = server.clockNs();
        Call(*client, WireName<Wire::Stream::Start>(), id);

        at(4 * kGapNs); // frames 0 to 4 have arrived
        EXPECT_EQ(counters(receiver), row.expect(5));
        Call(*client, WireName<Wire::Port::ResetCounters>(), receiver);
        // Frame 4 arrived at the very moment of the reset but before the command, so it is cleared
        // with the others.
        EXPECT_EQ(counters(receiver), row.expect(0));

        at(100 * kGapNs);
        // Frames 5 to 9 arrived after the reset; the stream ended with frame 9, long before this
        // moment.
        EXPECT_EQ(counters(receiver), row.expect(5));

        // The next row creates ports with the same two addresses, so the old pair has to go first.
        Call(*client, WireName<Wire::Port::Destroy>(), sender);
        Call(*client, WireName<Wire::Port::Destroy>(), receiver);
    }
}

TEST_F(PortCountersResetTest, ResetTouchesOnlyThePortItNames)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId reset = port("00:00:00:00:00:02");
    const RemoteId kept = port("00:00:00:00:00:03");
    // A broadcast reaches both receivers, so the port that is not reset shows the full ten. The
    // sender does not count its own frames.
    const RemoteId id = stream(sender, 10, "ff:ff:ff:ff:ff:ff");
    at(0);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(100 * kGapNs);

    Call(*client, WireName<Wire::Port::ResetCounters>(), reset);
    EXPECT_EQ(counters(reset), Broadcast(0));
    EXPECT_EQ(counters(kept), Broadcast(10));
    EXPECT_EQ(counters(sender), Broadcast(0));
}

// A run that ends (restart, destruction) hands its receptions over whole; the
// part received before the reset must not come back then.
TEST_F(PortCountersResetTest, FramesBeforeTheResetStayUncountedWhenTheirStreamRunEnds)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId receiver = port("00:00:00:00:00:02");
    const RemoteId id = stream(sender, 10, "00:00:00:00:00:02");
    at(0);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(4 * kGapNs);
    Call(*client, WireName<Wire::Port::ResetCounters>(), receiver);

    at(100 * kGapNs);
    Call(*client, WireName<Wire::Stream::Start>(), id); // a second run of ten frames
    // Frames 5 to 9 of the first run, plus frame 0 of the second, which arrives as that run
    // starts. If the ended run were handed over whole, this would be 10 + 1.
    EXPECT_EQ(counters(receiver), Unicast(5 + 1));
    at(200 * kGapNs);
    EXPECT_EQ(counters(receiver), Unicast(5 + 10));

    // Destroying the stream ends the second run, which lies wholly after the reset: its ten frames
    // must neither vanish nor be added again.
    Call(*client, WireName<Wire::Stream::Destroy>(), id);
    EXPECT_EQ(counters(receiver), Unicast(5 + 10));
}

// The first arrival after a reset and the last one, also of a run that has
// ended, with the sizes of what arrived since the reset.
TEST_F(PortCountersResetTest, ArrivalTimesAndSizesStartAgainFromTheResetAndOutliveTheirRun)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId receiver = port("00:00:00:00:00:02");
    const RemoteId id = stream(sender, 10, "00:00:00:00:00:02");
    const long long size = static_cast<long long>(kFrameBytes);
    EXPECT_EQ(unicastExtremes(receiver), (std::vector<long long>{-1, -1, -1, -1}));
    at(0);
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(4 * kGapNs);
    EXPECT_EQ(unicastExtremes(receiver), (std::vector<long long>{0, 4 * kGapNs, size, size}));
    Call(*client, WireName<Wire::Port::ResetCounters>(), receiver);
    EXPECT_EQ(unicastExtremes(receiver), (std::vector<long long>{-1, -1, -1, -1})) << "nothing since the reset";

    at(100 * kGapNs);
    Call(*client, WireName<Wire::Stream::Start>(), id); // the first run ends here
    // Frame 5 of the first run is the first arrival since the reset; the last is frame 0 of the
    // second run, at 100 gaps. The first time therefore comes from a run that is already over.
    EXPECT_EQ(unicastExtremes(receiver), (std::vector<long long>{5 * kGapNs, 100 * kGapNs, size, size}));
    at(200 * kGapNs);
    Call(*client, WireName<Wire::Stream::Destroy>(), id);
    // Frame 9 of the second run arrived at 100 + 9 gaps. With the stream gone, the times must come
    // from what the port has kept.
    EXPECT_EQ(unicastExtremes(receiver), (std::vector<long long>{5 * kGapNs, 109 * kGapNs, size, size}));
}

// The history samples its port at interval boundaries; an interval that
// spanned a reset would subtract the old total from the new one.
TEST_F(PortCountersResetTest, NoHistoryIntervalSpansAReset)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId receiver = port("00:00:00:00:00:02");
    Call(*client, WireName<Wire::Port::Results::SetIntervalDuration>(), receiver, 10 * kGapNs);
    const RemoteId id = stream(sender, 100, "00:00:00:00:00:02");
    at(0);
    Call(*client, WireName<Wire::Port::Results::GetHistory>(), receiver); // sampling starts here
    Call(*client, WireName<Wire::Stream::Start>(), id);
    // The reset falls in the middle of the interval from 20 to 30 gaps, while the 100-frame stream
    // is still sending.
    at(25 * kGapNs);
    Call(*client, WireName<Wire::Port::Results::GetHistory>(), receiver);
    Call(*client, WireName<Wire::Port::ResetCounters>(), receiver);
    at(55 * kGapNs);

    const auto history = Call<Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), receiver);
    ASSERT_FALSE(history.interval.empty());
    long long sum = 0;
    for (const Port::Snapshot& sample : history.interval) {
        const long long* packets = sample.unicast.find(CounterId::PacketCount);
        ASSERT_NE(packets, nullptr);
        // An interval from 20 to 30 gaps that ignored the reset would come out negative: 5 frames
        // since the reset (26 to 30) less the 21 counted at 20 gaps gives -16.
        EXPECT_GE(*packets, 0);
        sum += *packets;
    }
    // Frames 0 to 25 were cleared and 26 to 55 arrived afterwards, so both sides work out to 30.
    // Samples from before the reset would make the sum too large.
    EXPECT_EQ(sum, counters(receiver).unicastPackets);
}

// A script sets the interval, runs its traffic and reads the histories
// afterwards: sampling began at the interval change, so the samples cover the
// run, on the sender's stream and on the receiving port alike.
TEST_F(PortCountersResetTest, AHistoryReadAfterTheTrafficCoversItFromTheIntervalChange)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId receiver = port("00:00:00:00:00:02");
    const RemoteId id = stream(sender, 30, "00:00:00:00:00:02");
    at(0);
    Call(*client, WireName<Wire::Port::Results::SetIntervalDuration>(), receiver, 10 * kGapNs);
    Call(*client, WireName<Wire::Stream::Results::SetIntervalDuration>(), id, 10 * kGapNs);
    // Frames now fall at 0.5, 1.5 and so on up to 29.5 gaps, so each of the first three intervals
    // holds ten, whichever interval a boundary belongs to.
    at(kGapNs / 2); // no frame on an interval boundary
    Call(*client, WireName<Wire::Stream::Start>(), id);
    at(35 * kGapNs);

    const auto received = Call<Port::History>(*client, WireName<Wire::Port::Results::GetHistory>(), receiver);
    const auto sent =
        Call<Korbalux::Communication::Stream::History>(*client, WireName<Wire::Stream::Results::GetHistory>(), id);
    std::vector<long long> receivedPerInterval;
    for (const Port::Snapshot& sample : received.interval) {
        receivedPerInterval.push_back(*sample.unicast.find(CounterId::PacketCount));
    }
    std::vector<long long> sentPerInterval;
    for (const auto& sample : sent.interval) {
        // A stream's sample is a single counter map with its own CounterId type, without the
        // port's split into unicast and broadcast.
        sentPerInterval.push_back(*sample.find(Korbalux::Communication::Stream::CounterId::PacketCount));
    }
    // The fourth value is the interval from 30 gaps on, still open at 35, when the stream has
    // already finished.
    EXPECT_EQ(receivedPerInterval, (std::vector<long long>{10, 10, 10, 0}));
    EXPECT_EQ(sentPerInterval, (std::vector<long long>{10, 10, 10, 0}));
}

class PortCountersResetOnASlowLinkTest : public PortCountersResetTest {
protected:
    // Frame n arrives at n + 3.5 gaps. The half gap keeps arrivals away from the whole-gap moments
    // at which the test reads and resets.
    static constexpr long long kLatencyNs = 3 * kGapNs + kGapNs / 2;
    PortCountersResetOnASlowLinkTest() : PortCountersResetTest(LinkImpairment{kLatencyNs, 0, 0, 0}) {}
};

TEST_F(PortCountersResetOnASlowLinkTest, FramesOnTheWireAtTheResetCountAfterIt)
{
    const RemoteId sender = port("00:00:00:00:00:01");
    const RemoteId receiver = port("00:00:00:00:00:02");
    const RemoteId id = stream(sender, 10, "00:00:00:00:00:02");
    at(0);
    Call(*client, WireName<Wire::Stream::Start>(), id);

    at(5 * kGapNs); // frames 0 to 5 sent, 0 and 1 arrived
    const Received before = counters(receiver);
    EXPECT_EQ(before, Unicast(2));
    Call(*client, WireName<Wire::Port::ResetCounters>(), receiver);

    at(100 * kGapNs);
    // Frames 2 to 5 were on the wire at the reset and 6 to 9 were sent after it, eight in total;
    // the last arrives at 12.5 gaps.
    EXPECT_EQ(counters(receiver), Unicast(10 - 2));
}

} // namespace
} // namespace sim
