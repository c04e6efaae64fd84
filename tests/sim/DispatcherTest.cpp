/*
 * Exercises the request path of a SimServer end to end: clients connect, send commands by Call,
 * which waits for the reply, or by Send, which returns a future, and the tests then check the
 * replies, the journal and the state read through withState. Extra handlers are registered in a
 * SimConfig before the server is made from it. Faults are added before the request they are meant
 * to meet, and one without a count is used up by its first match. Connecting itself sends
 * "RPC.Server.GetCommands", which is why that name leads each connection's journal. Handlers that
 * throw ServeLater are run again in later turns until they answer.
 */
#include "sim/Dispatcher.h"

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/ServeLater.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"

namespace sim {
namespace {

using namespace sim::testing;
using namespace std::chrono_literals;

// Keeps the order of the entries, so comparing the result checks the order of the commands as well
// as their names.
std::vector<std::string> Commands(const std::vector<JournalEntry>& entries)
{
    std::vector<std::string> commands;
    for (const JournalEntry& entry : entries) {
        commands.push_back(entry.command);
    }
    return commands;
}

// Looks into the state itself rather than at a reply, so it tells whether a Port Create command
// really ran even where its answer was replaced, held back or lost.
std::size_t PortCount(SimServer& server)
{
    return server.withState([](SimState& state) { return state.objects().all<PortObject>().size(); });
}

// Polls without blocking. A false only means that nothing has arrived yet, so the tests first wait
// for the answer to a request sent later, which shows that the server already got past this one.
bool Ready(std::future<std::string>& reply) { return reply.wait_for(0s) == std::future_status::ready; }

// A per-object command of a later family, so that "/Batch" replies exist.
SimConfig WithRecordCommand()
{
    SimConfig config;
    config.extraCommands.push_back([](CommandTable& table) {
        // Registers a handler for one object, which clients then reach for a list of ids as
        // "Test.GetRecord/Batch". The record repeats its id so that a dropped or doubled record
        // can be told from the others.
        table.addBatched("Test.GetRecord", [](CommandContext&, const RemoteId& id) {
            return std::make_tuple(id, std::string("record"));
        });
    });
    return config;
}

// ---- Journal -------------------------------------------------------------------

TEST(DispatcherTest, TheJournalKeepsEachConnectionsCommandsArgumentsAndOrder)
{
    SimConfig config;
    config.testControl = true;
    SimServer server(config);
    const auto first = Connect(server);
    // Taken before the next Connect, since afterwards the newest connection would be the second
    // one.
    const std::uint64_t firstId = NewestConnection(server);
    const auto second = Connect(server);
    const std::uint64_t secondId = NewestConnection(server);
    // This goes over the wire as well: it is the GetInterfaces entry expected in the second
    // connection's journal, between the discovery request and the Create.
    const RemoteId interface = TrafficInterfaces(*second).at(0);

    Call<long long>(*first, WireName<Wire::Server::GetCurrentTimestamp>());
    Call<RemoteId>(*second, WireName<Wire::Port::Create>(), interface, std::string("me@host"));
    Call<long long>(*first, "Sim.Clock.Get"); // control commands stay out
    // Under this profile the server refuses GetSeries, which provides a request that fails but
    // still has to be recorded.
    server.setProfile(Profile::Legacy);
    RemoteError(*first, WireName<Wire::Server::GetSeries>()); // refused, yet recorded

    const std::vector<JournalEntry> firstJournal = server.journal(firstId);
    EXPECT_EQ(Commands(firstJournal),
              (std::vector<std::string>{"RPC.Server.GetCommands", WireName<Wire::Server::GetCurrentTimestamp>(),
                                        WireName<Wire::Server::GetSeries>()}));
    const std::vector<JournalEntry> secondJournal = server.journal(secondId);
    ASSERT_EQ(Commands(secondJournal),
              (std::vector<std::string>{"RPC.Server.GetCommands", WireName<Wire::Server::GetInterfaces>(),
                                        WireName<Wire::Port::Create>()}));
    EXPECT_EQ(secondJournal[2].connection, secondId);
    // An entry holds the arguments in packed form, so they are extracted into a tuple of the types
    // that were sent, in the same order.
    const auto [id, identity] = Korbalux::RPC::Extract<std::tuple<RemoteId, std::string>>(secondJournal[2].arguments);
    EXPECT_EQ(id, interface);
    EXPECT_EQ(identity, "me@host");

    const std::vector<JournalEntry> all = server.journal();
    // Without a connection id the journal spans both connections, here 3 + 3 = 6 entries. Equal
    // sizes also show that no control command hides in the joint list.
    EXPECT_EQ(all.size(), firstJournal.size() + secondJournal.size());
    // Starts at 1 because each entry is compared with the one before it. Strictly rising numbers
    // mean that no two entries share one, whichever connection they came from.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i - 1].sequence, all[i].sequence);
    }
    // Interleaving across connections shows in the sequence numbers.
    EXPECT_LT(firstJournal[1].sequence, secondJournal[2].sequence);
    EXPECT_LT(secondJournal[2].sequence, firstJournal[2].sequence);
}

TEST(DispatcherTest, TheJournalOfAClosedConnectionStaysUntilCleared)
{
    SimServer server;
    auto client = Connect(server);
    const std::uint64_t id = NewestConnection(server);
    Call<std::string>(*client, WireName<Wire::Server::GetVersion>());
    // Destroying the client ends the connection from its side, and the server learns of it in its
    // own time. Hence the wait before the journal is read: otherwise the test might look at a
    // connection that is still open.
    client.reset();
    ASSERT_TRUE(server.waitUntilClosed(id, kGenerous));

    EXPECT_EQ(Commands(server.journal(id)),
              (std::vector<std::string>{"RPC.Server.GetCommands", WireName<Wire::Server::GetVersion>()}));
    server.clearJournal();
    EXPECT_TRUE(server.journal().empty());
}

TEST(DispatcherTest, SecretArgumentsAreMaskedInTheJournal)
{
    // Refused (no PPP object 7), yet recorded, and masked all the same.
    SimServer server;
    const auto client = Connect(server);
    RemoteError(*client, "PPP.PAP.SetConfig", RemoteId(7), std::string("peer"), std::string("hunter2"));
    RemoteError(*client, "PPP.CHAP.SetSecret", RemoteId(7), std::string("s3cret"));

    const std::vector<JournalEntry> journal = server.journal();
    // The discovery request is entry 0, so the two refused commands are entries 1 and 2.
    ASSERT_EQ(journal.size(), 3u);
    const auto pap = Korbalux::RPC::Extract<std::tuple<RemoteId, std::string, std::string>>(journal[1].arguments);
    // The mask takes the place of the secret alone. The object id and the peer name stay readable,
    // and the arguments keep their number and types, so they still extract as the command's own
    // tuple.
    EXPECT_EQ(pap, std::make_tuple(RemoteId(7), std::string("peer"), std::string(kMaskedText)));
    const auto chap = Korbalux::RPC::Extract<std::tuple<RemoteId, std::string>>(journal[2].arguments);
    EXPECT_EQ(chap, std::make_tuple(RemoteId(7), std::string(kMaskedText)));
}

// ---- Faults that answer instead of the command -----------------------------------

TEST(DispatcherTest, AnExceptionFaultAnswersWithAnyNamesAndMessageAndTheCommandDoesNotRun)
{
    SimServer server;
    const auto client = Connect(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    // The names go out as a list, and the check below expects all three back in this order,
    // including one that stands for no known class.
    server.addFault(Fault::Throw(WireName<Wire::Port::Create>(), {"DomainError", "ConfigError", "NoSuchClass"},
                                 "refused on purpose"));

    const Korbalux::RPC::Exception error =
        RemoteError(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));
    EXPECT_EQ(Names(error), (std::vector<std::string>{"DomainError", "ConfigError", "NoSuchClass"}));
    EXPECT_EQ(error.getMessage(), "refused on purpose");
    // An error reply alone would not prove that the command was skipped; the missing port does.
    EXPECT_EQ(PortCount(server), 0u);

    // Used up: the next request is served.
    Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));
    EXPECT_EQ(PortCount(server), 1u);
}

