/*
 * Checks exception classes that have a name of their own but show the name of a public base class.
 * The first table pairs each class with both names and leaves the checking to
 * ExpectBuiltWithItsNames; the second looks at the same inheritance through handlers. The last
 * test covers the constructors, which turn a number, an enumeration value or a text into the info
 * and merge it into the message of the class. SampleCounterId and its output operator supply an
 * enumeration that is written as a name and not as a number.
 */
#include "api/core/PrivateExceptions.h"

#include "ExceptionClassTable.h"
#include "api/core/ErrorMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using namespace API;
using namespace API::PrivateExceptions;

// Stands in for the counter-id enumerations of the result records: scoped, with
// an output operator that writes the counter's name.
enum class SampleCounterId : std::int32_t { RxFrames = 100, TxFrames = 110 };

// Declared in the same namespace as the enumeration, so that argument-dependent lookup finds it
// from templates in the headers included above.
std::ostream& operator<<(std::ostream& out, SampleCounterId id)
{
    // There is no default label: a value without an enumerator leaves the switch and reaches the
    // last return.
    switch (id) {
    case SampleCounterId::RxFrames:
        return out << "RxFrames";
    case SampleCounterId::TxFrames:
        return out << "TxFrames";
    }
    // A cast can produce a number that has no enumerator, so this branch is reachable: 999 is
    // written as "CounterId(999)". The cast to the integer type is needed, because writing id
    // itself would call this operator again without end.
    return out << "CounterId(" << static_cast<std::int32_t>(id) << ")";
}

// The second string is the nearest public class, which need not be the direct base. BadIPv4Address
// derives from BadIPAddress, but that class is private too, so both show ConfigError. Most classes
// here end at ConfigError; the last rows end at InitializationError, InProgressError, DomainError
// and TechnicalError.
TEST(PrivateExceptionsTest, EachClassShowsItsPublicBaseAndUsesItsOwnMessage)
{
    // The first string spells the class in the template argument once more, as the name the error
    // must report at run time. A new class needs its own row here, since nothing in this test
    // finds classes by itself.
    const std::vector<ExceptionClassRow> rows = {
        Row<Layer2NotSet>("Layer2NotSet", "ConfigError"),
        Row<Layer2EthIINotSet>("Layer2EthIINotSet", "ConfigError"),
        Row<Layer2AlreadySet>("Layer2AlreadySet", "ConfigError"),
        Row<Layer3NotSet>("Layer3NotSet", "ConfigError"),
        Row<Layer3AlreadySet>("Layer3AlreadySet", "ConfigError"),
        Row<UnsupportedConfig>("UnsupportedConfig", "ConfigError"),
        Row<BadIPAddress>("BadIPAddress", "ConfigError"),
        Row<BadIPv4Address>("BadIPv4Address", "ConfigError"),
        Row<BadIPv6Address>("BadIPv6Address", "ConfigError"),
        Row<BadMACAddress>("BadMACAddress", "ConfigError"),
        Row<IncompleteConfig>("IncompleteConfig", "ConfigError"),
        Row<InvalidConfig>("InvalidConfig", "ConfigError"),
        Row<NotAllowed>("NotAllowed", "ConfigError"),
        Row<ProtocolInUse>("ProtocolInUse", "ConfigError"),
        Row<SessionAlreadyExists>("SessionAlreadyExists", "ConfigError"),
        Row<HTTPRestartNotAllowed>("HTTPRestartNotAllowed", "ConfigError"),
        Row<DuplicateAddressDetected>("DuplicateAddressDetected", "ConfigError"),
        Row<SessionUnavailable>("SessionUnavailable", "ConfigError"),
        Row<InvalidWindowScaleFactor>("InvalidWindowScaleFactor", "ConfigError"),
        Row<InvalidRequestSize>("InvalidRequestSize", "ConfigError"),
        Row<InvalidRequestURI>("InvalidRequestURI", "ConfigError"),
        Row<InvalidPortNumber>("InvalidPortNumber", "ConfigError"),
        Row<InvalidCongestionAvoider>("InvalidCongestionAvoider", "ConfigError"),
        Row<InvalidRangeBoundaries>("InvalidRangeBoundaries", "ConfigError"),
        Row<BadFilter>("BadFilter", "ConfigError"),
        Row<UnsupportedRxCounter>("UnsupportedRxCounter", "ConfigError"),
        Row<FrameSizeExceedsMDL>("FrameSizeExceedsMDL", "ConfigError"),
        Row<FrameTooSmall>("FrameTooSmall", "ConfigError"),
        Row<BadFrameLength>("BadFrameLength", "ConfigError"),
        Row<InvalidDestination>("InvalidDestination", "ConfigError"),
        Row<MaxVLANCountExceeded>("MaxVLANCountExceeded", "ConfigError"),
        Row<PPPoEServiceNameError>("PPPoEServiceNameError", "ConfigError"),
        Row<UnknownMobileDevice>("UnknownMobileDevice", "ConfigError"),
        Row<OnlyOneFrameAllowed>("OnlyOneFrameAllowed", "ConfigError"),
        Row<DeviceAlreadyLocked>("DeviceAlreadyLocked", "ConfigError"),
        Row<DeviceNotLocked>("DeviceNotLocked", "ConfigError"),
        Row<DeviceUnavailable>("DeviceUnavailable", "ConfigError"),
        Row<MaxNumberOfDevicesLocked>("MaxNumberOfDevicesLocked", "ConfigError"),
        Row<UnsupportedOSError>("UnsupportedOSError", "ConfigError"),
        Row<SystemError>("SystemError", "ConfigError"),
        Row<UnknownBurstmillInterface>("UnknownBurstmillInterface", "ConfigError"),
        Row<InvalidActionForState>("InvalidActionForState", "ConfigError"),
        Row<ScheduleNotPrepared>("ScheduleNotPrepared", "ConfigError"),
        Row<OutOfRange>("OutOfRange", "ConfigError"),
        Row<NullPointerException>("NullPointerException", "ConfigError"),
        Row<InvalidArgumentException>("InvalidArgumentException", "ConfigError"),
        Row<ParseEnumException>("ParseEnumException", "ConfigError"),
        Row<PPPoEDiscoveryTimeout>("PPPoEDiscoveryTimeout", "InitializationError"),
        Row<ConfigAttemptedDuringRun>("ConfigAttemptedDuringRun", "InProgressError"),
        Row<CounterUnavailable>("CounterUnavailable", "DomainError"),
        Row<NotImplemented>("NotImplemented", "TechnicalError"),
        Row<BadCastException>("BadCastException", "TechnicalError"),
    };
    for (const auto& row : rows) {
        ExpectBuiltWithItsNames(row);
    }
}

