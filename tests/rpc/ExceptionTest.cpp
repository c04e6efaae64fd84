/*
 * Checks the exception classes from both sides: those raised locally with fixed names and
 * messages, and the generic Exception that is packed, sent and extracted again. An exception holds
 * a list of type names, from the most general to the most specific, and a message. what() gives
 * the last name, not the message, which getMessage() returns.
 */
#include "rpc/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

#include "rpc/Serialization.h"

namespace Korbalux::RPC {
namespace {

using Names = std::vector<std::string>;

// Wraps ready-made nodes into one list node, so that a test can build wire forms that packing an
// Exception would not produce.
RecursiveAttribute list(std::vector<RecursiveAttribute> children) { return Pack(std::move(children)); }

TEST(ExceptionTest, NamedClassesListTheirNamesMostGeneralFirst)
{
    const ClientErrors::ConnectionTimeout timeout("10.0.0.2", 9002);
    EXPECT_STREQ(timeout.what(), "ConnectionTimeout");
    EXPECT_EQ(timeout.getMessage(), "10.0.0.2:9002");
    // The base class comes first and the class itself last, which is the name what() returned
    // above.
    EXPECT_EQ(timeout.getTypeNames(), (Names{"ConnectionError", "ConnectionTimeout"}));

    const ClientErrors::ConnectionError error("", 0);
    EXPECT_STREQ(error.what(), "ConnectionError");
    // An empty host and port 0 are formatted like any others, leaving only the colon and the
    // number.
    EXPECT_EQ(error.getMessage(), ":0");

    const UnknownCommand unknown("Stream.Create");
    EXPECT_STREQ(unknown.what(), "UnknownCommand");
    EXPECT_EQ(unknown.getMessage(), "Stream.Create");
}

TEST(ExceptionTest, MalformedReplyNamesTheCommandAndTheFault)
{
    const ClientErrors::MalformedReply malformed("Port.GetMDL", "unreadable result");
    EXPECT_STREQ(malformed.what(), "MalformedReply");
    EXPECT_EQ(malformed.getMessage(), "Malformed reply to Port.GetMDL: unreadable result");
}

TEST(ExceptionTest, BadResultCodeIsAMalformedReplyPrintingTheCodeAsUnsigned32Bit)
{
    const ClientErrors::BadResultCode bad("Stream.Start", 102);
    EXPECT_EQ(bad.getTypeNames(), (Names{"MalformedReply", "BadResultCode"}));
    EXPECT_EQ(bad.getMessage(), "Malformed reply to Stream.Start: result code 102");
    // The code is printed as unsigned 32 bits, so -1 appears as 2^32 - 1 = 4294967295.
    EXPECT_EQ(ClientErrors::BadResultCode("Stream.Start", -1).getMessage(),
              "Malformed reply to Stream.Start: result code 4294967295");
}

TEST(ExceptionTest, AHandlerForTheBaseCatchesTheDerivedClass)
{
    try {
        // Caught by reference to the base, the object keeps the derived class's name in what().
        throw ClientErrors::ConnectionTimeout("h", 1);
    } catch (const ClientErrors::ConnectionError& e) {
        EXPECT_STREQ(e.what(), "ConnectionTimeout");
    }
    try {
        throw UnknownCommand("x");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "UnknownCommand");
    }
}

TEST(ExceptionTest, WithoutNamesWhatIsEmpty)
{
    EXPECT_STREQ(Exception().what(), "");
    // A message alone does not show in what(), so code that logs only what() would print nothing
    // here.
    EXPECT_STREQ(Exception("message only").what(), "");
}

TEST(ExceptionTest, PackedExceptionSurvivesTheWire)
{
    Exception sent("the server's text\twith a tab");
    // Names must be added from general to specific, because what() takes the last one added; the
    // order has to survive serialization as well.
    for (const char* name : {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"}) {
        sent.addTypeName(name);
    }
    const Exception received = Extract<Exception>(Deserialize(Serialize(Pack(sent))));
    EXPECT_EQ(received.getTypeNames(), sent.getTypeNames());
    EXPECT_EQ(received.getMessage(), sent.getMessage());
    EXPECT_STREQ(received.what(), "ConfigAttemptedDuringRun");
}

TEST(ExceptionTest, ExtractReadsTheServerWireForm)
{
    // The first child holds the names and the second the message; further children are ignored.
    const Exception error = Extract<Exception>(
        list({Pack(Names{"TechnicalError"}), Pack(std::string("disk full")), Pack(std::string("ignored"))}));
    EXPECT_STREQ(error.what(), "TechnicalError");
    EXPECT_EQ(error.getMessage(), "disk full");

    // When the message node holds several strings, the first is used. An empty name list is
    // accepted and leaves what() empty.
    const Exception nameless = Extract<Exception>(list({Pack(Names{}), Pack(std::vector<std::string>{"m", "x"})}));
    EXPECT_TRUE(nameless.getTypeNames().empty());
    EXPECT_EQ(nameless.getMessage(), "m");
    EXPECT_STREQ(nameless.what(), "");
}

TEST(ExceptionTest, ExtractRefusesMalformedForms)
{
    // Something missing, be it the message child or a string inside it, is std::out_of_range. A
    // node of the wrong kind, at the top or in either child, is std::bad_cast.
    EXPECT_THROW(Extract<Exception>(list({Pack(Names{"TechnicalError"})})), std::out_of_range);
    EXPECT_THROW(Extract<Exception>(list({Pack(Names{"A"}), Pack(std::vector<std::string>{})})), std::out_of_range);
    EXPECT_THROW(Extract<Exception>(Pack(std::string("TechnicalError"))), std::bad_cast);
    EXPECT_THROW(Extract<Exception>(list({Pack(1), Pack(std::string("m"))})), std::bad_cast);
    EXPECT_THROW(Extract<Exception>(list({Pack(Names{"A"}), Pack(1)})), std::bad_cast);

    RecursiveAttribute moved = Pack(1);
    RecursiveAttribute taken = std::move(moved);
    // The moved-from handle has no node at all, which is reported as std::runtime_error, a type
    // unrelated to the two above.
    EXPECT_THROW(Extract<Exception>(moved), std::runtime_error);
}

} // namespace
} // namespace Korbalux::RPC