TEST(DispatcherTest, AResultCodeFaultAnswersWithThatCode)
{
    SimServer server;
    const auto client = Connect(server);
    server.addFault(Fault::Code(WireName<Wire::Server::GetVersion>(), 102));

    // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE covers
    // the case where the call returns normally and the catch block is never entered.
    try {
        Call<std::string>(*client, WireName<Wire::Server::GetVersion>());
        ADD_FAILURE() << "no error";
    } catch (const Client::BadResultCode& error) {
        EXPECT_EQ(error.getMessage(), "Malformed reply to Server.GetVersion: result code 102");
    }
}

TEST(DispatcherTest, ANoReplyFaultLeavesTheCallPendingWhileLaterCallsAreAnswered)
{
    SimServer server;
    const auto client = Connect(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    server.addFault(Fault::NoReply(WireName<Wire::Port::Create>()));

    // Send does not wait, which matters here: a Call would block on a reply that is not coming.
    std::future<std::string> unanswered =
        Send(*client, WireName<Wire::Port::Create>(), Arguments(interface, std::string("me@host")));
    // Served after the faulted request on the same connection.
    Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>());

    EXPECT_FALSE(Ready(unanswered));
    // This is what separates NoReply from Hold: a held command has run and only its answer waits,
    // while here no port was made.
    EXPECT_EQ(PortCount(server), 0u);
}

