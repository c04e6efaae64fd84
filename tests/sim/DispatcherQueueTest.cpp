// The requests a connection sends behind one served in turns: served in order,
// in turns of their own, a bounded number of them held at a time, and every
// one of them run when the connection closes before they were. The dispatcher
// is driven by hand here: requests go in as a session's reader hands them
// over, and the loop runs one handler at a time, so that each order below is
// the only one possible.

#include "sim/Dispatcher.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/MessageSession.h"
#include "rpc/ReplyDecoding.h"
#include "rpc/Serialization.h"
#include "sim/ServeLater.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "tests/sim/DispatcherFixture.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Frame.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Interface.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::RPC::MessageProtocol::AbstractMessageSession;

// ---- A connection that closes ----------------------------------------------------

// What a connection sent before it closed runs, in order, as a real server's
// would: the request in turns at the close, those behind it (one going on in
// turns itself), and their effects stay on a server that keeps a closed
// connection's objects. The release comes after them, and the journal lists
// them.
TEST(DispatcherQueueTest, AClosingConnectionsRequestsAllRunInOrderBeforeItsRelease)
{
    SimConfig config = ManualClock();
    config.keepClosedConnectionObjects = true;
    QueueFixture fixture(config);
    auto closing = fixture.open();
    const std::uint64_t id = closing->getId();
    const RemoteId interface = fixture.firstTrafficInterface(*closing);
    const auto port = fixture.call<RemoteId>(*closing, WireName<Wire::Port::Create>(), interface, std::string("me"));
    const auto ipv4 = fixture.call<RemoteId>(*closing, WireName<Wire::IPv4::AddIPv4Protocol>(), port);
    const auto stream = fixture.call<RemoteId>(*closing, WireName<Wire::Stream::Create>(), port);

    std::vector<ReplySlot> replies = {
        fixture.send(*closing, "Test.Turns", Arguments(3LL)),
        fixture.send(*closing, WireName<Wire::Stream::Destroy>(), Arguments(stream)),
        fixture.send(*closing, WireName<Wire::IPv4::SetIP>(), Arguments(ipv4, std::string("10.0.0.9"))),
        fixture.send(*closing, "Test.Turns", Arguments(2LL)),
        fixture.send(*closing, WireName<Wire::Port::SetMDL>(), Arguments(port, 1000)),
        fixture.send(*closing, "Test.Mark", Arguments(std::string("last"))),
    };
    fixture.closeConnection(closing);
    EXPECT_FALSE(fixture.released(id));
    fixture.runAll();

    EXPECT_TRUE(fixture.released(id));
    EXPECT_EQ(fixture.log->ran, (std::vector<std::string>{"turns 3", "turns 2", "last"}));
    for (const ReplySlot& reply : replies) {
        EXPECT_TRUE(reply->has_value());
    }
    EXPECT_FALSE(fixture.state.objects().contains(ObjectKey::Of(stream)));
    const auto reader = fixture.open();
    EXPECT_EQ(fixture.call<std::string>(*reader, WireName<Wire::IPv4::GetIP>(), ipv4), "10.0.0.9");
    EXPECT_EQ(fixture.call<int>(*reader, WireName<Wire::Port::GetMDL>(), port), 1000);

    const std::vector<std::string> journal = fixture.journal(id);
    ASSERT_GE(journal.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(journal.end() - 6, journal.end()),
              (std::vector<std::string>{"Test.Turns", WireName<Wire::Stream::Destroy>(), WireName<Wire::IPv4::SetIP>(),
                                        "Test.Turns", WireName<Wire::Port::SetMDL>(), "Test.Mark"}));
    // What the requests in turns kept went once they answered.
    EXPECT_EQ(fixture.token.use_count(), 1);
}

