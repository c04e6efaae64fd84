/*
 * Follows how API::Exception keeps its names, info and server and when it rebuilds its message. A
 * newly constructed object shows the server, with a tab and the info if it was given one. From the
 * first setter call on, the message comes from the code and the info by the rule of
 * GetErrorMessage, and the server no longer appears in it. The remaining tests cover values turned
 * into info and the independence of copies.
 */
#include "api/core/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(ExceptionTest, BareExceptionShowsOnlyTheLocalServer)
{
    const API::Exception error;
    EXPECT_EQ(error.GetServer(), "localhost");
    EXPECT_STREQ(error.what(), "localhost");
    EXPECT_EQ(error.getMessage(), "localhost");
    EXPECT_EQ(error.getPublicName(), "");
    EXPECT_EQ(error.getInfo(), "");
    EXPECT_EQ(error.GetCode(), "");
}

TEST(ExceptionTest, InfoConstructorKeepsServerTabInfoUntilANameIsSet)
{
    const API::Exception error(std::string("detail"));
    EXPECT_EQ(error.GetCode(), "");
    EXPECT_EQ(error.getInfo(), "detail");
    EXPECT_STREQ(error.what(), "localhost\tdetail");
}

TEST(ExceptionTest, SettersRecomposeTheMessageFromCodeAndInfo)
{
    API::Exception error;
    error.setInfo("x");
    // The code is still empty, and an empty name with an info composes to ". Info: x".
    EXPECT_EQ(error.getMessage(), ". Info: x");

    API::Exception serverOnly;
    serverOnly.setServer("lab-7");
    EXPECT_EQ(serverOnly.GetServer(), "lab-7");
    // Setting the server also rebuilds the message. With neither code nor info there is nothing to
    // compose, so even the initial "localhost" disappears.
    EXPECT_EQ(serverOnly.getMessage(), "");

    API::Exception unknown(std::string("bar"));
    unknown.setPublicName("Foo");
    // Foo has no template and stands for itself, with the info appended.
    EXPECT_EQ(unknown.getMessage(), "Foo. Info: bar");
    unknown.setInfo("");
    EXPECT_EQ(unknown.getMessage(), "Foo");
}

TEST(ExceptionTest, PrivateNameRefinesTheCodeButNotThePublicName)
{
    API::Exception error(std::string("x"));
    error.setPublicName("ConfigError");
    // Order matters: the public name writes the code too, so a private name set before it would be
    // overwritten. The message follows the code, hence the OutOfRange text and not that of
    // ConfigError.
    error.setPrivateName("OutOfRange");
    EXPECT_EQ(error.getPublicName(), "ConfigError");
    EXPECT_EQ(error.GetCode(), "OutOfRange");
    EXPECT_EQ(error.getMessage(), "Value outside of allowed range: x");

    // A later public name overwrites the private one in the code.
    error.setPublicName("DomainError");
    EXPECT_EQ(error.GetCode(), "DomainError");
    EXPECT_EQ(error.getMessage(), "Domain error: x");
}

TEST(ExceptionTest, ServerChangeDoesNotEnterTheMessage)
{
    API::Exception error(std::string("17"));
    error.setPublicName("ConfigError");
    error.setServer("lab-7");
    EXPECT_EQ(error.GetServer(), "lab-7");
    EXPECT_EQ(error.getMessage(), "Config error: 17");
    // what() and getMessage() have to agree after a setter has run.
    EXPECT_STREQ(error.what(), "Config error: 17");
}

TEST(ExceptionTest, ValuesBecomeInfoThroughTheirOutputOperator)
{
    // The variable gives the null pointer the type const char*, which a bare nullptr does not
    // have.
    const char* nullText = nullptr;
    struct Case {
        const char* name;
        API::Exception error;
        std::string info;
    };
    // The explicit length 3 keeps the text behind the zero byte; without it the string would end
    // after "a". The unsigned row is 2^64 - 1, which a signed 64-bit conversion would show as -1.
    const Case cases[] = {
        {"string literal", API::Exception("literal text"), "literal text"},
        {"C string", API::Exception(static_cast<const char*>("c text")), "c text"},
        {"null C string writes nothing", API::Exception(nullText), ""},
        {"negative 64-bit", API::Exception(static_cast<long long>(-5)), "-5"},
        {"largest unsigned 64-bit", API::Exception(std::numeric_limits<unsigned long long>::max()),
         "18446744073709551615"},
        {"32-bit integer", API::Exception(5), "5"},
        {"text with embedded zero keeps its length", API::Exception(std::string("a\0b", 3)), std::string("a\0b", 3)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.getInfo(), row.info);
        EXPECT_EQ(row.error.GetServer(), "localhost");
        EXPECT_EQ(row.error.GetCode(), "");
    }
}

TEST(ExceptionTest, CopyIsIndependentOfItsSource)
{
    API::Exception original(std::string("x"));
    original.setPublicName("ConfigError");
    original.setPrivateName("OutOfRange");
    original.setServer("lab-7");

    // Copied after the setters ran, so the refined code and the changed server have to come along,
    // not just the info.
    API::Exception copy(original);
    EXPECT_EQ(copy.getPublicName(), original.getPublicName());
    EXPECT_EQ(copy.GetCode(), original.GetCode());
    EXPECT_EQ(copy.getInfo(), original.getInfo());
    EXPECT_EQ(copy.GetServer(), original.GetServer());
    EXPECT_EQ(copy.getMessage(), original.getMessage());

    // Rebuilds the copy's message from its own OutOfRange code, while the source keeps "x".
    copy.setInfo("y");
    EXPECT_EQ(copy.getMessage(), "Value outside of allowed range: y");
    EXPECT_EQ(original.getMessage(), "Value outside of allowed range: x");
}

} // namespace
