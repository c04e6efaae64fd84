/*
 * Feeds hand-built payloads straight to DecodeReply, without a connection, and checks the value or
 * error that comes out. A good payload is a list of a result code and a value: 100 brings the
 * result, 101 a packed remote exception, and other codes are refused. Reply, List and PackedError
 * build payloads, broken ones included, and Decode runs them with a chosen mapper, which gets the
 * chance to turn an error into another type.
 */
#include "rpc/Client.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "communication/Exceptions.h"
#include "communication/RangedValue.h"
#include "rpc/Serialization.h"
#include "tests/rpc/TranslatingMapper.h"

namespace Korbalux::RPC {
namespace {

using Testing::Translated;
using Testing::TranslateRpcErrors;

// Only a label for the decoder; it turns up in the text of malformed-reply errors.
constexpr char kCommand[] = "Port.GetMDL";

// Serializes whatever elements it is given without checking them, so that lists that are too short
// or of the wrong kind can be built too.
std::string Reply(std::vector<RecursiveAttribute> elements)
{
    return Serialize(RecursiveAttribute(std::move(elements)));
}

// A nested list, left unserialized so that it can stand as one element inside Reply.
RecursiveAttribute List(std::vector<RecursiveAttribute> children) { return RecursiveAttribute(std::move(children)); }

// Type names go from general to specific: "DomainError" first, then the given name. The mapper
// tests below expect the translation to carry the last one.
RecursiveAttribute PackedError(const std::string& name, const std::string& message)
{
    Exception error(message);
    error.addTypeName("DomainError");
    error.addTypeName(name);
    return Pack(error);
}

// The default mapper leaves errors as they are, so tests that omit it see the decoder's own
// exception types.
template <typename T>
T Decode(const std::string& payload, const ExceptionMapper& mapper = Client::DefaultExceptionMapper)
{
    return DecodeReply<T>(kCommand, payload, mapper);
}

TEST(ClientDecodeTest, SuccessCarriesTheValueAndExtraElementsAreIgnored)
{
    EXPECT_EQ(Decode<int>(Reply({Pack(100), Pack(42)})), 42);
    EXPECT_EQ(Decode<std::string>(Reply({Pack(100), Pack(std::string("ok")), Pack(7)})), "ok");
    EXPECT_EQ(Decode<std::vector<std::string>>(Reply({Pack(100), Pack(std::vector<std::string>{"A.B", "C.D"})})),
              (std::vector<std::string>{"A.B", "C.D"}));
    EXPECT_EQ(Decode<RemoteId>(Reply({Pack(100), Pack(7LL)})), RemoteId(7LL));
    // A void result reads nothing, so whatever value came is accepted.
    EXPECT_NO_THROW(Decode<void>(Reply({Pack(100), List({})})));
    EXPECT_NO_THROW(Decode<void>(Reply({Pack(100), Pack(std::string("x"))})));
}

TEST(ClientDecodeTest, RemoteExceptionGoesThroughTheMapper)
{
    const std::string payload = Reply({Pack(101), PackedError("ConfigError", "bad port")});
    try {
        Decode<int>(payload, TranslateRpcErrors);
        FAIL() << "no error raised";
    } catch (const Translated& e) {
        EXPECT_STREQ(e.what(), "ConfigError");
    }
    // The default mapper lets the rebuilt exception itself through, names and message intact.
    try {
        Decode<int>(payload);
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getTypeNames(), (std::vector<std::string>{"DomainError", "ConfigError"}));
        EXPECT_EQ(e.getMessage(), "bad port");
    }
}

// A mapper need not throw. If it returns, the remote exception is still raised, so a failed call
// can never pass for a result. An empty mapper is called all the same and ends in
// std::bad_function_call.
TEST(ClientDecodeTest, AMapperThatReturnsLeavesTheRemoteExceptionInForce)
{
    const std::string payload = Reply({Pack(101), PackedError("ConfigError", "bad port")});
    EXPECT_THROW(Decode<int>(payload, [] {}), Exception);
    EXPECT_THROW(Decode<int>(payload, ExceptionMapper()), std::bad_function_call);
}

// Every reply that cannot be decoded is one error naming the command and the
// fault, never the reader's own exception (std::bad_cast, "vector::_M_range_check").
TEST(ClientDecodeTest, UndecodableRepliesAreMalformedReplyNamingTheCommandAndTheFault)
{
    using Decoder = void (*)(const std::string&);
    // Captureless lambdas convert to plain function pointers, which lets rows with different
    // result types share one table.
    const Decoder asInt = [](const std::string& p) { Decode<int>(p); };
    // A record is a list of its members and a map a list of its keys and its values. List({7})
    // therefore lacks the second of two members, and keys {1, 2} with values {3} have unequal
    // lengths.
    const Decoder asRecord = [](const std::string& p) { Decode<std::tuple<long long, std::map<int, int>>>(p); };
    struct Row {
        const char* name;
        std::string payload;
        Decoder decode;
        // The part of the message after the command name. It separates faults in the outer pair,
        // in the result and in the remote exception. The code is printed as an unsigned 32-bit
        // number, so -1 appears as 4294967295.
        std::string fault;
    };
    const Row rows[] = {
        {"not a message", std::string("\xff\xff\xff", 3), asInt, "not a message"},
        {"not a list", Serialize(Pack(100)), asInt, "not a result code and a value: a value of the wrong kind"},
        {"code only", Reply({Pack(100)}), asInt, "not a result code and a value: the wrong number of values"},
        {"code as text", Reply({Pack(std::string("100")), Pack(1)}), asInt,
         "not a result code and a value: a value of the wrong kind"},
        {"code node without elements", Reply({RecursiveAttribute(std::vector<int>{}), Pack(1)}), asInt,
         "not a result code and a value: the wrong number of values"},
        {"value of another kind", Reply({Pack(100), Pack(std::string("x"))}), asInt,
         "unreadable result: a value of the wrong kind"},
        {"value without elements", Reply({Pack(100), RecursiveAttribute(std::vector<int>{})}), asInt,
         "unreadable result: the wrong number of values"},
        {"record missing a member", Reply({Pack(100), List({Pack(7LL)})}), asRecord,
         "unreadable result: the wrong number of values"},
        {"map with more keys than values",
         Reply({Pack(100), List({Pack(7LL), List({Pack(std::vector<int>{1, 2}), Pack(std::vector<int>{3})})})}),
         asRecord, std::string("unreadable result: ") + kMapLengthMismatch},
        {"remote exception not a list", Reply({Pack(101), Pack(std::string("x"))}), asInt,
         "unreadable remote exception: a value of the wrong kind"},
        {"remote exception without message",
         Reply({Pack(101), List({Pack(std::vector<std::string>{"TechnicalError"})})}), asInt,
         "unreadable remote exception: the wrong number of values"},
        {"remote exception naming no class", Reply({Pack(101), Pack(Exception("disk full"))}), asInt,
         "remote exception without a class name, message \"disk full\""},
        {"result code 102", Reply({Pack(102), Pack(1)}), asInt, "result code 102"},
        {"result code 0", Reply({Pack(0), Pack(1)}), asInt, "result code 0"},
        {"negative result code", Reply({Pack(-1), Pack(1)}), asInt, "result code 4294967295"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.decode(row.payload);
            ADD_FAILURE() << "no error raised";
        } catch (const ClientErrors::MalformedReply& e) {
            // rfind with position 0 tests for a prefix. Only the rows with an unexpected code
            // start with "result code", and those go by the name BadResultCode; both names are
            // caught as MalformedReply.
            EXPECT_STREQ(e.what(), row.fault.rfind("result code", 0) == 0 ? "BadResultCode" : "MalformedReply");
            EXPECT_EQ(e.getMessage(), std::string("Malformed reply to ") + kCommand + ": " + row.fault);
        }
    }
}

// One payload for each stage at which decoding can fail: the message itself, the outer pair, the
// value, the remote exception and the code. An error that bypassed the mapper would not be
// Translated and would fail the test by escaping the loop.
TEST(ClientDecodeTest, MalformedRepliesGoThroughTheMapper)
{
    const std::string payloads[] = {
        std::string("\xff", 1),
        Reply({Pack(100)}),
        Reply({Pack(100), Pack(std::string("x"))}),
        Reply({Pack(101), Pack(std::string("x"))}),
        Reply({Pack(102), Pack(1)}),
    };
    for (const std::string& payload : payloads) {
        try {
            Decode<int>(payload, TranslateRpcErrors);
            ADD_FAILURE() << "no error raised";
        } catch (const Translated&) {
        }
    }
}

// A well-formed reply can still hold a value its type forbids. With a minimum of 1, 8080 passes
// and 0 raises InvalidConfig with the offending number as its message. It keeps that type although
// the translating mapper is in use, and is not reported as a malformed reply.
TEST(ClientDecodeTest, RangedResultBelowItsMinimumIsInvalidConfig)
{
    using PortNumber = Communication::RangedValue<int, 1, 2147483647>;
    EXPECT_EQ(Decode<PortNumber>(Reply({Pack(100), Pack(8080)}), TranslateRpcErrors).get(), 8080);
    try {
        Decode<PortNumber>(Reply({Pack(100), Pack(0)}), TranslateRpcErrors);
        FAIL() << "a port number of 0 was accepted";
    } catch (const Communication::InvalidConfig& e) {
        EXPECT_EQ(e.getMessage(), "0");
    }
}

} // namespace
} // namespace Korbalux::RPC
