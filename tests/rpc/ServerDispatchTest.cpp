// Dispatch by command name and the reply rules: every request is answered with
// its result, or with the error that ended it, unless the command chooses
// otherwise.

#include <gtest/gtest.h>

#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/Client.h"
#include "rpc/MessageFraming.h"
#include "rpc/Send.h"
#include "rpc/ServerObject.h"
#include "tests/rpc/ServerTestFixture.h"

namespace Korbalux::Communication::ServerTestCommands {

// Checks how a server routes a request to a command and what it sends back. Most tests register
// commands in the callback given to RunningServer, connect a RawClient to its port and compare the
// id, code and value of the Reply. A command answers by calling its CommandCompletion with a
// future, at once or later, or by throwing. The structs here give registerCommand its argument and
// result types, and their innermost namespace and name form the command name on the wire, as in
// "ServerTestCommands.Add". The last test takes the same path through the project's own Client.
struct Add {
    using argument_type = std::tuple<int, int>;
    using result_type = int;
};

struct Echo {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};

// The empty tuple stands for a command without arguments. Its void result still produces a reply,
// whose value is an empty list.
struct Ping {
    using argument_type = std::tuple<>;
    using result_type = void;
};

} // namespace Korbalux::Communication::ServerTestCommands

namespace Korbalux::RPC {
namespace {

using namespace ServerTesting;
namespace Commands = Communication::ServerTestCommands;

// The parameter type turns a character literal into a std::string before Pack sees it.
RecursiveAttribute Text(const std::string& text) { return Pack(text); }

int AsInt(const RecursiveAttribute& tree)
{
    int number = 0;
    Unpack(tree, number);
    return number;
}

// A command that answers at once with `value`.
TypeErasedCommand Answer(RecursiveAttribute value)
{
    // The captured value is const inside the lambda and is copied for each call, so one command
    // can answer repeated requests.
    return [value](ClientSession&, RecursiveAttribute, CommandCompletion done) {
        done(Detail::MakeReadyFuture(RecursiveAttribute(value)));
    };
}

// Builds a command that leaves its completion unused and ends with whatever `raise` throws, so the
// reply has to come from the server's handling of the exception. Taking a callable instead of an
// exception object keeps the thrown type as it is, even for `throw 42`.
TypeErasedCommand Throwing(std::function<void()> raise)
{
    return [raise](ClientSession&, RecursiveAttribute, CommandCompletion) { raise(); };
}

TEST(ServerDispatch, FreshServerListsOnlyTheBootstrapCommandWhateverItsArguments)
{
    RunningServer running;
    RawClient client(running.port);
    const std::vector<std::pair<const char*, RecursiveAttribute>> rows = {
        {"empty list", NoArguments()},
        {"int32 node", Pack(5)},
        {"list of three", Pack(std::make_tuple(1, std::string("x"), 2.5))},
    };
    // The first row is sent with id 41 and the later ones count up, so a reply with a fixed or
    // stale id would not match.
    std::uint32_t id = 40;
    for (const auto& [label, arguments] : rows) {
        SCOPED_TRACE(label);
        const Reply reply = client.call(++id, kGetCommands, arguments);
        EXPECT_EQ(reply.id, id);
        EXPECT_EQ(reply.code, Server::kResultSuccess);
        EXPECT_EQ(CommandList(reply), std::vector<std::string>{kGetCommands});
    }
}

TEST(ServerDispatch, CommandListIsInAscendingByteOrder)
{
    RunningServer running([](Server& server) {
        server.registerCommandImpl("Stream.Start", Answer(NoArguments()));
        server.registerCommandImpl("Port.Create", Answer(NoArguments()));
        server.registerCommandImpl("port.lower", Answer(NoArguments()));
    });
    RawClient client(running.port);
    // Capitals have smaller byte values than small letters: 'P' is 0x50, 'S' is 0x53 and 'p' is
    // 0x70. So "port.lower" comes after "Stream.Start", and the built-in command is sorted among
    // the others instead of standing first.
    EXPECT_EQ(CommandList(client.call(1, kGetCommands)),
              (std::vector<std::string>{"Port.Create", kGetCommands, "Stream.Start", "port.lower"}));
}

TEST(ServerDispatch, RequestReachesTheCommandRegisteredUnderItsName)
{
    RunningServer running([](Server& server) {
        server.registerCommandImpl("A.Name", Answer(Text("from A")));
        server.registerCommandImpl("B.Name", Answer(Text("from B")));
    });
    RawClient client(running.port);
    // B is asked for before A, against the order of registration, so picking commands by position
    // would fail here.
    EXPECT_EQ(AsText(client.call(1, "B.Name").value), "from B");
    EXPECT_EQ(AsText(client.call(2, "A.Name").value), "from A");
}

TEST(ServerDispatch, TypedCommandIsNamedAfterItsTypeAndGetsItsArguments)
{
    RunningServer running([](Server& server) {
        server.registerCommand<Commands::Add>([](ClientSession&, int a, int b) { return a + b; });
        server.registerCommand<Commands::Echo>([](ClientSession&, const std::string& text) { return text + "!"; });
    });
    RawClient client(running.port);
    // The tuple is spread over the parameters that follow the session: a = 40 and b = 2.
    const Reply sum = client.call(1, "ServerTestCommands.Add", Pack(std::make_tuple(40, 2)));
    EXPECT_EQ(sum.code, Server::kResultSuccess);
    EXPECT_EQ(AsInt(sum.value), 42);
    EXPECT_EQ(AsText(client.call(2, "ServerTestCommands.Echo", Pack(std::make_tuple(std::string("hi")))).value), "hi!");
}

TEST(ServerDispatch, CommandOfTheWholeServerIgnoresItsArgumentTreeAndAnswersAnEmptyList)
{
    int calls = 0;
    RunningServer running(
        [&](Server& server) { server.registerCommand<Commands::Ping>([&](ClientSession&) { ++calls; }); });
    RawClient client(running.port);
    // A single int is not the empty list that would match an empty tuple, yet the handler must
    // still run once and the reply must report success.
    const Reply reply = client.call(1, "ServerTestCommands.Ping", Pack(7));
    EXPECT_EQ(reply.code, Server::kResultSuccess);
    EXPECT_TRUE(reply.value.values<RecursiveAttribute>().empty());
    EXPECT_EQ(calls, 1);
}

// One request and the error expected for it. `payload` holds the bytes before framing, so a row
// can also carry something EncodeRequest would not build. `names` is compared whole and in order,
// from the general to the specific, as in DomainError, ConfigError, BadIPAddress, BadIPv4Address.
struct FailureRow {
    const char* label;
    std::string payload;
    std::vector<std::string> names;
    std::optional<std::string> message; // not checked when the text is the library's own
};

TEST(ServerDispatch, EveryFailureIsAnsweredAndTheConnectionStaysOpen)
{
    // The single name reported for failures that bring no type names of their own.
    const std::vector<std::string> technical = {"TechnicalError"};
    RunningServer running([](Server& server) {
        server.registerCommandImpl("Fail.Runtime", Throwing([] { throw std::runtime_error("boom"); }));
        server.registerCommandImpl("Fail.ServerError", Throwing([] { throw Communication::BadIPv4Address(); }));
        server.registerCommandImpl("Fail.NotStd", Throwing([] { throw 42; }));
        server.registerCommandImpl("Fail.Nameless", Throwing([] { throw Exception("no names"); }));
        server.registerCommandImpl("Fail.NoObject", [&server](ClientSession&, RecursiveAttribute, CommandCompletion) {
            ServerObjectInterface::GetInterfaceById(server, RemoteId(42LL));
        });
        // The handler itself returns normally here. The error sits inside the future and appears
        // only when the result is taken out.
        server.registerCommandImpl("Fail.InFuture", [](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            done(Detail::MakeFailedFuture(std::make_exception_ptr(Communication::ConfigAttemptedDuringRun())));
        });
        // A default-constructed future has no shared state: valid() is false and there is no
        // result to wait for. The request must be answered all the same.
        server.registerCommandImpl("Fail.NoState", [](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            done(std::future<RecursiveAttribute>());
        });
        server.registerCommand<Commands::Add>([](ClientSession&, int a, int b) { return a + b; });
    });

    // The rows move outwards from the handler: what it throws, what its future holds, arguments
    // that do not fit, a name nobody registered, and last payloads that cannot be read as a
    // request. Even those can be answered under the right id, because the id travels in the frame
    // and not in the payload.
    const std::vector<FailureRow> rows = {
        {"handler throws a standard error", EncodeRequest("Fail.Runtime", NoArguments()), technical, "boom"},
        {"handler throws a server error",
         EncodeRequest("Fail.ServerError", NoArguments()),
         {"DomainError", "ConfigError", "BadIPAddress", "BadIPv4Address"},
         ""},
        {"handler throws something that is not an exception", EncodeRequest("Fail.NotStd", NoArguments()), technical,
         std::nullopt},
        {"handler throws an RPC error without names", EncodeRequest("Fail.Nameless", NoArguments()), technical,
         "no names"},
        {"remote object not found", EncodeRequest("Fail.NoObject", NoArguments()), technical,
         "Remote object not found: 42"},
        {"future holds a server error",
         EncodeRequest("Fail.InFuture", NoArguments()),
         {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"},
         ""},
        {"future without shared state", EncodeRequest("Fail.NoState", NoArguments()), technical, std::nullopt},
        {"arguments of the wrong shape",
         EncodeRequest("ServerTestCommands.Add", Pack(std::make_tuple(std::string("x"), 1))), technical,
         "std::bad_cast"},
        {"arguments missing", EncodeRequest("ServerTestCommands.Add", NoArguments()), technical, std::nullopt},
        {"unknown command", EncodeRequest("No.Such.Command", NoArguments()), {"UnknownCommand"}, "No.Such.Command"},
        {"payload is not a PbMessage", std::string("\xff\xff\xff\x01", 4), technical, "Failed to deserialize message."},
        {"request list with one child", Serialize(Pack(std::vector<RecursiveAttribute>{Text(kGetCommands)})), technical,
         std::nullopt},
        {"request is not a list", Serialize(Text(kGetCommands)), technical, "std::bad_cast"},
        {"command name is not a string", Serialize(Pack(std::make_tuple(7, NoArguments()))), technical,
         "std::bad_cast"},
    };

    // One connection serves all rows, so a failure that closed it would also break the rows after
    // it.
    RawClient client(running.port);
    std::uint32_t id = 100;
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.label);
        client.send(Frame(++id, row.payload));
        const Reply reply = client.readReply();
        EXPECT_EQ(reply.id, id);
        const Exception error = RemoteError(reply);
        EXPECT_EQ(error.getTypeNames(), row.names);
        if (row.message) {
            EXPECT_EQ(error.getMessage(), *row.message);
        }
        // The first row uses id 101 for the failing request and 102 for this one, the next row 103
        // and 104. The second request shows that the connection is still served and that the
        // failure produced one reply only, since a surplus reply would be read here first.
        const Reply next = client.call(++id, kGetCommands);
        EXPECT_EQ(next.id, id);
        EXPECT_EQ(next.code, Server::kResultSuccess);
    }
}

// A mapper is called while the failure is being handled, so a bare `throw;` inside it raises that
// failure again. It hands over a translation by throwing it; if it returns, the original failure
// is answered.
struct MapperRow {
    const char* label;
    ExceptionMapper mapper;
    std::vector<std::string> names;
    std::string message;
};

TEST(ServerDispatch, ExceptionMapperTranslatesFailuresBeforeTheyAreAnswered)
{
    const std::vector<MapperRow> rows = {
        {"mapper throws a server error",
         [] {
             // The rethrow brings the current exception into reach of the catch clause. Its text
             // "boom" moves into the new error, while the reported names change from
             // TechnicalError to the three of InvalidConfig.
             try {
                 throw;
             } catch (const std::exception& error) {
                 throw Communication::InvalidConfig(error.what());
             }
         },
         {"DomainError", "ConfigError", "InvalidConfig"},
         "boom"},
        {"mapper rethrows", [] { throw; }, {"TechnicalError"}, "boom"},
        {"mapper returns", [] {}, {"TechnicalError"}, "boom"},
        {"mapper throws a standard error",
         [] { throw std::logic_error("mapper broke"); },
         {"TechnicalError"},
         "mapper broke"},
    };
    for (const MapperRow& row : rows) {
        SCOPED_TRACE(row.label);
        // A new server for each row keeps the mapper of one row out of the next.
        RunningServer running([&](Server& server) {
            server.setExceptionMapper(row.mapper);
            server.registerCommandImpl("Fail", Throwing([] { throw std::runtime_error("boom"); }));
        });
        RawClient client(running.port);
        const Exception error = RemoteError(client.call(1, "Fail"));
        EXPECT_EQ(error.getTypeNames(), row.names);
        EXPECT_EQ(error.getMessage(), row.message);
    }
}

TEST(ServerDispatch, ResultCodeReplyAnswersWithItsOwnCodePastTheMapper)
{
    // The same object leaves a handler in both possible ways, stored in a failed future and thrown
    // directly. Both must give the same reply.
    const ResultCodeReply odd(102, Text("odd"));
    RunningServer running([&](Server& server) {
        // If the mapper were consulted for either command, its exception would take the place of
        // the reply and code 102 would not arrive.
        server.setExceptionMapper([] { throw std::runtime_error("the mapper must not see it"); });
        server.registerCommandImpl("Stored", [odd](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            done(Detail::MakeFailedFuture(std::make_exception_ptr(odd)));
        });
        server.registerCommandImpl("Thrown", Throwing([odd] { throw odd; }));
    });
    RawClient client(running.port);
    for (const char* name : {"Stored", "Thrown"}) {
        SCOPED_TRACE(name);
        const Reply reply = client.call(1, name);
        EXPECT_EQ(reply.code, 102);
        EXPECT_EQ(AsText(reply.value), "odd");
    }
}

TEST(ServerDispatch, DeferredReplyFromAnotherThreadCarriesItsRequestIdAfterLaterReplies)
{
    // `held` is filled on the server's thread and emptied on the test's thread, so both sides take
    // the mutex. Both are declared before `running`, so they outlive the server whose handler
    // refers to them.
    std::mutex mutex;
    CommandCompletion held;
    RunningServer running([&](Server& server) {
        server.registerCommandImpl("Hold", [&](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            std::lock_guard<std::mutex> lock(mutex);
            held = std::move(done);
        });
        server.registerCommand<Commands::Add>([](ClientSession&, int a, int b) { return a + b; });
    });
    RawClient client(running.port);
    client.request(7, "Hold");
    client.request(8, "ServerTestCommands.Add", Pack(std::make_tuple(2, 3)));

    // Request 7 is still open, so the reply to 8 overtakes it. Requests of one connection are
    // dispatched in order, which means that `held` has been filled by the time this reply is read.
    const Reply first = client.readReply();
    EXPECT_EQ(first.id, 8u);
    EXPECT_EQ(AsInt(first.value), 5);

    CommandCompletion done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = std::move(held);
    }
    ASSERT_TRUE(done);
    // The completion is called on a third thread and without the mutex held. It keeps the id of
    // its own request, so 7 comes back although 8 was answered in between.
    std::thread([&] { done(Detail::MakeReadyFuture(Text("late"))); }).join();
    const Reply second = client.readReply();
    EXPECT_EQ(second.id, 7u);
    EXPECT_EQ(AsText(second.value), "late");
}