// The public name is only text, so this test asks the language itself: a handler for the public
// class has to catch the private one.
TEST(PrivateExceptionsTest, HandlersForThePublicBaseCatchThem)
{
    struct Case {
        const char* name;
        // Worked out while the table is being built, as IsCaughtAs runs in the initialiser; the
        // loop below only compares.
        bool caught;
        bool expected;
    };
    // The rows that expect false guard the borders between branches. ConfigAttemptedDuringRun and
    // CounterUnavailable must slip past a handler for ConfigError, and NotImplemented and
    // BadCastException past one for DomainError. ParseEnumException appears twice because it must
    // be caught at two levels, as a ConfigError and as the DomainError above it.
    const Case cases[] = {
        {"ConfigAttemptedDuringRun is an InProgressError", IsCaughtAs<InProgressError>(ConfigAttemptedDuringRun()),
         true},
        {"ConfigAttemptedDuringRun is not a ConfigError", IsCaughtAs<ConfigError>(ConfigAttemptedDuringRun()), false},
        {"CounterUnavailable is a DomainError", IsCaughtAs<DomainError>(CounterUnavailable()), true},
        {"CounterUnavailable is not a ConfigError", IsCaughtAs<ConfigError>(CounterUnavailable()), false},
        {"ParseEnumException is a ConfigError", IsCaughtAs<ConfigError>(ParseEnumException()), true},
        {"ParseEnumException is a DomainError", IsCaughtAs<DomainError>(ParseEnumException()), true},
        {"BadIPv4Address is a BadIPAddress", IsCaughtAs<BadIPAddress>(BadIPv4Address()), true},
        {"BadIPv6Address is a ConfigError", IsCaughtAs<ConfigError>(BadIPv6Address()), true},
        {"PPPoEDiscoveryTimeout is an InitializationError", IsCaughtAs<InitializationError>(PPPoEDiscoveryTimeout()),
         true},
        {"NotImplemented is a TechnicalError", IsCaughtAs<TechnicalError>(NotImplemented()), true},
        {"NotImplemented is not a DomainError", IsCaughtAs<DomainError>(NotImplemented()), false},
        {"BadCastException is not a DomainError", IsCaughtAs<DomainError>(BadCastException()), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.caught, row.expected);
    }
}