// A close fault ends the connection on receipt: what the connection sent
// after that request never runs, though it already waited in the queue.
TEST(DispatcherQueueTest, AfterACloseFaultNothingTheConnectionQueuedRuns)
{
    QueueFixture fixture;
    auto closing = fixture.open();
    const std::uint64_t id = closing->getId();
    fixture.state.faults().add(Fault::Close("Test.Quit"));

    fixture.send(*closing, "Test.Turns", Arguments(2LL));
    fixture.send(*closing, "Test.Mark", Arguments(std::string("before")));
    fixture.send(*closing, "Test.Quit", Arguments());
    fixture.send(*closing, "Test.Mark", Arguments(std::string("after")));
    fixture.runAll();
    EXPECT_TRUE(closing->closeAsked);
    fixture.closeConnection(closing);
    fixture.runAll();

    EXPECT_TRUE(fixture.released(id));
    EXPECT_EQ(fixture.log->ran, (std::vector<std::string>{"turns 2", "before"}));
    const std::vector<std::string> journal = fixture.journal(id);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Test.Mark"), 1);
}

// At shutdown a request going on in turns goes with the queue, and what it
// kept with it, though its connection never closed.
TEST(DispatcherQueueTest, ARequestInTurnsAndWhatItKeptGoAtShutdown)
{
    QueueFixture fixture;
    const auto session = fixture.open();
    fixture.send(*session, "Test.Turns", Arguments(1LL << 40));
    fixture.send(*session, "Test.Mark", Arguments(std::string("behind")));
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.token.use_count() == 2; }));

    fixture.dispatcher.dropPending();
    constexpr int kMostHandlers = 1000;
    int handlers = 0;
    fixture.loop.restart();
    while (handlers < kMostHandlers && fixture.loop.run_one() > 0) {
        ++handlers;
    }
    EXPECT_LT(handlers, kMostHandlers);
    EXPECT_EQ(fixture.token.use_count(), 1);
    EXPECT_TRUE(fixture.log->ran.empty());
}

// ---- A backlog --------------------------------------------------------------------

// The requests waiting behind one served in turns are served in turns too:
// with the smallest budget, another connection's request that came once the
// long one answered is served before the backlog is through. The backlog
// keeps its order.
TEST(DispatcherQueueTest, ABacklogIsServedInTurnsWithOtherConnectionsServedBetween)
{
    QueueFixture fixture;
    fixture.dispatcher.setTurnUnits(1);
    const auto busy = fixture.open();
    const auto other = fixture.open();
    const ReplySlot turns = fixture.send(*busy, "Test.Turns", Arguments(2LL));
    std::vector<std::string> backlog;
    for (int request = 1; request <= 5; ++request) {
        backlog.push_back("backlog " + std::to_string(request));
        fixture.send(*busy, "Test.Mark", Arguments(backlog.back()));
    }
    ASSERT_TRUE(fixture.runUntil([&] { return turns->has_value(); }));

    // Arrives on the loop now, as a read of the other connection would.
    ReplySlot otherReply;
    boost::asio::post(fixture.loop,
                      [&] { otherReply = fixture.send(*other, "Test.Mark", Arguments(std::string("other"))); });
    fixture.runAll();

    ASSERT_TRUE(otherReply && otherReply->has_value());
    std::vector<std::string> ran = fixture.log->ran;
    const auto at = [&](const std::string& label) { return std::find(ran.begin(), ran.end(), label) - ran.begin(); };
    EXPECT_LT(at("other"), at(backlog.back()));
    ran.erase(std::find(ran.begin(), ran.end(), "other"));
    backlog.insert(backlog.begin(), "turns 2");
    EXPECT_EQ(ran, backlog);
}