TEST(ServerDispatch, CommandThatAnswersTwiceOrThrowsAfterAnsweringSendsOneReply)
{
    RunningServer running([](Server& server) {
        server.registerCommandImpl("Twice", [](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            // The first call settles the request. The second result and the exception come too
            // late to reach the client, so the value stays 1.
            done(Detail::MakeReadyFuture(Pack(1)));
            done(Detail::MakeReadyFuture(Pack(2)));
            throw std::runtime_error("after answering");
        });
    });
    RawClient client(running.port);
    const Reply reply = client.call(1, "Twice");
    EXPECT_EQ(reply.code, Server::kResultSuccess);
    EXPECT_EQ(AsInt(reply.value), 1);
    // Any extra frame for request 1 would arrive before this one.
    EXPECT_EQ(client.call(2, kGetCommands).id, 2u);
}

TEST(ServerDispatch, CommandThatNeverAnswersLeavesTheConnectionServing)
{
    RunningServer running([](Server& server) {
        // The completion is destroyed unused when the handler returns. That sends nothing, so the
        // next frame the client reads belongs to request 2.
        server.registerCommandImpl("Never", [](ClientSession&, RecursiveAttribute, CommandCompletion) {});
    });
    RawClient client(running.port);
    client.request(1, "Never");
    const Reply reply = client.call(2, kGetCommands);
    EXPECT_EQ(reply.id, 2u);
    EXPECT_EQ(reply.code, Server::kResultSuccess);
}

