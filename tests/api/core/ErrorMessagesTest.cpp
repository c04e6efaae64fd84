/*
 * Pins the table of error texts and the rule that joins a text with an info. A lookup by name
 * alone gives the raw template; a lookup with name and info gives the finished message. The first
 * test runs the joining rule through its branches, the second fixes each template, and the
 * remaining ones cover names without an entry, the limit of one placeholder per template and the
 * detection of that placeholder.
 */
#include "api/core/ErrorMessages.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// The template decides the branch. With a placeholder, a non-empty info replaces it. With an empty
// info, a ": %s" is dropped whole, so "Technical error: %s" becomes "Technical error", while a
// placeholder without a colon and blank right before it becomes "(null)". Without a placeholder, a
// non-empty info is appended after ". Info: " and an empty one adds nothing. A name that has no
// entry serves as its own template.
TEST(ErrorMessagesTest, ComposesMessageFromNameAndInfo)
{
    struct Case {
        const char* name;
        // key is the name looked up, info the text to insert and message the complete expected
        // result.
        std::string key, info, message;
    };
    // The rows whose info itself holds "%s" or ": %s" guard the order of steps: the template is
    // examined before the info goes in, and the result is not searched again. "50%s done %s"
    // therefore arrives unchanged, and an info of "%s" after "Mobile device not locked" is
    // appended rather than replaced. The row with "%n%x%d" shows that the info is not used as a
    // printf format.
    const Case cases[] = {
        {"placeholder, empty info drops ': %s'", "TechnicalError", "", "Technical error"},
        {"placeholder, info replaces it", "TechnicalError", "disk full", "Technical error: disk full"},
        {"placeholder without colon, empty info", "RouterRequired", "", "A router is required to reach (null)"},
        {"placeholder without colon, info", "RouterRequired", "10.0.0.1", "A router is required to reach 10.0.0.1"},
        {"placeholder inside the text, empty info", "ProtocolInUse", "", "Not allowed: Protocol (null) is in use"},
        {"placeholder before the end", "InvalidRequestSize", "512",
         "Invalid request size. Minimum request size is 512."},
        {"no placeholder, empty info", "RouterSolicitationFailed", "", "Router solicitation failed"},
        {"no placeholder, info appended", "RouterSolicitationFailed", "no reply",
         "Router solicitation failed. Info: no reply"},
        {"no placeholder, text ending in a full stop", "BurstmillServerIncompatible", "host",
         "Burstmill server 1.x is not compatible with 2.x client. Please update your server to 2.x.. "
         "Info: host"},
        {"unknown name stands for itself", "Nonexistent", "", "Nonexistent"},
        {"unknown name with info", "Nonexistent", "x", "Nonexistent. Info: x"},
        {"empty name with info", "", "x", ". Info: x"},
        {"names are case-sensitive", "configerror", "", "configerror"},
        {"info holding a placeholder is inserted once", "TechnicalError", "50%s done %s",
         "Technical error: 50%s done %s"},
        {"info holding printf directives stays text", "RouterRequired", "%n%x%d",
         "A router is required to reach %n%x%d"},
        {"info holding ': %s' stays text", "TechnicalError", ": %s", "Technical error: : %s"},
        {"info holding a placeholder after a template without one", "DeviceNotLocked", "%s",
         "Mobile device not locked. Info: %s"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Passing an empty info is not the same as leaving it out: for TechnicalError this form
        // gives "Technical error", the one without the argument "Technical error: %s".
        EXPECT_EQ(API::GetErrorMessage(row.key, row.info), row.message);
    }
}

TEST(ErrorMessagesTest, EveryKeyHoldsExactlyTheTextScriptsAreDocumentedToSee)
{
    // Scripts match on these texts, so each one is pinned letter for letter; the
    // count makes a key added or dropped without a row here fail as well.
    struct Row {
        // Looked up exactly as spelled here, because names are compared letter for letter and by
        // case.
        const char* key;
        const char* text;
    };
    // Changing a template means changing its row as well. A new text has to keep to one
    // placeholder, and whether ": " stands right before it decides what a message with an empty
    // info looks like.
    const Row rows[] = {
        {"TechnicalError", "Technical error: %s"},
        {"DomainError", "Domain error: %s"},
        {"ConfigError", "Config error: %s"},
        {"InitializationError", "Initialization error: %s"},
        {"InProgressError", "In Progress error: %s"},
        {"AddressResolutionFailed", "Address resolution failed: %s"},
        {"DHCPFailed", "DHCP failed: %s"},
        {"RouterRequired", "A router is required to reach %s"},
        {"RouterSolicitationFailed", "Router solicitation failed"},
        {"TCPAlreadyConnected", "TCP connection already exists"},
        {"TCPConnectionRefused", "TCP connection refused"},
        {"TCPConnectionTimout", "TCP connection attempt timed out"},
        {"TCPConnectionResetByPeer", "TCP connection was reset by peer"},
        {"TCPConnectionAborted", "TCP connection was aborted"},
        {"PortNumberAlreadyUsed", "Port number already in use: %s"},
        {"BadIPAddress", "Bad IP address: %s"},
        {"BadIPv4Address", "Bad IPv4 address: %s"},
        {"BadIPv6Address", "Bad IPv6 address: %s"},
        {"BadMACAddress", "Bad MAC address: %s"},
        {"IncompleteConfig", "Incomplete config: %s"},
        {"InvalidConfig", "Invalid config: %s"},
        {"UnsupportedConfig", "Unsupported config: %s"},
        {"NotAllowed", "Not allowed: %s"},
        {"ProtocolInUse", "Not allowed: Protocol %s is in use"},
        {"SessionAlreadyExists", "Session already exists"},
        {"ConfigAttemptedDuringRun", "Config attempted during run"},
        {"HTTPRestartNotAllowed", "HTTP restart is not allowed"},
        {"DuplicateAddressDetected", "Duplicate address detected: %s"},
        {"SessionUnavailable", "Session is not available: %s"},
        {"InvalidWindowScaleFactor", "Invalid TCP receive window scale factor: %s"},
        {"InvalidRequestSize", "Invalid request size. Minimum request size is %s."},
        {"InvalidRequestURI", "Invalid request URI: %s"},
        {"InvalidPortNumber", "Invalid port number %s"},
        {"InvalidCongestionAvoider", "Invalid TCP congestion avoidance algorithm: %s"},
        {"InvalidRangeBoundaries", "Invalid range boundaries."},
        {"BadFilter", "Bad filter: %s"},
        {"UnsupportedRxCounter", "Unsupported RX Counter: %s"},
        {"FrameSizeExceedsMDL", "Frame size exceeds MDL of %s"},
        {"FrameTooSmall", "Frame too small: %s"},
        {"BadFrameLength", "Bad frame length: %s"},
        {"InvalidDestination", "Invalid destination: %s"},
        {"MaxVLANCountExceeded", "Too many VLAN tags. Maximum allowed number of VLAN tags is %s."},
        {"PPPoEDiscoveryTimeout", "PPPoE discovery timed out"},
        {"PPPoEServiceNameError", "PPPoE service name error: %s"},
        {"UnknownMobileDevice", "No mobile device known by the identifier %s"},
        {"OnlyOneFrameAllowed", "Only one frame per stream is supported on a mobile device"},
        {"DeviceAlreadyLocked", "Mobile device already locked by %s"},
        {"DeviceNotLocked", "Mobile device not locked"},
        {"DeviceUnavailable", "Mobile Device is unavailable, check if it is registered"},
        {"MaxNumberOfDevicesLocked", "Maximum number of devices locked already"},
        {"UnsupportedOSError", "Unsupported OS on device: %s"},
        {"SystemError", "System error: %s"},
        {"BurstmillServerUnreachable", "Failed to connect with the Burstmill server: %s"},
        {"HubsteadUnreachable", "Failed to connect with the Hubstead: %s"},
        {"BurstmillServerIncompatible",
         "Burstmill server 1.x is not compatible with 2.x client. Please update your server to 2.x."},
        {"UnsupportedFeature", "Feature not supported by Burstmill server: %s"},
        {"ResponseTimeout", "Timeout exceeded while waiting for client response: %s"},
        {"NotImplemented", "Not implemented: %s"},
        {"BadCastException", "BadCastException: %s"},
        {"UnknownBurstmillInterface", "Burstmill interface not found: %s"},
        {"Layer2NotSet", "Layer 2 not set: %s"},
        {"Layer2EthIINotSet", "Layer 2 set, but is not EthII"},
        {"Layer2AlreadySet", "Layer 2 already set: %s"},
        {"Layer3NotSet", "Layer 3 not set: %s"},
        {"Layer3AlreadySet", "Layer 3 already set: %s"},
        {"InvalidArgumentException", "Invalid argument: %s"},
        {"InvalidActionForState", "Invalid action for state: %s"},
        {"NullPointerException", "NullPointerException: %s"},
        {"OutOfRange", "Value outside of allowed range: %s"},
        {"ParseEnumException", "Failed to parse enum string: %s"},
        {"CounterUnavailable", "The counter %s is unavailable"},
        {"Unrefreshable", "This object cannot be refreshed"},
        {"ScheduleNotPrepared", "You must prepare the ScheduleGroup before trying to start it"},
        {"ScheduleNotRunning", "ScheduleGroup is not scheduled at the moment and can't thus be stopped"},
        {"ScheduleAlreadyRunning", "ScheduleGroup is already running, can't add a scheduleObject"},
    };
    // Keys must be distinct within the rows: a repeated one would raise this count and could hide
    // a table entry that has no row. The check does not end the test on a mismatch, so the loop
    // still runs and names the texts that differ.
    EXPECT_EQ(API::Detail::GetAllErrorMessages().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A key that was removed from the table fails here too, since the lookup then returns the
        // key instead of its text.
        EXPECT_EQ(API::GetErrorMessage(row.key), row.text);
    }
}

// An unknown name is no error and gives no empty text. ExpectBuiltWithItsNames relies on this: it
// takes a message equal to the class name as the sign that a class has no template.
TEST(ErrorMessagesTest, LookupOfAnUnknownNameReturnsTheNameItself)
{
    // The table's key is TCPConnectionTimout, one letter shorter, so a close match is not enough.
    EXPECT_EQ(API::GetErrorMessage("TCPConnectionTimeout"), "TCPConnectionTimeout");
    // The empty name follows the same rule and comes back empty, which is why an info given with
    // it yields just ". Info: x".
    EXPECT_EQ(API::GetErrorMessage(""), "");
}

TEST(ErrorMessagesTest, EveryTemplateHoldsAtMostOnePlaceholder)
{
    // A second placeholder would repeat the info; the composition rule assumes one.
    const auto& table = API::Detail::GetAllErrorMessages();
    // Runs over the table itself instead of the rows above, so an entry is checked as soon as it
    // is added.
    for (const auto& [name, text] : table) {
        SCOPED_TRACE(name);
        const auto first = text.find("%s");
        // A template without a placeholder is allowed; its info is appended instead.
        if (first != std::string::npos) {
            // The search resumes one character past the first percent sign, so it cannot find the
            // same placeholder again.
            EXPECT_EQ(text.find("%s", first + 1), std::string::npos);
        }
    }
}

// This answer separates replacing from appending, so a wrong one would change the shape of the
// message.
TEST(ErrorMessagesTest, PlaceholderDetectionLooksAnywhereInTheText)
{
    EXPECT_TRUE(API::ErrorMessageHasArgument("%s"));
    EXPECT_TRUE(API::ErrorMessageHasArgument("reach %s now"));
    // A percent sign alone does not count: here a blank stands between it and the s.
    EXPECT_FALSE(API::ErrorMessageHasArgument("100% sure"));
    EXPECT_FALSE(API::ErrorMessageHasArgument(""));
}

} // namespace