// The type of the argument decides the text. Numbers become decimal digits with their sign, so -5
// stays "-5", and 18446744073709551615, the largest unsigned 64-bit value, would turn into -1 if
// it passed through a signed type. An enumeration with an output operator is written by that
// operator, so TxFrames appears by name and not as 110.
TEST(PrivateExceptionsTest, ValueConstructorsWriteTheValueAsInfo)
{
    struct Case {
        const char* name;
        // Copying into the base drops the derived class. Code, info and message must therefore be
        // stored in Exception by then; an override in the derived class could no longer supply
        // them.
        Exception error;
        // In order: the name of the class itself, the argument as text, and the message with that
        // text merged in.
        std::string code, info, message;
    };
    // A typed null selects the constructor for C strings. It must act like an empty text: the info
    // is empty and the message ends without a colon, "System error" and not "System error: ".
    const char* nullText = nullptr;
    // The message takes one of three forms. A template with a placeholder receives the info in its
    // place, so 59 gives "Frame too small: 59". With empty info the placeholder goes, together
    // with its punctuation, which leaves "Not implemented". A template without a placeholder is
    // kept whole and the info is added behind it, as in "Config attempted during run. Info:
    // running".
    const Case cases[] = {
        {"frame size below the minimum", FrameTooSmall(59LL), "FrameTooSmall", "59", "Frame too small: 59"},
        {"frame size above the MDL", FrameSizeExceedsMDL(9000ULL), "FrameSizeExceedsMDL", "9000",
         "Frame size exceeds MDL of 9000"},
        {"millisecond quotient too large", OutOfRange(18446744073709551615ULL), "OutOfRange", "18446744073709551615",
         "Value outside of allowed range: 18446744073709551615"},
        {"negative nanosecond count", InvalidConfig(-5LL), "InvalidConfig", "-5", "Invalid config: -5"},
        {"enumeration number", ParseEnumException(5), "ParseEnumException", "5", "Failed to parse enum string: 5"},
        {"counter id by name", CounterUnavailable(SampleCounterId::TxFrames), "CounterUnavailable", "TxFrames",
         "The counter TxFrames is unavailable"},
        {"counter id outside the names", CounterUnavailable(static_cast<SampleCounterId>(999)), "CounterUnavailable",
         "CounterId(999)", "The counter CounterId(999) is unavailable"},
        {"null system error text", SystemError(nullText), "SystemError", "", "System error"},
        {"null C string for OutOfRange", OutOfRange(nullText), "OutOfRange", "", "Value outside of allowed range"},
        {"no argument keeps the whole template", ScheduleNotPrepared(), "ScheduleNotPrepared", "",
         "You must prepare the ScheduleGroup before trying to start it"},
        {"no argument drops the placeholder", NotImplemented(), "NotImplemented", "", "Not implemented"},
        {"template without placeholder gains the info", ConfigAttemptedDuringRun("running"), "ConfigAttemptedDuringRun",
         "running", "Config attempted during run. Info: running"},
        {"private base name is overwritten", BadIPv4Address(std::string("300.1.1.1")), "BadIPv4Address", "300.1.1.1",
         "Bad IPv4 address: 300.1.1.1"},
        {"literal info", NullPointerException("IGMPProtocol"), "NullPointerException", "IGMPProtocol",
         "NullPointerException: IGMPProtocol"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // BadIPv4Address is the row to watch. Its base BadIPAddress is constructed first, so the
        // derived constructor has to replace the name and the message that the base left behind.
        EXPECT_EQ(row.error.GetCode(), row.code);
        EXPECT_EQ(row.error.getInfo(), row.info);
        EXPECT_EQ(row.error.getMessage(), row.message);
        // No row gives a server, so each error must carry the default.
        EXPECT_EQ(row.error.GetServer(), "localhost");
    }
}

} // namespace