TEST(ServerDispatch, ReplyAboveTheCompressionThresholdTravelsCompressed)
{
    RunningServer running([](Server& server) {
        server.registerCommand<Commands::Echo>([](ClientSession&, const std::string& text) { return text; });
    });
    RawClient client(running.port);
    // Five times the threshold puts the text well above it, and a single repeated letter shrinks
    // easily.
    const std::string large(5 * MessageProtocol::kLargestUncompressedPayloadBytes, 'a');
    const std::string request = Frame(1, EncodeRequest("ServerTestCommands.Echo", Pack(std::make_tuple(large))));
    // Byte 1 of a frame holds the flags. Checking the request first shows that this payload really
    // is above the threshold, so the server has to unpack a compressed request as well as send a
    // compressed reply.
    ASSERT_EQ(request[1] & MessageProtocol::kFlagCompressed, MessageProtocol::kFlagCompressed);

    client.send(request);
    const Reply reply = client.readReply();
    EXPECT_EQ(reply.flags & MessageProtocol::kFlagCompressed, MessageProtocol::kFlagCompressed);
    EXPECT_EQ(AsText(reply.value), large);
}

TEST(ServerDispatch, AnswerTooLongToFrameIsReplacedByTechnicalError)
{
    // Random bytes do not compress, so a frame of them stays above the limit.
    auto huge = std::make_shared<std::string>(MessageProtocol::kMaxSentPayloadBytes + 1, '\0');
    // The fixed seed gives the same bytes in every run. The loop writes whole words of eight bytes
    // and stops before a partial one, so up to seven bytes at the end stay zero.
    std::mt19937_64 random(1);
    for (std::size_t i = 0; i + 8 <= huge->size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(huge->data() + i, &word, sizeof word);
    }
    RunningServer running([&](Server& server) {
        // Capturing the shared_ptr copies a pointer instead of the huge string. The string is
        // packed only when the command is called.
        server.registerCommandImpl("Result", [huge](ClientSession&, RecursiveAttribute, CommandCompletion done) {
            done(Detail::MakeReadyFuture(Pack(*huge)));
        });
        // Choosing a result code does not lift the size limit: the reply with code 102 is replaced
        // by the same error.
        server.registerCommandImpl("Chosen code", Throwing([huge] { throw ResultCodeReply(102, Pack(*huge)); }));
    });
    // Each answer costs the server a zlib pass over 100 MiB, minutes on a loaded
    // machine: the reads wait for the answer itself, and only CTest's limit ends a hang.
    RawClient client(running.port, RawClient::kNoReceiveLimit);
    std::uint32_t id = 0;
    for (const char* name : {"Result", "Chosen code"}) {
        SCOPED_TRACE(name);
        const Exception error = RemoteError(client.call(++id, name));
        EXPECT_EQ(error.getTypeNames(), std::vector<std::string>{"TechnicalError"});
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the text may vary.
        EXPECT_EQ(error.getMessage().rfind("Message is too long: ", 0), 0u) << error.getMessage();
    }
    EXPECT_EQ(client.call(++id, kGetCommands).code, Server::kResultSuccess);
}