TEST(DispatcherTest, ACloseFaultEndsTheConnectionOnReceipt)
{
    SimServer server;
    const auto client = Connect(server);
    // The id is fetched while the connection is still open, to be able to wait for its end further
    // down.
    const std::uint64_t id = NewestConnection(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    server.addFault(Fault::Close(WireName<Wire::Port::Create>()));

    std::future<std::string> reply =
        Send(*client, WireName<Wire::Port::Create>(), Arguments(interface, std::string("me@host")));
    // The reply can no longer arrive once the connection is gone, so the pending future fails with
    // a connection error instead of staying open.
    EXPECT_THROW(Decode<RemoteId>(reply), Korbalux::RPC::Client::ConnectionError);
    EXPECT_TRUE(server.waitUntilClosed(id, kGenerous));
    EXPECT_EQ(PortCount(server), 0u);
}

// ---- Faults that change or delay the reply of a command that ran ------------------

TEST(DispatcherTest, ADelayedReplyLeavesNoEarlierThanTheDelayAndHoldsBackNothingElse)
{
    SimServer server;
    const auto client = Connect(server);
    // Delays are given in nanoseconds, so 50ms becomes 50,000,000.
    server.addFault(Fault::Delay(WireName<Wire::Server::GetVersion>(), std::chrono::nanoseconds(50ms).count()));
    // An hour is far beyond the length of the test. If a delay blocked the requests behind it, the
    // GetType call below would not return.
    server.addFault(Fault::Delay(WireName<Wire::Server::GetSeries>(), std::chrono::nanoseconds(1h).count()));

    // Taken before the request is sent, so the span measured at the end includes the whole delay.
    // Only a lower bound is checked, which a slow machine cannot break.
    const auto sent = std::chrono::steady_clock::now();
    std::future<std::string> delayed = Send(*client, WireName<Wire::Server::GetVersion>(), Arguments());
    std::future<std::string> parked = Send(*client, WireName<Wire::Server::GetSeries>(), Arguments());
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::Server::GetType>()), "TrafficServer 2100");

    EXPECT_EQ(Decode<std::string>(delayed), "2.21.0");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 50ms);
    EXPECT_FALSE(Ready(parked));
}

