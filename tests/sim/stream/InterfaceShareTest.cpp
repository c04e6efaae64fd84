// The streams of one traffic interface share its speed: a start that would
// make them ask more than it carries sends nothing and says why, whichever way
// the streams start.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/ResultRecords.h"
#include "sim/stream/TrafficObjects.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Port.h"
#include "communication/commands/ScheduleGroup.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"

namespace sim::interface_share {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Stream::RuntimeStatusId;
using Korbalux::Communication::Stream::RuntimeStatusResult;

// A 60-byte frame takes 84 bytes of a line with preamble, CRC and the least
// gap: 672 ns at 1 Gbit/s, the speed of the default set's first two traffic
// interfaces (the trunk's).
constexpr long long kLineRateGapNs = 672;

// EachStream starts the streams in the order they were made and ignores `startOrder`. EachPort
// sends one request per port, while the last two put the whole order into a single request.
enum class StartBy { EachStream, EachPort, OneServerRequest, OneGroupRequest };

// Transmit error sources as the runtime status gives them.
constexpr int kNone = 0;
// The stream alone asks more than the interface carries, as with a gap of 671 ns, whatever else is
// running.
constexpr int kInterface = 1;
// The stream would fit by itself, but not beside the shares already taken on its interface.
constexpr int kConflict = 2;

// `port` is an index into the row's `ports`, not a traffic interface. Two senders with different
// ports can therefore still share one line.
struct Sender {
    std::size_t port;
    long long gapNs;
};

// `source` needs one entry per stream, since it is read by index without a bounds check. For
// starts by port, `startOrder` must name each port that has streams, or those streams never start
// and fail the checks.
struct ShareRow {
    const char* name;
    // The traffic interface of each port.
    std::vector<std::size_t> ports;
    std::vector<Sender> streams;
    StartBy start;
    // Ports in the order a start of ports names them; streams in the order a
    // group start names them.
    std::vector<std::size_t> startOrder;
    // Per stream, the transmit error source its status gives once started.
    std::vector<int> source;
};

class InterfaceShareTest : public ::testing::Test {
protected:
    // Each call makes a new port, even for an interface that already has one, which is how the
    // rows put several ports on one line.
    RemoteId makePort(std::size_t interface)
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces.at(interface), std::string("t@h"));
    }

    // The frame is created without setting its bytes, so the gaps in this file rest on a new frame
    // having the 60 bytes of the arithmetic above. With another default size the shares would no
    // longer be the stated fractions of the line. A count of -1 makes the stream endless.
    RemoteId makeStream(const RemoteId& port, long long gapNs, long long count = -1)
    {
        const RemoteId id = Call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
        Call(*client, WireName<Wire::Stream::SetNumberOfFrames>(), id, count);
        Call(*client, WireName<Wire::Stream::SetInterFrameGap>(), id, gapNs);
        Call<RemoteId>(*client, WireName<Wire::Frame::Create>(), id);
        return id;
    }

    RuntimeStatusResult status(const RemoteId& stream)
    {
        return Call<RuntimeStatusResult>(*client, WireName<Wire::Stream::GetRuntimeStatus>(), stream);
    }

    long long sent(const RemoteId& stream)
    {
        // The count is taken for the clock's present reading, both fetched within one withState
        // call, so it belongs to exactly that moment.
        return server.withState([&](SimState& state) {
            return state.traffic().packetsSent(state.objects().get<StreamObject>(stream), state.clock().nowNs());
        });
    }

    void advance(long long ns) { Call<long long>(*client, "Sim.Clock.Advance", ns); }

    // Makes the row's ports and streams, starts them as it says, and checks
    // each stream's status and what it sent by 1 ms later.
    void expectShares(const ShareRow& row)
    {
        SCOPED_TRACE(row.name);
        std::vector<RemoteId> ports;
        for (const std::size_t interface : row.ports) {
            ports.push_back(makePort(interface));
        }
        std::vector<RemoteId> streams;
        for (const Sender& sender : row.streams) {
            streams.push_back(makeStream(ports.at(sender.port), sender.gapNs));
        }
        switch (row.start) {
        case StartBy::EachStream:
            // Each start is judged against the streams accepted before it, so of two line-rate
            // streams the first runs and the second is refused.
            for (const RemoteId& stream : streams) {
                Call(*client, WireName<Wire::Stream::Start>(), stream);
            }
            break;
        case StartBy::EachPort:
            // The ports named first have taken their shares before the next request is sent. With
            // the order 1, 0 and 60 % each, port 1 runs and port 0 would bring the line to 120 %.
            for (const std::size_t port : row.startOrder) {
                Call(*client, WireName<Wire::Port::Start>(), ports.at(port));
            }
            break;
        case StartBy::OneServerRequest: {
            std::vector<RemoteId> named;
            for (const std::size_t port : row.startOrder) {
                named.push_back(ports.at(port));
            }
            Call(*client, WireName<Wire::Server::StartPorts>(), named);
            break;
        }
        case StartBy::OneGroupRequest: {
            // These are streams, not ports, so `startOrder` is read here as indexes into
            // `streams`.
            std::vector<RemoteId> named;
            for (const std::size_t stream : row.startOrder) {
                named.push_back(streams.at(stream));
            }
            Call(*client, WireName<Wire::ScheduleGroup::Start>(), named);
            break;
        }
        }
        // The clock is manual and stands still during the starts above, so the accepted streams
        // all begin at the same instant and have exactly 1 ms to send.
        advance(1'000'000);
        for (std::size_t n = 0; n < streams.size(); ++n) {
            SCOPED_TRACE("stream " + std::to_string(n));
            const RuntimeStatusResult result = status(streams[n]);
            const bool refused = row.source[n] != kNone;
            // An accepted endless stream is still running after 1 ms and shows 2; a refused one
            // shows 1 and must also carry the error status and its source.
            EXPECT_EQ(result.status.at(RuntimeStatusId::TransmitStatus), refused ? 1 : 2);
            EXPECT_EQ(result.status.at(RuntimeStatusId::TransmitErrorStatus), refused ? 1 : 0);
            EXPECT_EQ(result.status.at(RuntimeStatusId::TransmitErrorSource), row.source[n]);
            // The added one is the frame that leaves at the very start. At a gap of 672 ns,
            // 1,000,000 / 672 is 1488 whole gaps, hence 1489 frames.
            EXPECT_EQ(sent(streams[n]), refused ? 0 : 1'000'000 / row.streams[n].gapNs + 1);
        }
        // The rows of a test share one server and their streams are endless, so the ports must go
        // before the next row. Otherwise the old streams would keep their share of the line and
        // later starts would be refused.
        for (const RemoteId& port : ports) {
            Call(*client, WireName<Wire::Port::Destroy>(), port);
        }
    }

    SimServer server{ManualClock()};
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
};

