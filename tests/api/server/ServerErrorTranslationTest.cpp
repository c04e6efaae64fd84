/*
 * Checks how errors from a remote peer become API exceptions. A remote error carries its class
 * names from base to most derived; the translation searches them from the derived end for one it
 * knows, and throws the matching API class with the host filled in. Errors of which no name is
 * known become a TechnicalError and leave a warning in the log. The last test covers the mapper,
 * which applies the same translation to whatever exception is currently being handled.
 */
#include "api/server/ServerErrorTranslation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "common/Logger.h"
#include "communication/Exceptions.h"
#include "rpc/Client.h"

namespace API {
namespace {

const std::string kHost = "tserver.example";

// A remote error as a reply rebuilds it: names base first, then the message.
Korbalux::RPC::Exception Remote(const std::vector<std::string>& names, const std::string& message)
{
    // The order in which names are added matters: the last one counts as the most derived and is
    // tried first by the translation.
    Korbalux::RPC::Exception error(message);
    for (const std::string& name : names) {
        error.addTypeName(name);
    }
    return error;
}

// Runs the translation and hands back what it threw, as the API root.
template <typename Expected>
Expected Translate(const ServerErrorTranslation& translation, const Korbalux::RPC::Exception& error)
{
    // The result is returned as a copy of type Expected. Asking for the base Exception keeps the
    // code, names and texts but loses the dynamic class, so the class needs a check of its own.
    try {
        translation.Rethrow(error);
    } catch (const Expected& translated) {
        return translated;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected " << typeid(other).name() << ": " << other.what();
    }
    // Reached when nothing was thrown or when a foreign exception was reported above. There is no
    // value to return then, so the test ends with this error.
    throw std::logic_error("translation returned");
}

struct Row {
    const char* name;
    std::vector<std::string> remoteNames;
    std::string message;
    // Checks that the thrown object is of the expected class (a handler for that
    // class catches it).
    std::function<bool(const Exception&)> isExpectedClass;
    // The code names the exact class, while publicName is the nearest public one. For
    // BadIPv4Address these are "BadIPv4Address" and "ConfigError"; for a public class the two are
    // equal.
    std::string code;
    std::string publicName;
    // The complete message; an empty string means that the row does not check it.
    std::string text;
};

template <typename A>
std::function<bool(const Exception&)> Is()
{
    // The cast to a pointer yields null for a class that does not fit, where a cast to a reference
    // would throw. Classes derived from A pass as well, so the code column is what pins down the
    // exact class.
    return [](const Exception& error) { return dynamic_cast<const A*>(&error) != nullptr; };
}

// Example: for {"DomainError", "ConfigError", "BrandNewError"} the last name is unknown, so the
// search steps back to "ConfigError" and throws that class. In the "configerror" row the case does
// not match, so it steps back further to DomainError.
TEST(ServerErrorTranslationTest, RemoteNamesBecomeTheApiClassOfTheNearestKnownName)
{
    using namespace PrivateExceptions;
    // Malformed replies keep their message as it is. Errors with no known name get their last name
    // put in front, as in "Beta (m)"; with no names at all that part stays empty, which explains
    // the two blanks in "Technical error:  (m)".
    const std::vector<Row> rows = {
        {"public class",
         {"DomainError", "ConfigError"},
         "m",
         Is<ConfigError>(),
         "ConfigError",
         "ConfigError",
         "Config error: m"},
        {"root class",
         {"TechnicalError"},
         "boom",
         Is<TechnicalError>(),
         "TechnicalError",
         "TechnicalError",
         "Technical error: boom"},
        {"private class two levels down",
         {"DomainError", "ConfigError", "BadIPAddress", "BadIPv4Address"},
         "1.2.3",
         Is<BadIPv4Address>(),
         "BadIPv4Address",
         "ConfigError",
         "Bad IPv4 address: 1.2.3"},
        {"private class below InProgressError",
         {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"},
         "m",
         Is<ConfigAttemptedDuringRun>(),
         "ConfigAttemptedDuringRun",
         "InProgressError",
         "Config attempted during run. Info: m"},
        {"template without placeholder and no message",
         {"DomainError", "InProgressError", "ConfigAttemptedDuringRun"},
         "",
         Is<ConfigAttemptedDuringRun>(),
         "ConfigAttemptedDuringRun",
         "InProgressError",
         "Config attempted during run"},
        {"private class below InitializationError",
         {"DomainError", "InitializationError", "PPPoEDiscoveryTimeout"},
         "eth0",
         Is<PPPoEDiscoveryTimeout>(),
         "PPPoEDiscoveryTimeout",
         "InitializationError",
         ""},
        {"public class kept under its server spelling",
         {"DomainError", "InitializationError", "TCPConnectionTimout"},
         "x",
         Is<TCPConnectionTimout>(),
         "TCPConnectionTimout",
         "TCPConnectionTimout",
         ""},
        {"unknown leaf falls back to its known base",
         {"DomainError", "ConfigError", "BrandNewError"},
         "m",
         Is<ConfigError>(),
         "ConfigError",
         "ConfigError",
         "Config error: m"},
        {"names compare case-sensitively",
         {"DomainError", "configerror"},
         "m",
         Is<DomainError>(),
         "DomainError",
         "DomainError",
         "Domain error: m"},
        {"client's lost connection",
         {"ConnectionError"},
         "10.0.0.1:9002",
         Is<BurstmillServerUnreachable>(),
         "BurstmillServerUnreachable",
         "BurstmillServerUnreachable",
         "Failed to connect with the Burstmill server: 10.0.0.1:9002"},
        {"client's connect time-out",
         {"ConnectionError", "ConnectionTimeout"},
         "h:1",
         Is<BurstmillServerUnreachable>(),
         "BurstmillServerUnreachable",
         "BurstmillServerUnreachable",
         ""},
        {"client's undecodable reply",
         {"MalformedReply"},
         "Malformed reply to Port.GetMDL: not a message",
         Is<TechnicalError>(),
         "TechnicalError",
         "TechnicalError",
         "Technical error: Malformed reply to Port.GetMDL: not a message"},
        {"client's bad result code",
         {"MalformedReply", "BadResultCode"},
         "Malformed reply to Port.GetMDL: result code 102",
         Is<TechnicalError>(),
         "TechnicalError",
         "TechnicalError",
         "Technical error: Malformed reply to Port.GetMDL: result code 102"},
        {"nothing known",
         {"Alpha", "Beta"},
         "m",
         Is<TechnicalError>(),
         "TechnicalError",
         "TechnicalError",
         "Technical error: Beta (m)"},
        {"unannounced command",
         {"UnknownCommand"},
         "Port.Frobnicate",
         Is<TechnicalError>(),
         "TechnicalError",
         "TechnicalError",
         "Technical error: UnknownCommand (Port.Frobnicate)"},
        {"no names at all", {}, "m", Is<TechnicalError>(), "TechnicalError", "TechnicalError", "Technical error:  (m)"},
    };

    const ServerErrorTranslation translation(kHost);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Exception translated = Translate<Exception>(translation, Remote(row.remoteNames, row.message));
        // Re-throw to check the dynamic class through a handler, not a copy.
        try {
            // Translates the same error a second time and inspects it by reference inside the
            // handler, where its dynamic class is still intact.
            translation.Rethrow(Remote(row.remoteNames, row.message));
        } catch (const Exception& thrown) {
            EXPECT_TRUE(row.isExpectedClass(thrown)) << typeid(thrown).name();
        }
        EXPECT_EQ(translated.GetCode(), row.code);
        EXPECT_EQ(translated.getPublicName(), row.publicName);
        EXPECT_EQ(translated.GetServer(), kHost);
        if (!row.text.empty()) {
            EXPECT_EQ(translated.getMessage(), row.text);
        }
    }
}

// Guards against a class that is added to the communication list but not to the translation: it
// would fall back to a base class, and its code would then differ from its own name.
TEST(ServerErrorTranslationTest, EveryServerErrorClassHasAnEntryOfItsOwnName)
{
    const ServerErrorTranslation translation(kHost);
// The list macro expands this once for each remote class. The braces give each expansion its own
// scope, so the local names can repeat, and #Name supplies the expected code as text.
#define BURSTMILL_CHECK_ENTRY(Name, Parent, Form)                               \
    {                                                                           \
        SCOPED_TRACE(#Name);                                                    \
        const Korbalux::Communication::Name remote;                             \
        const Exception translated = Translate<Exception>(translation, remote); \
        EXPECT_EQ(translated.GetCode(), #Name);                                 \
    }
    KORBALUX_COMMUNICATION_EXCEPTIONS(BURSTMILL_CHECK_ENTRY)
#undef BURSTMILL_CHECK_ENTRY
}

// The kind of peer changes how a lost connection is translated: the same ConnectionError becomes
// BurstmillServerUnreachable in the table above, where no peer is given.
TEST(ServerErrorTranslationTest, AHubsteadConnectionReportsItsLossAsHubsteadUnreachable)
{
    const ServerErrorTranslation translation(kHost, ServerErrorTranslation::Peer::Hubstead);
    const Korbalux::RPC::Client::ConnectionError lost("hub", 9101);
    EXPECT_THROW(translation.Rethrow(lost), HubsteadUnreachable);
}

TEST(ServerErrorTranslationTest, UnknownNamesAreLoggedOnceAtWarningWithTheMostDerivedName)
{
    namespace Log = Korbalux::Logging;
    std::vector<std::string> lines;
    // Replaces the flush function of the process-wide logger. The lambda holds a reference to the
    // local vector, so it must not stay installed after this test ends. Only warnings are
    // collected.
    Log::Logger::Instance().setFlushFunction([&lines](const Log::LogMessage& message) {
        if (message.first == Log::WARNING) {
            lines.push_back(message.second);
        }
    });
    const ServerErrorTranslation translation(kHost);
    EXPECT_THROW(translation.Rethrow(Remote({"Alpha", "Beta"}, "line\nbreak")), TechnicalError);
    // "Gamma" is unknown too, but its base DomainError is found, so this error adds no warning.
    // That is why a single line is expected below.
    EXPECT_THROW(translation.Rethrow(Remote({"DomainError", "Gamma"}, "known base")), DomainError);
    // An empty function takes the lambda out again before the vector it refers to goes out of
    // scope.
    Log::Logger::Instance().setFlushFunction(Log::FlushFunction());

    // The message came from the peer: it must not split the log line.
    EXPECT_EQ(lines, std::vector<std::string>{"No exception dispatcher for name=Beta value=line\\nbreak"});
}

TEST(ServerErrorTranslationTest, TheMapperTranslatesRpcErrorsAndPassesEverythingElse)
{
    const auto mapper = ServerErrorTranslation::MakeMapper(std::make_shared<const ServerErrorTranslation>(kHost));
    // The mapper takes no argument and works on the exception in flight, so it has to be called
    // inside a catch block. Passing the error as auto keeps its concrete type when it is thrown.
    const auto mapped = [&mapper](auto error) {
        try {
            throw error;
        } catch (...) {
            mapper();
        }
    };
    // Both classes are called InvalidConfig but belong to different namespaces: the remote one
    // goes in and the API's private one must come out.
    EXPECT_THROW(mapped(Korbalux::Communication::InvalidConfig(0)), PrivateExceptions::InvalidConfig);
    // An error that did not come from RPC must leave the mapper with its own type. If the mapper
    // swallowed it, mapped would return normally and this check would fail.
    EXPECT_THROW(mapped(std::out_of_range("not ours")), std::out_of_range);
}

} // namespace
} // namespace API
