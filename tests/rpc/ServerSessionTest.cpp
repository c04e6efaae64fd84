// Connections of the RPC server: how requests are read off the stream, how a bad
// stream ends only its own connection, and what happens when a connection ends.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "rpc/MessageFraming.h"
#include "tests/rpc/LargestAllocation.h"
#include "tests/rpc/ServerTestFixture.h"

namespace Korbalux::RPC {
namespace {

using namespace ServerTesting;

// Drives a running server with raw frames over sockets, to check how requests are cut out of a
// byte stream, answered, and cleaned up after. The test thread writes and reads through RawClient,
// while the server's loop thread runs the commands, which are registered in the setup callback
// before that loop starts. What a command or cleanup action captures is declared before the
// server, so it outlives the loop thread that the server's destructor joins. Cleanup is seen
// through an EventLog, which the test waits on before it checks the outcome.
TypeErasedCommand EchoCommand()
{
    return [](ClientSession&, RecursiveAttribute arguments, CommandCompletion done) {
        done(Detail::MakeReadyFuture(RecursiveAttribute(arguments)));
    };
}

std::string RandomBytes(std::size_t size)
{
    // The fixed seed gives the same bytes on every run. Random bytes barely compress, so a large
    // payload stays large on the wire.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A header with the given fields, big-endian, followed by `payload`.
std::string RawFrame(std::uint8_t version, std::uint8_t flags, std::uint16_t options, std::uint32_t id,
                     std::uint32_t totalLength, const std::string& payload)
{
    // Built by hand instead of through Message, so that a test can send fields no proper sender
    // would. Nothing is checked here: totalLength is written as given and need not match the
    // payload.
    std::string bytes(MessageProtocol::kHeaderBytes, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[1] = static_cast<char>(flags);
    bytes[2] = static_cast<char>(options >> 8);
    bytes[3] = static_cast<char>(options);
    // The shifts run 24, 16, 8, 0, so id 1000 (0x3E8) becomes the bytes 00 00 03 E8 at offsets 4
    // to 7. The length goes the same way into offsets 8 to 11.
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<char>(id >> (24 - 8 * i));
        bytes[8 + i] = static_cast<char>(totalLength >> (24 - 8 * i));
    }
    return bytes + payload;
}

TEST(ServerSession, RequestsOfOneWriteAreAllAnsweredInOrderWithTheirIds)
{
    RunningServer running;
    RawClient client(running.port);
    std::string burst;
    for (std::uint32_t id = 1000; id < 1050; ++id) {
        burst += Frame(id, EncodeRequest(kGetCommands, NoArguments()));
    }
    client.send(burst);
    for (std::uint32_t id = 1000; id < 1050; ++id) {
        const Reply reply = client.readReply();
        ASSERT_EQ(reply.id, id);
        EXPECT_EQ(reply.code, Server::kResultSuccess);
    }
}

TEST(ServerSession, RequestIsAnsweredWhateverPiecesItArrivesIn)
{
    RunningServer running([](Server& server) { server.registerCommandImpl("Echo", EchoCommand()); });
    RawClient client(running.port);
    // The large request does not fit the session's read buffer and is read
    // straight into its own frame.
    const std::vector<std::pair<const char*, std::string>> requests = {
        {"small", std::string("some text")},
        {"larger than the read buffer", RandomBytes(300 * 1024)},
    };
    std::uint32_t id = 0;
    for (const auto& [label, text] : requests) {
        // One message serves every piece size; setId rewrites only the id inside its data.
        MessageProtocol::Message message(EncodeRequest("Echo", Pack(text)));
        // The sizes 11, 12 and 13 stop just inside the 12-byte header, exactly at its end, and one
        // payload byte past it. The last size sends the whole frame at once.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{11}, std::size_t{12},
                                  std::size_t{13}, std::size_t{4096}, message.data.size()}) {
            if (piece < MessageProtocol::kHeaderBytes && message.data.size() > 1000) {
                continue; // tiny pieces of a large frame add time, not coverage
            }
            SCOPED_TRACE(std::string(label) + ", pieces of " + std::to_string(piece));
            message.setId(++id);
            for (std::size_t offset = 0; offset < message.data.size(); offset += piece) {
                client.send(message.data.substr(offset, piece));
            }
            const Reply reply = client.readReply();
            EXPECT_EQ(reply.id, id);
            EXPECT_EQ(AsText(reply.value), text);
        }
    }
}

TEST(ServerSession, FlagBitsOtherThanCompressionAreIgnored)
{
    RunningServer running;
    RawClient client(running.port);
    const std::string payload = EncodeRequest(kGetCommands, NoArguments());
    // The total length counts the 12 header bytes as well as the payload.
    client.send(RawFrame(1, 0x02, 0, 9, static_cast<std::uint32_t>(12 + payload.size()), payload));
    const Reply reply = client.readReply();
    EXPECT_EQ(reply.id, 9u);
    EXPECT_EQ(reply.code, Server::kResultSuccess);
}

TEST(ServerSession, BadStreamEndsItsConnectionAfterTheRequestsBeforeIt)
{
    const std::string payload = EncodeRequest(kGetCommands, NoArguments());
    const auto length = static_cast<std::uint32_t>(12 + payload.size());
    const std::string notZlib = "definitely not a zlib stream";
    // Each row spoils one thing and keeps the rest valid. A length of 11 is one short of the
    // header, and the limit plus one is the first length refused. Those two rows send no payload,
    // so the header alone must end the connection.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"version 2", RawFrame(2, 0, 0, 5, length, payload)},
        {"options set", RawFrame(1, 0, 1, 5, length, payload)},
        {"length shorter than the header", RawFrame(1, 0, 0, 5, 11, "")},
        {"length above the limit", RawFrame(1, 0, 0, 5, MessageProtocol::kMaxReceivedFrameBytes + 1, "")},
        {"compressed payload that is not zlib",
         RawFrame(1, MessageProtocol::kFlagCompressed, 0, 5, static_cast<std::uint32_t>(12 + notZlib.size()), notZlib)},
    };
    RunningServer running;
    // Opened before the bad streams and used after each, so one connection has to survive all of
    // them.
    RawClient bystander(running.port);
    for (const auto& [label, bad] : rows) {
        SCOPED_TRACE(label);
        RawClient client(running.port);
        client.send(Frame(4, payload) + bad);
        EXPECT_EQ(client.readReply().id, 4u);
        // A reply to the bad frame would arrive as a byte here and make this false, as would a
        // connection left open until the receive time-out.
        EXPECT_TRUE(client.closedByPeer());
        EXPECT_EQ(bystander.call(6, kGetCommands).code, Server::kResultSuccess);
    }
}