// A read of what only commands set (the clock, a setting, the version, the
// commands served, a history's interval) needs no lazy work done first:
// another connection's is answered while a catch-up goes on in turns, where
// a command that reads figures waits for its end.
TEST(DispatcherQueueTest, ReadsOfWhatOnlyCommandsSetGoBetweenACatchUpsTurns)
{
    QueueFixture fixture;
    const auto busy = fixture.open();
    const auto other = fixture.open();
    fixture.log->hold = false;
    const RemoteId interfaceId = fixture.firstTrafficInterface(*other);
    const RemoteId port =
        fixture.call<RemoteId>(*other, WireName<Wire::Port::Create>(), interfaceId, std::string("a@b"));
    const RemoteId stream = fixture.call<RemoteId>(*other, WireName<Wire::Stream::Create>(), port);
    fixture.state.addCatchUp([log = fixture.log](TurnBudget&) {
        if (log->hold) {
            throw ServeLater{};
        }
    });
    fixture.log->hold = true;

    const ReplySlot figure = fixture.send(*busy, "Test.Mark", Arguments(std::string("figure")));
    std::vector<std::pair<std::string, RecursiveAttribute>> reads = {
        {WireName<Wire::Server::GetCurrentTimestamp>(), Arguments()},
        {WireName<Wire::Interface::GetSpeed>(), Arguments(interfaceId)},
        {WireName<Wire::Server::GetVersion>(), Arguments()},
        {"RPC.Server.GetCommands", Arguments()},
        {WireName<Wire::Stream::Results::GetIntervalDuration>(), Arguments(stream)},
    };
    std::vector<ReplySlot> replies(reads.size());
    ReplySlot otherFigure;
    boost::asio::post(fixture.loop, [&] {
        for (std::size_t k = 0; k < reads.size(); ++k) {
            replies[k] = fixture.send(*other, reads[k].first, reads[k].second);
        }
        otherFigure = fixture.send(*other, "Test.Mark", Arguments(std::string("other figure")));
    });
    // The held catch-up keeps the loop busy: a bounded number of handlers.
    fixture.loop.restart();
    for (int handler = 0; handler < 10'000 && !(replies.back() && replies.back()->has_value()); ++handler) {
        fixture.loop.run_one();
    }
    for (std::size_t k = 0; k < reads.size(); ++k) {
        EXPECT_TRUE(replies[k] && replies[k]->has_value()) << reads[k].first;
    }
    EXPECT_FALSE(figure->has_value());
    EXPECT_FALSE(otherFigure->has_value());

    fixture.log->hold = false;
    fixture.runAll();
    EXPECT_TRUE(figure->has_value());
    EXPECT_TRUE(otherFigure->has_value());
}

// ---- The moment a command takes effect ---------------------------------------------

// On the real clock, the work before a command goes on in turns to the moment
// the command reached the server, however long that work takes, and no
// further: every turn sees the clock at that moment.
TEST(DispatcherQueueTest, ACatchUpOnTheRealClockEndsAtItsRequestsMoment)
{
    QueueFixture fixture(RealClock());
    const auto client = fixture.open();
    auto seen = std::make_shared<std::vector<long long>>();
    fixture.state.addCatchUp([log = fixture.log, seen, &fixture](TurnBudget&) {
        if (!log->hold) {
            return;
        }
        seen->push_back(fixture.state.clock().nowNs());
        if (seen->size() < 5) {
            // A turn's work, on a clock that moves meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            throw ServeLater{};
        }
    });

    const long long before = SystemNowNs();
    const ReplySlot figure = fixture.send(*client, "Test.Mark", Arguments(std::string("figure")));
    const long long sent = SystemNowNs();
    fixture.runAll();

    ASSERT_TRUE(figure->has_value());
    // A busy machine may have the work looked at once more: still at the
    // request's moment.
    ASSERT_GE(seen->size(), 5u);
    for (long long atNs : *seen) {
        EXPECT_EQ(atNs, seen->front());
    }
    EXPECT_GE(seen->front(), before);
    EXPECT_LE(seen->front(), sent);
}

