/*
 * Checks the public exception classes: the names they report, their place in the inheritance tree
 * and the messages they build. In the name table both strings of a row agree, since a public class
 * shows itself and not a base. The handler table is filled through IsCaughtAs and then compared
 * with the expected answers. The last two tests follow the message, which must come from the most
 * derived class and must survive both a change of server and a copy.
 */
#include "api/core/PublicExceptions.h"

#include "ExceptionClassTable.h"
#include "api/core/ErrorMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace API;

// Derived classes must replace both names left by their base. PortNumberAlreadyUsed is a
// ConfigError, for instance, yet it must not report ConfigError in either place.
TEST(PublicExceptionsTest, EachClassNamesItselfAndHasItsOwnMessage)
{
    const std::vector<ExceptionClassRow> rows = {
        Row<TechnicalError>("TechnicalError", "TechnicalError"),
        Row<DomainError>("DomainError", "DomainError"),
        Row<ConfigError>("ConfigError", "ConfigError"),
        Row<InitializationError>("InitializationError", "InitializationError"),
        Row<InProgressError>("InProgressError", "InProgressError"),
        Row<UnsupportedFeature>("UnsupportedFeature", "UnsupportedFeature"),
        Row<ResponseTimeout>("ResponseTimeout", "ResponseTimeout"),
        Row<AddressResolutionFailed>("AddressResolutionFailed", "AddressResolutionFailed"),
        Row<DHCPFailed>("DHCPFailed", "DHCPFailed"),
        Row<RouterRequired>("RouterRequired", "RouterRequired"),
        Row<RouterSolicitationFailed>("RouterSolicitationFailed", "RouterSolicitationFailed"),
        Row<TCPAlreadyConnected>("TCPAlreadyConnected", "TCPAlreadyConnected"),
        Row<TCPConnectionRefused>("TCPConnectionRefused", "TCPConnectionRefused"),
        Row<TCPConnectionTimout>("TCPConnectionTimout", "TCPConnectionTimout"),
        Row<TCPConnectionResetByPeer>("TCPConnectionResetByPeer", "TCPConnectionResetByPeer"),
        Row<TCPConnectionAborted>("TCPConnectionAborted", "TCPConnectionAborted"),
        Row<PortNumberAlreadyUsed>("PortNumberAlreadyUsed", "PortNumberAlreadyUsed"),
        Row<BurstmillServerUnreachable>("BurstmillServerUnreachable", "BurstmillServerUnreachable"),
        Row<HubsteadUnreachable>("HubsteadUnreachable", "HubsteadUnreachable"),
        Row<BurstmillServerIncompatible>("BurstmillServerIncompatible", "BurstmillServerIncompatible"),
    };
    for (const auto& row : rows) {
        ExpectBuiltWithItsNames(row);
    }
}

// TechnicalError and DomainError are separate branches, and ConfigError, InitializationError and
// InProgressError are told apart below. TCPConnectionTimout counts as an InitializationError, but
// TCPConnectionResetByPeer and TCPConnectionAborted do not, so code that handles only
// InitializationError misses those two.
TEST(PublicExceptionsTest, HandlersCatchAlongTheTreeOnly)
{
    struct Case {
        const char* name;
        bool caught;
        bool expected;
    };
    // Moving a class to another base changes which handlers catch it, even if its name and message
    // stay the same; these rows are where such a move shows.
    const Case cases[] = {
        {"TechnicalError is an API::Exception", IsCaughtAs<Exception>(TechnicalError()), true},
        {"TechnicalError is not a DomainError", IsCaughtAs<DomainError>(TechnicalError()), false},
        {"ConfigError is a DomainError", IsCaughtAs<DomainError>(ConfigError()), true},
        {"PortNumberAlreadyUsed is a ConfigError", IsCaughtAs<ConfigError>(PortNumberAlreadyUsed()), true},
        {"TCPConnectionTimout is an InitializationError", IsCaughtAs<InitializationError>(TCPConnectionTimout()), true},
        {"TCPConnectionTimout is a DomainError", IsCaughtAs<DomainError>(TCPConnectionTimout()), true},
        {"TCPConnectionResetByPeer is a DomainError", IsCaughtAs<DomainError>(TCPConnectionResetByPeer()), true},
        {"TCPConnectionResetByPeer is not an InitializationError",
         IsCaughtAs<InitializationError>(TCPConnectionResetByPeer()), false},
        {"TCPConnectionAborted is not an InitializationError", IsCaughtAs<InitializationError>(TCPConnectionAborted()),
         false},
        {"InProgressError is not a ConfigError", IsCaughtAs<ConfigError>(InProgressError()), false},
        {"BurstmillServerUnreachable is a DomainError", IsCaughtAs<DomainError>(BurstmillServerUnreachable()), true},
        {"every API error is a RemoteException", IsCaughtAs<RemoteException>(HubsteadUnreachable()), true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.caught, row.expected);
    }
}

TEST(PublicExceptionsTest, MessagesFollowTheTemplateOfTheMostDerivedClass)
{
    // The LL suffix makes the argument a long long, whose digits go into the template.
    EXPECT_STREQ(ConfigError(17LL).what(), "Config error: 17");
    // Empty info counts as no info, so no colon is left at the end. The result has the same form
    // as that of the default constructor in the next line.
    EXPECT_STREQ(TechnicalError(std::string()).what(), "Technical error");
    EXPECT_STREQ(DomainError().what(), "Domain error");
    EXPECT_STREQ(UnsupportedFeature("IPv6").what(), "Feature not supported by Burstmill server: IPv6");
    EXPECT_STREQ(UnsupportedFeature().what(), "Feature not supported by Burstmill server");
    // This message has no place for the info, so it is added at the end. Both full stops before
    // "Info" are expected: the first ends the message and the second opens the added part.
    EXPECT_STREQ(BurstmillServerIncompatible(std::string("old-box")).what(),
                 "Burstmill server 1.x is not compatible with 2.x client. Please update your server "
                 "to 2.x.. Info: old-box");
    // The intermediate InitializationError message must not survive.
    EXPECT_STREQ(AddressResolutionFailed("10.1.1.1").what(), "Address resolution failed: 10.1.1.1");
}

// setServer is called after the message has been built and must change the server alone; the
// message contains no server name that would have to follow.
TEST(PublicExceptionsTest, TranslatedErrorKeepsItsMessageWhenTheServerIsSet)
{
    ConfigError error(std::string("bad rate"));
    error.setServer("lab-7");
    EXPECT_EQ(error.GetServer(), "lab-7");
    EXPECT_EQ(error.getMessage(), "Config error: bad rate");

    // Throwing an error by name copies it in this way, so the server, the public name and the
    // message must all survive copy construction, including a server that was set later.
    const ConfigError thrownCopy = error;
    EXPECT_EQ(thrownCopy.GetServer(), "lab-7");
    EXPECT_EQ(thrownCopy.getPublicName(), "ConfigError");
    EXPECT_EQ(thrownCopy.getMessage(), error.getMessage());
}

} // namespace