TEST(ServerSession, SeveralConnectionsAreServedAtOnce)
{
    constexpr int kClients = 3;
    std::vector<CommandCompletion> waiting;
    RunningServer running([&](Server& server) {
        // Answers nobody until every client is waiting in it.
        server.registerCommandImpl("Meet", [&](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            // Keeping the completions leaves the earlier requests unanswered while the later ones
            // are read. A server that handled one connection at a time would never reach the
            // third, and the reads below would time out.
            waiting.push_back(std::move(done));
            if (waiting.size() == kClients) {
                const int sessions = static_cast<int>(server.getNumberOfSessions());
                for (CommandCompletion& each : waiting) {
                    each(Detail::MakeReadyFuture(Pack(sessions)));
                }
            }
        });
    });
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(running.port));
        // Sends without reading: call() would block on the first client, whose reply needs the
        // other two.
        clients.back()->request(static_cast<std::uint32_t>(10 + i), "Meet");
    }
    for (int i = 0; i < kClients; ++i) {
        const Reply reply = clients[static_cast<std::size_t>(i)]->readReply();
        EXPECT_EQ(reply.id, static_cast<std::uint32_t>(10 + i));
        int sessions = 0;
        Unpack(reply.value, sessions);
        EXPECT_EQ(sessions, kClients);
    }
}