TEST_F(InterfaceShareTest, AStartThatWouldMakeAnInterfacesStreamsAskMoreThanItsSpeedSendsNothing)
{
    // 40 % of the line: 672 ns / 0.4.
    constexpr long long kFortyPercent = 1680;
    // The gap is the line-rate gap divided by the share: 672 / 0.6 is 1120 ns, and 672 / 0.7 is
    // 960 ns.
    constexpr long long kSixtyPercent = 1120;
    constexpr long long kSeventyPercent = 960;
    constexpr long long kQuarter = 4 * kLineRateGapNs;
    // The group row tells the two orders apart. In the order made, 70 % is accepted, 40 % would
    // reach 110 % and is refused, and 25 % still fits at 95 %. In the order named, 25 % and 40 %
    // would run and the 70 % stream would be refused. The row also shows that a refused stream
    // takes no share, as does the last row, where a full line is left after the refusal.
    const std::vector<ShareRow> rows{
        {"two line-rate streams of one port",
         {0},
         {{0, kLineRateGapNs}, {0, kLineRateGapNs}},
         StartBy::EachStream,
         {},
         {kNone, kConflict}},
        {"two ports of one interface",
         {0, 0},
         {{0, kLineRateGapNs}, {1, kLineRateGapNs}},
         StartBy::EachStream,
         {},
         {kNone, kConflict}},
        {"two interfaces", {0, 1}, {{0, kLineRateGapNs}, {1, kLineRateGapNs}}, StartBy::EachStream, {}, {kNone, kNone}},
        {"two halves fill the line exactly",
         {0},
         {{0, 2 * kLineRateGapNs}, {0, 2 * kLineRateGapNs}},
         StartBy::EachStream,
         {},
         {kNone, kNone}},
        {"a port's streams weighed in the order they were made",
         {0},
         {{0, kFortyPercent}, {0, kFortyPercent}, {0, kFortyPercent}},
         StartBy::EachPort,
         {0},
         {kNone, kNone, kConflict}},
        {"ports started by one request weighed in the order it names them",
         {0, 0},
         {{0, kSixtyPercent}, {1, kSixtyPercent}},
         StartBy::OneServerRequest,
         {1, 0},
         {kConflict, kNone}},
        {"ports started one after the other",
         {0, 0},
         {{0, kSixtyPercent}, {1, kSixtyPercent}},
         StartBy::EachPort,
         {1, 0},
         {kConflict, kNone}},
        {"a group's members weighed in the order they were made, not as the group names them",
         {0},
         {{0, kSeventyPercent}, {0, kFortyPercent}, {0, kQuarter}},
         StartBy::OneGroupRequest,
         {2, 1, 0},
         {kNone, kConflict, kNone}},
        {"a stream too fast alone takes no share",
         {0},
         {{0, kLineRateGapNs - 1}, {0, kLineRateGapNs}},
         StartBy::EachStream,
         {},
         {kInterface, kNone}},
    };
    for (const ShareRow& row : rows) {
        expectShares(row);
    }
}

