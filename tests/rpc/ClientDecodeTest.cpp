#include "rpc/Client.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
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

void DecodeInt(const std::string& payload) { DecodeReply<int>(payload, TranslateRpcErrors); }

std::string Reply(std::vector<RecursiveAttribute> elements) {
    return Serialize(RecursiveAttribute(std::move(elements)));
}

RecursiveAttribute PackedError(const std::string& name, const std::string& message) {
    Exception error(message);
    error.addTypeName("DomainError");
    error.addTypeName(name);
    return Pack(error);
}

TEST(ClientDecodeTest, SuccessCarriesTheValueAndExtraElementsAreIgnored) {
    EXPECT_EQ(DecodeReply<int>(Reply({Pack(100), Pack(42)}), Client::DefaultExceptionMapper), 42);
    EXPECT_EQ(DecodeReply<std::string>(Reply({Pack(100), Pack(std::string("ok")), Pack(7)}),
                                       Client::DefaultExceptionMapper),
              "ok");
    EXPECT_EQ(DecodeReply<std::vector<std::string>>(
                  Reply({Pack(100), Pack(std::vector<std::string>{"A.B", "C.D"})}), Client::DefaultExceptionMapper),
              (std::vector<std::string>{"A.B", "C.D"}));
    EXPECT_EQ(DecodeReply<RemoteId>(Reply({Pack(100), Pack(7LL)}), Client::DefaultExceptionMapper), RemoteId(7LL));
    EXPECT_NO_THROW(DecodeReply<void>(Reply({Pack(100), RecursiveAttribute(std::vector<RecursiveAttribute>{})}),
                                      Client::DefaultExceptionMapper));
}

TEST(ClientDecodeTest, RemoteExceptionGoesThroughTheMapper) {
    const std::string payload = Reply({Pack(101), PackedError("ConfigError", "bad port")});
    try {
        DecodeReply<int>(payload, TranslateRpcErrors);
        FAIL() << "no error raised";
    } catch (const Translated& e) {
        EXPECT_STREQ(e.what(), "ConfigError");
    }
    // The default mapper lets the rebuilt exception itself through, names and message intact.
    try {
        DecodeReply<int>(payload, Client::DefaultExceptionMapper);
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getTypeNames(), (std::vector<std::string>{"DomainError", "ConfigError"}));
        EXPECT_EQ(e.getMessage(), "bad port");
    }
}

TEST(ClientDecodeTest, AMapperThatReturnsLeavesTheRemoteExceptionInForce) {
    const std::string payload = Reply({Pack(101), PackedError("ConfigError", "bad port")});
    EXPECT_THROW(DecodeReply<int>(payload, [] {}), Exception);
    EXPECT_THROW(DecodeReply<int>(payload, ExceptionMapper()), std::bad_function_call);
}

TEST(ClientDecodeTest, OtherResultCodesAreRefusedWithoutTheMapper) {
    struct Row {
        const char* name;
        int code;
        const char* message;
    };
    const Row rows[] = {{"102", 102, "102"}, {"zero", 0, "0"}, {"negative", -1, "4294967295"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            DecodeReply<int>(Reply({Pack(row.code), Pack(1)}), TranslateRpcErrors);
            FAIL() << "no error raised";
        } catch (const Client::BadResultCode& e) {
            EXPECT_EQ(e.getMessage(), row.message);
        }
    }
}

TEST(ClientDecodeTest, MalformedRepliesRaiseTheDecodingErrorUnmapped) {
    // Each check decodes the payload as an int with a mapper that would translate
    // any RPC error: the decoding errors must reach the caller untranslated.
    using Check = void (*)(const std::string&);
    struct Row {
        const char* name;
        std::string payload;
        Check check;
    };
    const Row rows[] = {
        {"code only", Reply({Pack(100)}), [](const std::string& p) { EXPECT_THROW(DecodeInt(p), std::out_of_range); }},
        {"value of another kind", Reply({Pack(100), Pack(std::string("x"))}),
         [](const std::string& p) { EXPECT_THROW(DecodeInt(p), std::bad_cast); }},
        {"not a list", Serialize(Pack(100)), [](const std::string& p) { EXPECT_THROW(DecodeInt(p), std::bad_cast); }},
        {"not a message", std::string("\xff\xff\xff", 3),
         [](const std::string& p) { EXPECT_THROW(DecodeInt(p), std::runtime_error); }},
        {"remote exception without message",
         Reply({Pack(101), RecursiveAttribute(std::vector<RecursiveAttribute>{
                               Pack(std::vector<std::string>{"TechnicalError"})})}),
         [](const std::string& p) { EXPECT_THROW(DecodeInt(p), std::out_of_range); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(row.payload);
    }
}

TEST(ClientDecodeTest, RangedResultBelowItsMinimumIsInvalidConfig) {
    using PortNumber = Communication::RangedValue<int, 1, 2147483647>;
    EXPECT_EQ(DecodeReply<PortNumber>(Reply({Pack(100), Pack(8080)}), TranslateRpcErrors).get(), 8080);
    try {
        DecodeReply<PortNumber>(Reply({Pack(100), Pack(0)}), TranslateRpcErrors);
        FAIL() << "a port number of 0 was accepted";
    } catch (const Communication::InvalidConfig& e) {
        EXPECT_EQ(e.getMessage(), "0");
    }
}

}  // namespace
}  // namespace Korbalux::RPC
