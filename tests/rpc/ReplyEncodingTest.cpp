/*
 * Turns failures into reply bytes with EncodeFailure and reads them back with the client's own
 * functions, ReadReply and then ReadRemoteException. Checking the round trip rather than the bytes
 * ties the two sides together: a change to one alone shows up here.
 */
#include "rpc/ReplyEncoding.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/Client.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC {
namespace {

// Names are added in the order given, and the first test expects them back in that order.
Exception Named(const std::vector<std::string>& names, const std::string& message)
{
    Exception error(message);
    for (const std::string& name : names) {
        error.addTypeName(name);
    }
    return error;
}

// Both servers answer a failed command through EncodeFailure: what the client
// reads back decides which error its caller sees.
TEST(ReplyEncoding, EachKindOfFailureReadsBackAsTheRemoteErrorTheClientRaises)
{
    struct Row {
        const char* name;
        std::exception_ptr failure;
        std::vector<std::string> names;
        std::string message;
    };
    // An exception that names no type comes back as TechnicalError. The thrown int carries no text
    // either, so a fixed message stands in for it.
    const std::vector<Row> rows = {
        {"named error",
         std::make_exception_ptr(Named({"DomainError", "ConfigError"}, "bad")),
         {"DomainError", "ConfigError"},
         "bad"},
        {"error without names", std::make_exception_ptr(Exception("lost")), {"TechnicalError"}, "lost"},
        {"standard error",
         std::make_exception_ptr(std::runtime_error("Remote object not found: 7")),
         {"TechnicalError"},
         "Remote object not found: 7"},
        {"anything else", std::make_exception_ptr(42), {"TechnicalError"}, "Unknown exception"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [code, value] = Detail::ReadReply("Any.Command", EncodeFailure(row.failure));
        EXPECT_EQ(code, kReplyRemoteException);
        const Exception error = Detail::ReadRemoteException("Any.Command", value);
        EXPECT_EQ(error.getTypeNames(), row.names);
        EXPECT_EQ(error.getMessage(), row.message);
    }
}

TEST(ReplyEncoding, AChosenResultCodeTravelsWithItsValue)
{
    const auto [code, value] =
        Detail::ReadReply("Any.Command", EncodeFailure(std::make_exception_ptr(ResultCodeReply(102, Pack(7)))));
    EXPECT_EQ(code, 102);
    // Trees are compared by their encoded bytes; 7 must come back unchanged beside the code 102.
    EXPECT_EQ(Serialize(value), Serialize(Pack(7)));
}

} // namespace
} // namespace Korbalux::RPC