TEST_F(InterfaceShareTest, StreamsThatFillTheLineExactlyAllRunAndOneBitPerSecondMoreIsRefused)
{
    // Fractions of the line, each a gap of 672 ns (the line rate) times its
    // inverse: a third asks 333,333,333 1/3 bit/s, which no whole number of
    // bits per second states.
    constexpr long long kThird = 3 * kLineRateGapNs;
    // Multiplying before dividing keeps the gap exact: 2016 / 2 is 1008 ns. The six sevenths below
    // come out whole as well, 4704 / 6 being 784 ns, so no rounding of the gaps disturbs the sums.
    constexpr long long kTwoThirds = 3 * kLineRateGapNs / 2;
    constexpr long long kHalf = 2 * kLineRateGapNs;
    constexpr long long kQuarter = 4 * kLineRateGapNs;
    constexpr long long kSixth = 6 * kLineRateGapNs;
    constexpr long long kSeventh = 7 * kLineRateGapNs;
    constexpr long long kSixSevenths = 7 * kLineRateGapNs / 6;
    // Shares have to be added without rounding. Three thirds rounded up to 333,333,334 bit/s would
    // ask 1,000,000,002 and be refused, though they fill the line exactly. One nanosecond less per
    // gap must still be noticed: 3 * 672 / 2015 is about 1.0005 of the line, so the third stream
    // is refused.
    const std::vector<ShareRow> rows{
        {"three thirds", {0}, {{0, kThird}, {0, kThird}, {0, kThird}}, StartBy::EachStream, {}, {kNone, kNone, kNone}},
        {"a third beside two thirds", {0}, {{0, kThird}, {0, kTwoThirds}}, StartBy::EachStream, {}, {kNone, kNone}},
        {"three thirds of three ports started by one request",
         {0, 0, 0},
         {{0, kThird}, {1, kThird}, {2, kThird}},
         StartBy::OneServerRequest,
         {2, 0, 1},
         {kNone, kNone, kNone}},
        {"two halves", {0}, {{0, kHalf}, {0, kHalf}}, StartBy::EachPort, {0}, {kNone, kNone}},
        {"four quarters",
         {0},
         {{0, kQuarter}, {0, kQuarter}, {0, kQuarter}, {0, kQuarter}},
         StartBy::EachPort,
         {0},
         {kNone, kNone, kNone, kNone}},
        {"a half, a third and a sixth",
         {0},
         {{0, kHalf}, {0, kThird}, {0, kSixth}},
         StartBy::EachStream,
         {},
         {kNone, kNone, kNone}},
        {"a seventh beside six sevenths",
         {0},
         {{0, kSeventh}, {0, kSixSevenths}},
         StartBy::EachPort,
         {0},
         {kNone, kNone}},
        {"three streams a nanosecond faster than a third",
         {0},
         {{0, kThird - 1}, {0, kThird - 1}, {0, kThird - 1}},
         StartBy::EachStream,
         {},
         {kNone, kNone, kConflict}},
        {"a third beside a stream a nanosecond faster than two thirds",
         {0},
         {{0, kThird}, {0, kTwoThirds - 1}},
         StartBy::EachPort,
         {0},
         {kNone, kConflict}},
    };
    for (const ShareRow& row : rows) {
        expectShares(row);
    }
}