TEST(DispatcherTest, HeldRepliesLeaveTogetherOnceTheReleaseCountArrivesFromAnyConnection)
{
    SimServer server;
    const auto first = Connect(server);
    const auto second = Connect(server);
    // The release count of 3 is shared by all connections. The rule has to stay in force until
    // cleared, because by default it would catch the first GetVersion only and let the next ones
    // through.
    server.addFault(Fault::Hold(WireName<Wire::Server::GetVersion>(), 3).times(kUntilCleared));

    std::future<std::string> a = Send(*first, WireName<Wire::Server::GetVersion>(), Arguments());
    std::future<std::string> b = Send(*second, WireName<Wire::Server::GetVersion>(), Arguments());
    // Each connection serves in order: these prove the held requests arrived.
    Call<long long>(*first, WireName<Wire::Server::GetCurrentTimestamp>());
    Call<long long>(*second, WireName<Wire::Server::GetCurrentTimestamp>());
    EXPECT_EQ(server.heldReplies(), 2u);
    EXPECT_FALSE(Ready(a));
    EXPECT_FALSE(Ready(b));

    // The third held reply completes the count: 1 and 2 came from different connections, and this
    // one releases both of them along with itself.
    std::future<std::string> c = Send(*first, WireName<Wire::Server::GetVersion>(), Arguments());

    EXPECT_EQ(Decode<std::string>(a), "2.21.0");
    EXPECT_EQ(Decode<std::string>(b), "2.21.0");
    EXPECT_EQ(Decode<std::string>(c), "2.21.0");
    EXPECT_EQ(server.heldReplies(), 0u);
}

TEST(DispatcherTest, HeldRepliesWithoutACountLeaveWhenReleased)
{
    SimServer server;
    const auto client = Connect(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    // With a release count of 0 no number of arriving requests lets the reply go, so it waits for
    // releaseHeld().
    server.addFault(Fault::Hold(WireName<Wire::Port::Create>(), 0));

    std::future<std::string> held =
        Send(*client, WireName<Wire::Port::Create>(), Arguments(interface, std::string("me@host")));
    Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>());
    // The command ran; only its answer waits.
    EXPECT_EQ(PortCount(server), 1u);
    EXPECT_FALSE(Ready(held));

    // The return value is the number of replies let go, here the single Create.
    EXPECT_EQ(server.releaseHeld(), 1u);
    // The held answer is the real one, made when the command ran: its id leads to the port that
    // already existed during the hold.
    const RemoteId port = Decode<RemoteId>(held);
    EXPECT_TRUE(server.withState([&](SimState& state) { return state.objects().find<PortObject>(port) != nullptr; }));
}

TEST(DispatcherTest, AReplyHeldPastItsTimeLimitIsAnsweredWithATechnicalError)
{
    SimServer server;
    const auto client = Connect(server);
    // The count of 2 cannot be reached, as only one request is sent, so the limit of 20,000,000 ns
    // is what ends the hold.
    server.addFault(Fault::Hold(WireName<Wire::Server::GetVersion>(), 2, std::chrono::nanoseconds(20ms).count()));

    std::future<std::string> reply = Send(*client, WireName<Wire::Server::GetVersion>(), Arguments());
    try {
        Decode<std::string>(reply);
        ADD_FAILURE() << "no error";
    } catch (const Korbalux::RPC::Exception& error) {
        EXPECT_EQ(Names(error), std::vector<std::string>{"TechnicalError"});
        EXPECT_EQ(error.getMessage(), kHoldTimedOutText);
    }
    // A reply that ran into its limit no longer counts as held.
    EXPECT_EQ(server.heldReplies(), 0u);
}

