// What a command waits for while another connection's command goes on in
// turns: the catch-up work it reads, and the effects of an earlier change, no
// more; and a read going on in turns is not overtaken by a later change of
// what it reads.

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"
#include "sim/stream/TrafficObjects.h"
#include "tests/sim/DispatcherFixture.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;

// One connection's command goes on in turns behind lazy work that does not
// end until let go (a family's catch-up); another connection's command comes
// meanwhile. Whether it is answered before the first one depends on what it
// reads and on what the first one may change, on either clock.
TEST(FigureWaitsTest, ACommandWaitsForTheCatchUpWorkItReadsAndForEarlierChangesOnly)
{
    enum class Earlier { Read, HttpStatus, AnalyserMade, Stop, UnplacedChange };
    enum class Later { IdlePortCounters, ReceiverCounters, StreamCounters, Change };
    struct Case {
        const char* name;
        Earlier earlier;
        Later later;
        bool answeredMeanwhile;
    };
    const std::vector<Case> cases = {
        // A port's receive counters stand on the streams' runs and the
        // lines alone.
        {"an idle port's counters behind a read", Earlier::Read, Later::IdlePortCounters, true},
        {"an idle port's counters behind an HTTP client's status", Earlier::HttpStatus, Later::IdlePortCounters, true},
        {"an idle port's counters behind an analyser's making", Earlier::AnalyserMade, Later::IdlePortCounters, true},
        {"an idle port's counters behind a stop of a stream into another line", Earlier::Stop, Later::IdlePortCounters,
         true},
        // A change's effects on the line read come first, and those of a
        // change that cannot say which lines it reaches.
        {"the receiver's counters behind a stop of the stream into it", Earlier::Stop, Later::ReceiverCounters, false},
        {"an idle port's counters behind a change of any line", Earlier::UnplacedChange, Later::IdlePortCounters,
         false},
        // A stream's counters are sampled by its history, whose boundaries
        // are lazy work.
        {"a stream's counters behind a read", Earlier::Read, Later::StreamCounters, false},
        {"a stream's counters behind an analyser's making", Earlier::AnalyserMade, Later::StreamCounters, false},
        {"a change behind a read", Earlier::Read, Later::Change, false},
        {"a change behind an HTTP client's status", Earlier::HttpStatus, Later::Change, false},
    };
    for (const ClockMode mode : {ClockMode::Manual, ClockMode::Real}) {
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (mode == ClockMode::Real ? ", real clock" : ", manual clock"));
            QueueFixture fixture(mode == ClockMode::Real ? RealClock() : ManualClock());
            const auto busy = fixture.open();
            const auto other = fixture.open();
            const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *other);
            const RemoteId stream = fixture.state.objects().all<StreamObject>().front()->id();
            using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
            const auto interfaces = fixture.call<Descriptors>(*other, WireName<Wire::Server::GetInterfaces>());
            const RemoteId idle = fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(),
                                                         interfaces.at(2).getInterfaceIds().at(0), std::string("idle"));
            const RemoteId httpClient = fixture.call<RemoteId>(*busy, WireName<Wire::HTTP::Client::Create>(), receiver);
            fixture.state.addCatchUp([log = fixture.log](TurnBudget&) {
                if (log->hold) {
                    throw ServeLater{};
                }
            });
            fixture.log->hold = true;

            ReplySlot earlier;
            switch (each.earlier) {
            case Earlier::Read:
                earlier = fixture.send(*busy, WireName<Wire::Stream::Results::GetCounters>(), Arguments(stream));
                break;
            case Earlier::HttpStatus:
                earlier = fixture.send(*busy, WireName<Wire::HTTP::Client::GetRequestStatus>(), Arguments(httpClient));
                break;
            case Earlier::AnalyserMade:
                earlier = fixture.send(*busy, WireName<Wire::OutOfSequence::Create>(), Arguments(receiver));
                break;
            case Earlier::Stop:
                earlier = fixture.send(*busy, WireName<Wire::Stream::Stop>(), Arguments(stream));
                break;
            case Earlier::UnplacedChange:
                earlier = fixture.send(*busy, "Test.Mark", Arguments(std::string("any line")));
                break;
            }
            ReplySlot later;
            switch (each.later) {
            case Later::IdlePortCounters:
                later = fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(idle));
                break;
            case Later::ReceiverCounters:
                later = fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(receiver));
                break;
            case Later::StreamCounters:
                later = fixture.send(*other, WireName<Wire::Stream::Results::GetCounters>(), Arguments(stream));
                break;
            case Later::Change:
                later = fixture.send(*other, WireName<Wire::Port::ResetCounters>(), Arguments(idle));
                break;
            }
            // The held catch-up keeps the loop busy: a bounded number of handlers.
            fixture.loop.restart();
            for (int handler = 0; handler < 1'000 && !later->has_value(); ++handler) {
                fixture.loop.run_one();
            }
            EXPECT_EQ(later->has_value(), each.answeredMeanwhile);
            EXPECT_FALSE(earlier->has_value());

            fixture.log->hold = false;
            fixture.runAll();
            EXPECT_TRUE(earlier->has_value());
            EXPECT_TRUE(later->has_value());
        }
    }
}