TEST(ServerSession, CleanupActionsRunLastFirstOnceWhenThePeerLeaves)
{
    EventLog log;
    RunningServer running([&](Server& server) {
        server.registerCommandImpl("Own", [&](ClientSession& session, RecursiveAttribute, CommandCompletion done) {
            // Runs after the command has returned, so it may refer only to things that outlive the
            // call, such as the log.
            session.addCleanupAction([&] { log.record("first"); });
            session.addCleanupAction([&] { log.record("second"); });
            done(Detail::MakeReadyFuture(NoArguments()));
        });
    });
    {
        RawClient client(running.port);
        EXPECT_EQ(client.call(1, "Own").code, Server::kResultSuccess);
        EXPECT_EQ(running.server.getNumberOfSessions(), 1u);
    }
    // The client's destructor has closed its socket by now, and the loop thread notices that in
    // its own time.
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(running.server.getNumberOfSessions(), 0u);
    // The events are compared after the stop, so actions run again by then would show as extra
    // entries.
    running.server.stop();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"second", "first"}));
}

TEST(ServerSession, FrameBufferGrowsWithWhatArrivedNotWithWhatTheHeaderClaims)
{
    EventLog log;
    RunningServer running([&](Server& server) {
        server.registerCommandImpl("Watch", [&](ClientSession& session, RecursiveAttribute, CommandCompletion done) {
            session.addCleanupAction([&] { log.record("left"); });
            done(Detail::MakeReadyFuture(NoArguments()));
        });
    });
    RawClient client(running.port);
    ASSERT_EQ(client.call(1, "Watch").code, Server::kResultSuccess);
    // The largest frame a reader accepts, of which only the start ever comes.
    const std::string bodyStart(256 * 1024, 'x');
    const std::string claim = RawFrame(1, 0, 0, 2, MessageProtocol::kMaxReceivedFrameBytes, bodyStart);

    // Reset only once the claim is built, so that the measurement starts with the sending.
    Testing::ResetLargestAllocation();
    client.send(claim);
    // The session reads all of it before it sees the end of the stream.
    client.close();
    ASSERT_TRUE(log.waitForCount(1));
    // The claim is 262156 bytes, so the bound is 1048624. That leaves room for a buffer that grows
    // by doubling, but not for one sized from the header.
    EXPECT_LT(Testing::LargestAllocationBytes(), 4 * claim.size());
    EXPECT_EQ(running.server.getNumberOfSessions(), 0u);
}

TEST(ServerSession, CommandClosesItsConnectionOnceItReturned)
{
    EventLog log;
    RunningServer running([&](Server& server) {
        server.registerCommandImpl("Hang up", [&](ClientSession& session, RecursiveAttribute, CommandCompletion) {
            // Registered before the close, yet logged after "closing": close() marks the session
            // as not open at once and leaves the cleanup until the command has returned.
            session.addCleanupAction([&] { log.record("cleanup"); });
            session.close();
            log.record(session.isOpen() ? "still open" : "closing");
        });
    });
    RawClient client(running.port);
    // The request behind it in the same write is not handled.
    client.send(Frame(1, EncodeRequest("Hang up", NoArguments())) +
                Frame(2, EncodeRequest(kGetCommands, NoArguments())));
    // The command drops its completion uncalled, so the stream must end without a single reply
    // byte for either request.
    EXPECT_TRUE(client.closedByPeer());
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.events(), (std::vector<std::string>{"closing", "cleanup"}));
    EXPECT_EQ(RawClient(running.port).call(3, kGetCommands).code, Server::kResultSuccess);
}

TEST(ServerSession, ConnectionWhoseSocketOptionsCannotBeSetIsServed)
{
    // A local stream socket refuses the TCP-only option the server sets.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Adopted during setup, so the connection is handed over before the loop runs. The client owns
    // the other end.
    RunningServer running([&](Server& server) { server.adopt(pair[0]); });
    RawClient client(RawClient::Descriptor{pair[1]});
    const Reply reply = client.call(1, kGetCommands);
    EXPECT_EQ(reply.code, Server::kResultSuccess);
    EXPECT_EQ(running.server.getNumberOfSessions(), 1u);
}

} // namespace
} // namespace Korbalux::RPC
