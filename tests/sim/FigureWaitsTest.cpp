// What a command waits for while another connection's command goes on in
// turns: the catch-up work it reads, and the effects of an earlier change, no
// more; and a read going on in turns is not overtaken by a later change of
// what it reads.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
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
    enum class Later { IdlePortCounters, StreamCounters, Change };
    struct Case {
        const char* name;
        bool earlierChanges;
        Later later;
        bool answeredMeanwhile;
    };
    const std::vector<Case> cases = {
        // A port's receive counters stand on the streams' runs alone.
        {"an idle port's counters behind a read", false, Later::IdlePortCounters, true},
        // Its effects come first.
        {"an idle port's counters behind a change", true, Later::IdlePortCounters, false},
        // A stream's counters are sampled by its history, whose boundaries
        // are lazy work.
        {"a stream's counters behind a read", false, Later::StreamCounters, false},
        {"a change behind a read", false, Later::Change, false},
    };
    for (const ClockMode mode : {ClockMode::Manual, ClockMode::Real}) {
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (mode == ClockMode::Real ? ", real clock" : ", manual clock"));
            SimConfig config = mode == ClockMode::Real ? RealClock() : ManualClock();
            QueueFixture fixture(config);
            const auto busy = fixture.open();
            const auto other = fixture.open();
            fixture.log->hold = false;
            const RemoteId interfaceId = fixture.firstTrafficInterface(*other);
            const RemoteId idle =
                fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(), interfaceId, std::string("idle"));
            const RemoteId sender =
                fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(), interfaceId, std::string("out"));
            const RemoteId stream = fixture.call<RemoteId>(*other, WireName<Wire::Stream::Create>(), sender);
            fixture.state.addCatchUp([log = fixture.log](TurnBudget&) {
                if (log->hold) {
                    throw ServeLater{};
                }
            });
            fixture.log->hold = true;

            const ReplySlot earlier =
                each.earlierChanges
                    ? fixture.send(*busy, WireName<Wire::Stream::Stop>(), Arguments(stream))
                    : fixture.send(*busy, WireName<Wire::Stream::Results::GetCounters>(), Arguments(stream));
            ReplySlot later;
            switch (each.later) {
            case Later::IdlePortCounters:
                later = fixture.send(*other, WireName<Wire::Port::Results::GetCounters>(), Arguments(idle));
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

} // namespace
} // namespace sim