// A port's counters read in turns (its queued line worked out, split as finely
// as turns go) while another connection resets them, or removes the port:
// the change waits for the read, which counts the whole stretch, as it does
// in one piece.
TEST(FigureWaitsTest, AReadInTurnsIsNotOvertakenByAnotherConnectionsChangeOfWhatItReads)
{
    constexpr long long kStretchNs = 20'000'000;
    for (const std::string& change : {WireName<Wire::Port::ResetCounters>(), WireName<Wire::Port::Destroy>()}) {
        SCOPED_TRACE(change);
        QueueFixture fixture;
        const auto client = fixture.open();
        const auto other = fixture.open();
        const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
        fixture.state.clock().advance(kStretchNs);

        fixture.dispatcher.setTurnUnits(1);
        const std::string command = WireName<Wire::Port::Results::GetCounters>();
        const ReplySlot read = fixture.send(*client, command, Arguments(receiver));
        ASSERT_FALSE(read->has_value()) << "the read took one turn";
        const ReplySlot changed = fixture.send(*other, change, Arguments(receiver));
        fixture.runAll();
        ASSERT_TRUE(read->has_value());
        ASSERT_TRUE(changed->has_value());

        using Result = Korbalux::Communication::Port::Result;
        const Result counted =
            Korbalux::RPC::DecodeReply<Result>(command, read->value(), &Client::DefaultExceptionMapper);
        const long long* packets =
            counted.snapshot.unicast.find(Korbalux::Communication::Trigger::CounterId::PacketCount);
        ASSERT_NE(packets, nullptr);
        EXPECT_EQ(*packets, kStretchNs / kSlowFrameNs + 1) << "a full 1 Gbit/s line from the start";
    }
}

// While a port's counters are read in turns (its queued line worked out), a
// connection that made nothing opens and closes, as a script's discovery or
// a poller does: its close destroys nothing, so it waits for nobody, and an
// idle port's counters read after it are answered between the turns.
TEST(FigureWaitsTest, AnIdlePortsCountersGoBetweenTheTurnsOfAReadWhileAnEmptyConnectionCloses)
{
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "real clock" : "manual clock");
        QueueFixture fixture(real ? RealClock() : ManualClock());
        const auto client = fixture.open();
        const auto other = fixture.open();
        const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
        using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
        const auto interfaces = fixture.call<Descriptors>(*other, WireName<Wire::Server::GetInterfaces>());
        const RemoteId idle = fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(),
                                                     interfaces.at(2).getInterfaceIds().at(0), std::string("idle"));
        if (real) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            fixture.state.clock().advance(20'000'000);
        }

        fixture.dispatcher.setTurnUnits(1);
        const ReplySlot read = fixture.send(*client, WireName<Wire::Port::Results::GetCounters>(), Arguments(receiver));
        ASSERT_FALSE(read->has_value()) << "the read took one turn";
        auto passing = fixture.open();
        fixture.send(*passing, "RPC.Server.GetCommands", Arguments());
        fixture.closeConnection(passing);
        const ReplySlot idleRead = fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(idle));
        fixture.loop.restart();
        while (!idleRead->has_value() && fixture.loop.run_one() > 0) {
        }
        EXPECT_TRUE(idleRead->has_value());
        EXPECT_FALSE(read->has_value()) << "the read was done in one piece";
        fixture.runAll();
        EXPECT_TRUE(read->has_value());
    }
}