// A stream started, then stopped while the work before the stop goes on for
// a while, sends what the time between the two commands' arrivals allows:
// the stop takes effect when it arrived, not when it was served.
TEST(DispatcherQueueTest, AStopOnTheRealClockTakesEffectWhenItArrived)
{
    constexpr long long kGapNs = 10'000;
    QueueFixture fixture(RealClock());
    const auto client = fixture.open();
    fixture.log->hold = false;
    const RemoteId interfaceId = fixture.firstTrafficInterface(*client);
    const RemoteId port =
        fixture.call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaceId, std::string("a@b"));
    const RemoteId stream = fixture.call<RemoteId>(*client, WireName<Wire::Stream::Create>(), port);
    fixture.send(*client, WireName<Wire::Stream::SetNumberOfFrames>(), Arguments(stream, -1LL));
    fixture.send(*client, WireName<Wire::Stream::SetInterFrameGap>(), Arguments(stream, kGapNs));
    const RemoteId frame = fixture.call<RemoteId>(*client, WireName<Wire::Frame::Create>(), stream);
    fixture.send(*client, WireName<Wire::Frame::SetBytes>(), Arguments(frame, std::vector<unsigned char>(60, 0x02)));
    fixture.runAll();
    fixture.state.addCatchUp([log = fixture.log](TurnBudget&) {
        if (log->hold) {
            throw ServeLater{};
        }
    });

    const long long before = SystemNowNs();
    const ReplySlot start = fixture.send(*client, WireName<Wire::Stream::Start>(), Arguments(stream));
    fixture.runAll();
    fixture.log->hold = true;
    const ReplySlot stop = fixture.send(*client, WireName<Wire::Stream::Stop>(), Arguments(stream));
    const long long sent = SystemNowNs();
    // The work before the stop takes a while, in turns.
    fixture.loop.restart();
    for (int turn = 0; turn < 30; ++turn) {
        fixture.loop.run_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fixture.log->hold = false;
    fixture.runAll();
    ASSERT_TRUE(start->has_value());
    ASSERT_TRUE(stop->has_value());
    EXPECT_FALSE(fixture.state.traffic().isTransmitting(fixture.state.objects().get<StreamObject>(stream),
                                                        fixture.state.clock().nowNs()));

    const long long packets = fixture.state.traffic().packetsSent(fixture.state.objects().get<StreamObject>(stream),
                                                                  fixture.state.clock().nowNs());
    EXPECT_GT(packets, 0);
    EXPECT_LE(packets, (sent - before) / kGapNs + 1) << "sent after the stop arrived";
}

// That port's counters, first read after a stretch nobody watched: the read
// works the line's frames out in turns, the line part-way between two of
// them, another connection's clock read answered meanwhile, and it counts
// what it counts in one piece.
TEST(DispatcherQueueTest, AReadOfAQueuedLineNobodyWatchedGoesInTurnsAndCountsAsInOnePiece)
{
    constexpr long long kStretchNs = 50'000'000;
    struct Outcome {
        std::string reply;
        long long received = 0;
        bool answeredBetween = false;
        bool partWay = false;
    };
    const auto readAfterStretch = [&](long long turnUnits) {
        QueueFixture fixture;
        const auto client = fixture.open();
        const auto other = fixture.open();
        const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
        const long long startNs = fixture.state.clock().nowNs();
        const long long nowNs = fixture.state.clock().advance(kStretchNs);

        fixture.dispatcher.setTurnUnits(turnUnits);
        Outcome outcome;
        const ReplySlot read = fixture.send(*client, WireName<Wire::Port::Results::GetCounters>(), Arguments(receiver));
        const ReplySlot clock = fixture.send(*other, WireName<Wire::Server::GetCurrentTimestamp>(), Arguments());
        outcome.answeredBetween = clock->has_value() && !read->has_value();
        const traffic::ReceiveLine* line = fixture.state.traffic().receiveLine(receiver);
        EXPECT_TRUE(fixture.runUntil([&] {
            const std::optional<long long> through = line->queuedThroughNs();
            outcome.partWay = outcome.partWay || (through && *through > startNs && *through < nowNs);
            return read->has_value();
        }));
        outcome.reply = read->value_or("");
        outcome.received = fixture.state.traffic().receiveCounters(receiver, nowNs).unicastPackets;
        EXPECT_EQ(outcome.received, kStretchNs / kSlowFrameNs + 1) << "a full 1 Gbit/s line from the start";
        return outcome;
    };

    const Outcome inTurns = readAfterStretch(1);
    EXPECT_TRUE(inTurns.answeredBetween);
    EXPECT_TRUE(inTurns.partWay) << "the line's frames were worked out in one piece";
    const Outcome inOnePiece = readAfterStretch(std::numeric_limits<long long>::max() / 4);
    EXPECT_FALSE(inOnePiece.answeredBetween);
    EXPECT_EQ(inTurns.reply, inOnePiece.reply);
    EXPECT_EQ(inTurns.received, inOnePiece.received);
}