TEST(DispatcherTest, ABatchRecordsFaultShortensOrLengthensTheRecordList)
{
    SimServer server(WithRecordCommand());
    const auto client = Connect(server);
    const std::vector<RemoteId> ids = {RemoteId(11), RemoteId(12), RemoteId(13)};
    using Record = std::tuple<RemoteId, std::string>;
    struct Row {
        const char* name;
        // Records to add to the reply or, if negative, to take off its end. Taking more than there
        // are leaves an empty list, as with 3 records and -5, and adding repeats the last record,
        // so +1 gives id 13 twice.
        int delta;
        std::vector<Record> expected;
    };
    const std::vector<Row> rows = {
        {"unchanged", 0, {{RemoteId(11), "record"}, {RemoteId(12), "record"}, {RemoteId(13), "record"}}},
        {"one short", -1, {{RemoteId(11), "record"}, {RemoteId(12), "record"}}},
        {"none left", -5, {}},
        {"one long",
         1,
         {{RemoteId(11), "record"}, {RemoteId(12), "record"}, {RemoteId(13), "record"}, {RemoteId(13), "record"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row with 0 runs without a fault and shows the plain reply the others are measured
        // against. Each fault is used up by its own row's call, so none carries over into the
        // next.
        if (row.delta != 0) {
            server.addFault(Fault::BatchRecords("Test.GetRecord/Batch", row.delta));
        }
        EXPECT_EQ(Call<std::vector<Record>>(*client, "Test.GetRecord/Batch", ids), row.expected);
    }
}

TEST(DispatcherTest, ABatchedCommandFailsWholeWhenOneObjectFails)
{
    SimConfig config = WithRecordCommand();
    config.extraCommands.push_back([](CommandTable& table) {
        // The lookup fails for an id that is not a port's, and that failure is what the second
        // batch below relies on.
        table.addBatched("Test.GetPort", [](CommandContext& context, const RemoteId& id) {
            return std::make_tuple(context.state.objects().get<PortObject>(id).identity);
        });
    });
    SimServer server(config);
    const auto client = Connect(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    const auto port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));

    using Record = std::tuple<std::string>;
    // The same id twice gives two records: duplicates in the list are not merged.
    EXPECT_EQ(Call<std::vector<Record>>(*client, "Test.GetPort/Batch", std::vector<RemoteId>{port, port}),
              (std::vector<Record>{{"me@host"}, {"me@host"}}));
    // The port comes first and could be answered, yet the reply is a single error naming the
    // failing id and holds no partial list. The interface's id is a valid id, but not that of a
    // port.
    const Korbalux::RPC::Exception error =
        RemoteError(*client, "Test.GetPort/Batch", std::vector<RemoteId>{port, interface});
    EXPECT_EQ(error.getMessage(), "Remote object not found: " + interface.toString());
}

// ---- Requests served in turns -------------------------------------------------------

// A request whose handler goes on in turns runs again, under the same request
// number, until it answers, and other connections are served between its
// turns: here it only answers once another connection's call saw it running.
TEST(DispatcherTest, ARequestServedInTurnsLetsOtherConnectionsInBetween)
{
    // The loop thread alone touches these while the server runs.
    struct Seen {
        long long turns = 0;
        bool seenRunning = false;
        std::set<std::uint64_t> requests;
    };
    // A cap that ends the request even if the other connection is never served, so that a failure
    // shows as a failed check instead of an endless run.
    constexpr long long kMostTurns = 100'000'000;
    auto seen = std::make_shared<Seen>();
    SimConfig config;
    config.extraCommands.push_back([seen](CommandTable& table) {
        table.add("Test.Long", [seen](CommandContext& context) {
            ++seen->turns;
            seen->requests.insert(context.request);
            // Throwing ServeLater ends this run without a reply and asks for another one. The
            // counters live outside the handler, so they carry over from run to run.
            if (!seen->seenRunning && seen->turns < kMostTurns) {
                throw ServeLater{};
            }
            return seen->turns;
        });
        table.add("Test.Quick", [seen](CommandContext&) {
            // Counts as having seen the long request only once that has had a turn. A quick call
            // served before it leaves the flag false, and the long one keeps going.
            seen->seenRunning = seen->seenRunning || seen->turns > 0;
            return seen->turns;
        });
    });
    SimServer server(config);
    const auto busy = Connect(server);
    const auto other = Connect(server);

    std::future<std::string> long_ = Send(*busy, "Test.Long", Arguments());
    long long turnsSeen = 0;
    // The first quick calls may overtake the long request and return 0, so they are repeated until
    // one reports a turn.
    for (int call = 0; call < 100'000 && turnsSeen == 0; ++call) {
        turnsSeen = Call<long long>(*other, "Test.Quick");
    }
    ASSERT_GT(turnsSeen, 0);
    const long long turns = Decode<long long>(long_);
    // The long request can only have gone on since the quick call looked, so its final count is no
    // smaller. Staying below the cap proves that it ended because it was seen, not because it ran
    // out.
    EXPECT_GE(turns, turnsSeen);
    EXPECT_LT(turns, kMostTurns);
    // Each run added its request number to a set, so a size of 1 means that all turns had the same
    // number. The set is read inside withState because the handlers fill it on the loop thread.
    EXPECT_EQ(server.withState([&](SimState&) { return seen->requests.size(); }), 1u);
}

// The requests a connection sends behind one served in turns wait for it, in
// the order sent, whatever they are (here one that would see the long one
// unfinished), while another connection is served between the turns.
TEST(DispatcherTest, ALaterRequestOfTheSameConnectionWaitsForOneServedInTurns)
{
    // The loop thread alone touches these while the server runs.
    struct Seen {
        long long turns = 0;
        bool done = false;
        bool otherServed = false;
        std::vector<std::string> order;
    };
    constexpr long long kMostTurns = 100'000'000;
    auto seen = std::make_shared<Seen>();
    SimConfig config;
    config.extraCommands.push_back([seen](CommandTable& table) {
        table.add("Test.Long", [seen](CommandContext&) {
            // The increment stands first in the condition so that every run is counted, including
            // the last one, which answers.
            if (++seen->turns < kMostTurns && !seen->otherServed) {
                throw ServeLater{};
            }
            seen->done = true;
            seen->order.push_back("long");
            return seen->turns;
        });
        table.add("Test.Next", [seen](CommandContext&) {
            // Notes whether the long request was finished at the moment this handler ran, which
            // the replies alone could not tell.
            seen->order.push_back(seen->done ? "next after long" : "next before long");
            return seen->turns;
        });
        table.add("Test.Other", [seen](CommandContext&) {
            seen->otherServed = seen->otherServed || seen->turns > 0;
            return seen->turns;
        });
    });
    SimServer server(config);
    const auto busy = Connect(server);
    const auto other = Connect(server);

    // All three are sent without waiting, so both later requests can already be queued while the
    // first still takes turns.
    std::future<std::string> long_ = Send(*busy, "Test.Long", Arguments());
    std::future<std::string> first = Send(*busy, "Test.Next", Arguments());
    std::future<std::string> second = Send(*busy, "Test.Next", Arguments());
    long long turnsSeen = 0;
    for (int call = 0; call < 100'000 && turnsSeen == 0; ++call) {
        turnsSeen = Call<long long>(*other, "Test.Other");
    }
    ASSERT_GT(turnsSeen, 0);
    const long long turns = Decode<long long>(long_);
    EXPECT_LT(turns, kMostTurns);
    // Both return the turn count as they find it. Equal to the long request's own answer, it shows
    // that no turn came after that answer.
    EXPECT_EQ(Decode<long long>(first), turns);
    EXPECT_EQ(Decode<long long>(second), turns);
    server.withState([&](SimState&) {
        EXPECT_EQ(seen->order, (std::vector<std::string>{"long", "next after long", "next after long"}));
    });
}

// The "/Batch" form goes on in turns too: one object's record needing more
// turns holds back the whole list, which then comes out complete.
TEST(DispatcherTest, ABatchedRequestGoesOnInTurnsAndAnswersEveryRecord)
{
    auto runs = std::make_shared<int>(0);
    SimConfig config;
    config.extraCommands.push_back([runs](CommandTable& table) {
        table.addBatched("Test.GetSlowly", [runs](CommandContext&, const RemoteId& id) {
            // Only runs for id 2 are counted, since the first half of the condition stops the
            // increment for id 1. Runs 1, 2 and 3 ask for another turn and run 4 gives the record.
            if (id == RemoteId(2) && ++*runs < 4) {
                throw ServeLater{};
            }
            return std::make_tuple(id, std::string("record"));
        });
    });
    SimServer server(config);
    const auto client = Connect(server);

    using Record = std::tuple<RemoteId, std::string>;
    EXPECT_EQ(
        Call<std::vector<Record>>(*client, "Test.GetSlowly/Batch", std::vector<RemoteId>{RemoteId(1), RemoteId(2)}),
        (std::vector<Record>{{RemoteId(1), "record"}, {RemoteId(2), "record"}}));
    EXPECT_EQ(server.withState([&](SimState&) { return *runs; }), 4);
}

// What a run keeps for the request's next ones reaches them in the order it
// was taken; another request, on the same connection, starts with nothing.
TEST(DispatcherTest, WhatARequestsRunsKeepReachesItsLaterRunsAlone)
{
    // Every run of every request, to end a request whose keep is lost.
    auto runs = std::make_shared<int>(0);
    SimConfig config;
    config.extraCommands.push_back([runs](CommandTable& table) {
        table.add("Test.Count", [runs](CommandContext& context) {
            // On a request's first run the kept values start as 0 and an empty string, and later
            // runs get back what the earlier ones left. Each run must take them in the same order,
            // number first and then text.
            long long& count = context.kept.take<long long>();
            std::string& trail = context.kept.take<std::string>();
            trail += std::to_string(++count);
            // The trail grows from "1" to "12" to "123", and the third run answers. If the kept
            // count were lost it would be 1 in every run, and the limit of 20 would then end the
            // request with a wrong trail.
            if (count < 3 && ++*runs < 20) {
                throw ServeLater{};
            }
            return trail;
        });
    });
    SimServer server(config);
    const auto client = Connect(server);
    EXPECT_EQ(Call<std::string>(*client, "Test.Count"), "123");
    // A count left over from the first request would show here as a different trail, such as
    // "1234".
    EXPECT_EQ(Call<std::string>(*client, "Test.Count"), "123");
}

// Runs of the catch-up below; the server's loop thread alone counts them,
// between the test's calls.
int catchUpRuns = 0;

// The state's catch-up runs before every command, of whatever family, and
// goes on in turns before the command does.
TEST(DispatcherTest, TheCatchUpComesBeforeEveryCommandAndMayGoOnInTurns)
{
    // The counter is global and would otherwise keep its value if the test is repeated in one
    // process.
    catchUpRuns = 0;
    SimConfig config;
    config.extraCommands.push_back([](CommandTable& table) {
        table.add("Test.Runs", [](CommandContext&) { return static_cast<long long>(catchUpRuns); });
    });
    SimServer server(config);
    server.withState([](SimState& state) {
        state.addCatchUp([](TurnBudget&) {
            // Two of every three runs ask for another turn, so a command that needs the catch-up
            // goes ahead after exactly three runs.
            if (++catchUpRuns % 3 != 0) {
                throw ServeLater{};
            }
        });
    });
    const auto client = Connect(server);
    const long long afterConnecting = Call<long long>(*client, "Test.Runs");
    // How many commands took part in connecting is left open; a multiple of 3 is enough to show
    // that this one waited for its catch-up to finish.
    EXPECT_EQ(afterConnecting % 3, 0);
    EXPECT_EQ(Call<long long>(*client, "Test.Runs"), afterConnecting + 3);
    // A read of what only commands set needs none of it.
    Call<std::string>(*client, WireName<Wire::Server::GetVersion>());
    // The 6 are two rounds of 3, one for each Test.Runs call since the first. Had GetVersion
    // needed a round as well, it would be 9.
    EXPECT_EQ(Call<long long>(*client, "Test.Runs"), afterConnecting + 6);
}

TEST(DispatcherTest, FaultsMeetTheDiscoveryRequestToo)
{
    SimServer server;
    // The fault is used up by the first attempt to connect, which is why the second one succeeds
    // without clearing anything.
    server.addFault(Fault::Close("RPC.Server.GetCommands"));
    EXPECT_ANY_THROW(Connect(server));
    // A client that gets its list is unaffected.
    EXPECT_NO_THROW(Connect(server));
}

} // namespace
} // namespace sim