TEST_F(InterfaceShareTest, AShareFreedByAStopOrAnEndedRunTakesTheNextStart)
{
    const RemoteId port = makePort(0);
    // Each of the three streams asks for the whole line, so only one can run at a time and each
    // start tells whether the share is free.
    const RemoteId endless = makeStream(port, kLineRateGapNs);
    // A thousand frames at line rate leave by 671,328 ns.
    const RemoteId counted = makeStream(makePort(0), kLineRateGapNs, 1'000);
    const RemoteId waiting = makeStream(port, kLineRateGapNs);

    // The counted stream starts first and takes the line. It belongs to another port of the same
    // interface, so the refusal that follows comes from the interface's share, not the port's.
    Call(*client, WireName<Wire::Stream::Start>(), counted);
    Call(*client, WireName<Wire::Stream::Start>(), endless);
    EXPECT_EQ(status(endless).status.at(RuntimeStatusId::TransmitErrorSource), kConflict);
    // The first frame leaves at 0 and the thousandth after 999 gaps, 999 * 672 = 671,328 ns. One
    // nanosecond earlier the run still holds its full share, although a single frame is left.
    advance(671'327);
    Call(*client, WireName<Wire::Stream::Start>(), endless);
    EXPECT_EQ(status(endless).status.at(RuntimeStatusId::TransmitErrorSource), kConflict)
        << "one frame is still to leave";
    // The share is free at the very instant the last frame leaves, without waiting out another
    // gap. The stream refused twice can simply be started again.
    advance(1);
    Call(*client, WireName<Wire::Stream::Start>(), endless);
    EXPECT_EQ(status(endless).status.at(RuntimeStatusId::TransmitErrorSource), kNone);

    Call(*client, WireName<Wire::Stream::Start>(), waiting);
    EXPECT_EQ(status(waiting).status.at(RuntimeStatusId::TransmitErrorSource), kConflict);
    // The clock does not move between the stop and the next start, so a stop has to free the share
    // at once.
    Call(*client, WireName<Wire::Stream::Stop>(), endless);
    Call(*client, WireName<Wire::Stream::Start>(), waiting);
    EXPECT_EQ(status(waiting).status.at(RuntimeStatusId::TransmitErrorSource), kNone);
    advance(1'000'000);
    // The count runs from this stream's own start at 671,328 ns, not from the clock's zero, so 1
    // ms again gives 1489 frames. Its refused start added none.
    EXPECT_EQ(sent(waiting), 1'000'000 / kLineRateGapNs + 1);
}

} // namespace
} // namespace sim::interface_share