// On the real clock, a reset of that port's counters goes in turns the same
// way, and takes effect at its moment: another connection's read of the port,
// which arrives meanwhile, waits for it and counts from the reset.
TEST(DispatcherQueueTest, AResetOfAQueuedLineInTurnsTakesEffectBeforeALaterRead)
{
    QueueFixture fixture(RealClock());
    const auto client = fixture.open();
    const auto other = fixture.open();
    const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    fixture.dispatcher.setTurnUnits(1);
    const long long beforeResetNs = SystemNowNs();
    const ReplySlot reset = fixture.send(*client, WireName<Wire::Port::ResetCounters>(), Arguments(receiver));
    ASSERT_FALSE(reset->has_value()) << "the reset took one turn";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string command = WireName<Wire::Port::Results::GetCounters>();
    const ReplySlot read = fixture.send(*other, command, Arguments(receiver));
    fixture.runAll();
    ASSERT_TRUE(reset->has_value());
    using Result = Korbalux::Communication::Port::Result;
    const Result counted =
        Korbalux::RPC::DecodeReply<Result>(command, read->value_or(""), &Client::DefaultExceptionMapper);
    const long long* packets = counted.snapshot.unicast.find(Korbalux::Communication::Trigger::CounterId::PacketCount);
    ASSERT_NE(packets, nullptr);
    EXPECT_GT(*packets, 0);
    EXPECT_LE(*packets, (counted.refreshTimestamp - beforeResetNs) / kSlowFrameNs + 1) << "counted before the reset";
}

// On the real clock, an analyser put on that port after a stretch nobody
// watched: the receive hooks start to follow the line, whose frames up to
// where they stand are first worked out in turns of the next catch-up.
TEST(DispatcherQueueTest, ALineTheReceiveHooksStartToFollowIsBroughtUpInTurns)
{
    QueueFixture fixture(RealClock());
    const auto client = fixture.open();
    const RemoteId receiver = StartLineRateIntoSlowPort(fixture, *client);
    const traffic::ReceiveLine* line = fixture.state.traffic().receiveLine(receiver);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const long long beforeAnalyserNs = SystemNowNs();
    fixture.call<RemoteId>(*client, WireName<Wire::OutOfSequence::Create>(), receiver);
    fixture.dispatcher.setTurnUnits(1);
    const ReplySlot read = fixture.send(*client, WireName<Wire::Port::Results::GetCounters>(), Arguments(receiver));
    ASSERT_FALSE(read->has_value());
    ASSERT_TRUE(line->queuedThroughNs());
    EXPECT_LT(*line->queuedThroughNs(), beforeAnalyserNs) << "the stretch was worked out in one piece";
    fixture.runAll();
    EXPECT_TRUE(read->has_value());
}