// A move of the manual clock over a queued line an analyser follows answers
// at once: what arrived meanwhile is handed out in the turns of the commands
// after it, another connection's commands answered between them.
TEST(FigureWaitsTest, AManualClockMoveLeavesItsHandOutToTheTurnsOfTheCommandsAfterIt)
{
    QueueFixture fixture(ManualClock());
    const auto client = fixture.open();
    const auto other = fixture.open();
    const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
    const RemoteId trigger = fixture.call<RemoteId>(*client, WireName<Wire::Trigger::CreateBasic>(), receiver);
    using Descriptors = std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor>;
    const auto interfaces = fixture.call<Descriptors>(*other, WireName<Wire::Server::GetInterfaces>());
    const RemoteId idle = fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(),
                                                 interfaces.at(2).getInterfaceIds().at(0), std::string("idle"));

    fixture.dispatcher.setTurnUnits(1);
    const ReplySlot moved = fixture.send(*client, "Sim.Clock.Advance", Arguments(20'000'000LL));
    EXPECT_TRUE(moved->has_value());
    const traffic::ReceiveLine& line = *fixture.state.traffic().receiveLine(receiver);
    EXPECT_LT(line.queuedThroughNs().value_or(0), fixture.state.clock().nowNs() - 10'000'000)
        << "the move worked the line out in one piece";
    const ReplySlot read = fixture.send(*client, WireName<Wire::Trigger::Results::GetCounters>(), Arguments(trigger));
    const ReplySlot idleRead = fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(idle));
    fixture.loop.restart();
    while (!idleRead->has_value() && fixture.loop.run_one() > 0) {
    }
    EXPECT_TRUE(idleRead->has_value());
    EXPECT_FALSE(read->has_value());
    fixture.runAll();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(line.queuedThroughNs(), fixture.state.clock().nowNs());
}

// An analyser put on a port whose queued line nobody read for a while; the
// clock moves on, and another connection reads the port's counters between
// the turns of the catch-up that first brings the line up for the analyser.
// The read waits for it: had it worked the line out first, the analyser
// would never be handed the frames between.
TEST(FigureWaitsTest, APortReadBetweenTheTurnsOfAnAnalysersFirstCatchUpLeavesItEveryFrame)
{
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "real clock" : "manual clock");
        QueueFixture fixture(real ? RealClock() : ManualClock());
        const auto client = fixture.open();
        const auto other = fixture.open();
        const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
        const auto pass = [&](long long ns) {
            if (real) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
            } else {
                fixture.state.clock().advance(ns);
            }
        };
        pass(20'000'000);
        const long long beforeMakingNs = fixture.state.clock().nowNs();
        const RemoteId trigger = fixture.call<RemoteId>(*client, WireName<Wire::Trigger::CreateBasic>(), receiver);
        const long long madeByNs = fixture.state.clock().nowNs();
        if (real) {
            pass(20'000'000);
        } else {
            fixture.call<long long>(*client, "Sim.Clock.Advance", 20'000'000LL);
        }

        fixture.dispatcher.setTurnUnits(1);
        const ReplySlot portRead =
            fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(receiver));
        fixture.runAll();
        ASSERT_TRUE(portRead->has_value());
        fixture.dispatcher.setTurnUnits(TurnBudget::kUnitsPerTurn);
        const auto counted =
            fixture.call<Wire::Trigger::Result>(*client, WireName<Wire::Trigger::Results::GetCounters>(), trigger);
        // Back to back on the full line since well before the trigger was made.
        const long long seen = *counted.counters.find(Wire::Trigger::CounterId::PacketCount);
        EXPECT_GE(seen, (counted.refreshTimestamp - madeByNs) / kSlowFrameNs - 1);
        EXPECT_LE(seen, (counted.refreshTimestamp - beforeMakingNs) / kSlowFrameNs + 1);
    }
}

} // namespace
} // namespace sim