TEST(ServerDispatch, RegisteringANameTwiceFailsAndKeepsTheFirstCommand)
{
    // Registration errors are thrown to the caller, before any port is open. The test therefore
    // handles the Server itself and starts it only after the refused attempts.
    Server server;
    server.registerCommandImpl("Port.Create", Answer(Text("first")));
    try {
        server.registerCommandImpl("Port.Create", Answer(Text("second")));
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Command already registered: Port.Create");
    }
    // The built-in command holds its name from the start, so it cannot be replaced either.
    EXPECT_THROW(server.registerCommandImpl(kGetCommands, Answer(Text("x"))), std::logic_error);
    try {
        server.registerCommandImpl("Empty", TypeErasedCommand());
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Invalid ExecuteFunction.");
    }

    // The system picks the port and open() returns it. run() blocks and needs a thread of its own,
    // and stop() has to come before join(), which would otherwise wait forever.
    const std::uint16_t port = server.open(0);
    std::thread loop([&] { server.run(); });
    {
        RawClient client(port);
        EXPECT_EQ(AsText(client.call(1, "Port.Create").value), "first");
        // The refused "Empty" is missing from the list, and "Port.Create" appears only once.
        EXPECT_EQ(CommandList(client.call(2, kGetCommands)), (std::vector<std::string>{"Port.Create", kGetCommands}));
    }
    server.stop();
    loop.join();
}

TEST(ServerDispatch, ProjectClientDiscoversCallsAndReceivesMappedErrors)
{
    RunningServer running([](Server& server) {
        server.registerCommand<Commands::Add>([](ClientSession&, int a, int b) { return a + b; });
        server.registerCommand<Commands::Echo>(
            [](ClientSession&, const std::string&) -> std::string { throw Communication::BadIPv4Address(); });
    });
    Client client("127.0.0.1", running.port, kPatienceSeconds);
    EXPECT_TRUE(client.hasCommandImpl("ServerTestCommands.Add"));
    EXPECT_FALSE(client.hasCommandImpl("ServerTestCommands.Ping"));
    EXPECT_EQ(client.send<Commands::Add>(20, 22), 42);
    try {
        client.send<Commands::Echo>(std::string("x"));
        FAIL() << "no error";
    } catch (const Exception& error) {
        // The client turns the error reply into an Exception, whose what() is here the most
        // specific of the four type names.
        EXPECT_STREQ(error.what(), "BadIPv4Address");
    }
}

} // namespace
} // namespace Korbalux::RPC