// While a connection has its most requests (or bytes) waiting, the session
// is asked to hand over nothing more; it is let go on as the queue empties,
// and every request is then served, in order, the queue never over its
// bound.
TEST(DispatcherQueueTest, AConnectionsQueueStaysWithinItsBoundAndLosesNothing)
{
    struct Row {
        const char* name;
        std::size_t labelBytes;
        std::size_t requests;
    };
    const std::vector<Row> rows = {
        {"small requests: bounded by their number", 8, 3 * Dispatcher::kMaxWaitingRequests},
        {"large requests: bounded by their bytes", 64 * 1024, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QueueFixture fixture;
        const auto session = fixture.open();
        const std::uint64_t id = session->getId();
        fixture.send(*session, "Test.Held", Arguments());
        const auto label = [&](std::size_t request) {
            std::string text = std::to_string(request);
            return text + std::string(row.labelBytes - text.size(), '.');
        };
        const std::size_t payloadBytes = QueueFixture::Payload("Test.Mark", Arguments(label(0))).size();
        const auto withinBound = [&] {
            const std::size_t waiting = fixture.dispatcher.waitingCount(id);
            // The request that reached the byte bound is the last one let in.
            return waiting <= Dispatcher::kMaxWaitingRequests &&
                   (waiting == 0 || (waiting - 1) * payloadBytes < Dispatcher::kMaxWaitingBytes);
        };

        std::vector<ReplySlot> replies;
        std::vector<std::string> expected = {"held"};
        const auto handOver = [&] {
            expected.push_back(label(replies.size()));
            replies.push_back(fixture.send(*session, "Test.Mark", Arguments(expected.back())));
        };
        while (!session->paused && replies.size() < row.requests) {
            handOver();
        }
        ASSERT_TRUE(session->paused);
        const std::size_t waiting = fixture.dispatcher.waitingCount(id);
        EXPECT_TRUE(waiting == Dispatcher::kMaxWaitingRequests ||
                    waiting * payloadBytes >= Dispatcher::kMaxWaitingBytes);
        EXPECT_TRUE(withinBound());

        fixture.log->hold = false;
        fixture.loop.restart();
        bool bounded = true;
        for (;;) {
            if (!session->paused && replies.size() < row.requests) {
                handOver();
            } else if (fixture.loop.run_one() == 0) {
                break;
            }
            bounded = bounded && withinBound();
        }
        EXPECT_TRUE(bounded);
        EXPECT_EQ(fixture.log->ran, expected);
        EXPECT_TRUE(
            std::all_of(replies.begin(), replies.end(), [](const ReplySlot& reply) { return reply->has_value(); }));
        EXPECT_EQ(fixture.dispatcher.waitingCount(id), 0u);
        EXPECT_FALSE(session->paused);
    }
}

// Through the simulator's own sockets: a client that pipelines many requests
// behind one served in turns finds them all answered, in order, while the
// server held at most its bound of them at a time.
TEST(DispatcherQueueTest, APipelinedBacklogIsAnsweredInOrderWithAtMostTheBoundHeld)
{
    // The loop thread alone touches these while the server runs.
    struct Seen {
        bool hold = true;
        std::size_t mostWaiting = 0;
        std::vector<long long> order;
    };
    auto seen = std::make_shared<Seen>();
    SimConfig config;
    config.extraCommands.push_back([seen](CommandTable& table) {
        const auto note = [seen](CommandContext& context) {
            seen->mostWaiting = std::max(seen->mostWaiting, context.dispatcher.waitingCount(context.connection.id()));
        };
        table.add("Test.Held", [seen, note](CommandContext& context) -> long long {
            note(context);
            if (seen->hold) {
                throw ServeLater{};
            }
            return 0;
        });
        table.add("Test.Mark", [seen, note](CommandContext& context, long long request) {
            note(context);
            seen->order.push_back(request);
            return request;
        });
    });
    SimServer server(config);
    const auto client = Connect(server);
    const long long requests = 4 * Dispatcher::kMaxWaitingRequests;

    std::future<std::string> held = Send(*client, "Test.Held", Arguments());
    std::vector<std::future<std::string>> marks;
    for (long long request = 0; request < requests; ++request) {
        marks.push_back(Send(*client, "Test.Mark", Arguments(request)));
    }
    const auto mostWaiting = [&] { return server.withState([&](SimState&) { return seen->mostWaiting; }); };
    const auto patience = std::chrono::steady_clock::now() + kGenerous;
    while (mostWaiting() < Dispatcher::kMaxWaitingRequests && std::chrono::steady_clock::now() < patience) {
    }
    server.withState([&](SimState&) { seen->hold = false; });

    Decode<long long>(held);
    std::vector<long long> expected;
    for (long long request = 0; request < requests; ++request) {
        EXPECT_EQ(Decode<long long>(marks[request]), request);
        expected.push_back(request);
    }
    server.withState([&](SimState&) {
        EXPECT_EQ(seen->order, expected);
        EXPECT_EQ(seen->mostWaiting, Dispatcher::kMaxWaitingRequests);
    });
}

} // namespace
} // namespace sim
