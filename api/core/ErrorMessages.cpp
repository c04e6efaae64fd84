/*
 * Turns an error's name and info text into the message a user reads, from a constant array of rows
 * that is copied once into a map shared by the process. The two-argument lookup fetches a template
 * through the one-argument one, then edits its own copy, so the shared map stays as built. Which
 * edit applies depends on whether there is info and whether the template has a place for it. A
 * name without a row is not an error: it serves as the template itself.
 */
#include "api/core/ErrorMessages.h"

#include "common/Utils.h"

namespace API {
namespace {

// OptionalArg ends in this same mark and every template spells it out, so a new spelling has to be
// changed in all of them together.
constexpr char Placeholder[] = "%s";
// The part of a template that is dropped when there is no info to show.
constexpr char OptionalArg[] = ": %s";
// Stands in for a placeholder that cannot be dropped with its colon.
constexpr char MissingInfo[] = "(null)";
// Joins a template without placeholder and the info it still has to show.
constexpr char InfoSuffix[] = ". Info: ";

// One row of the constant array. It holds plain pointers to string literals, which lets the array
// be constexpr; the strings are only allocated when the map is built.
struct ErrorMessage {
    // The lookup key, which has to match the code an exception sets on itself, letter for letter.
    const char* name;
    // Holds at most one "%s". Written as ": %s" the mark vanishes with its colon when there is no
    // info; placed within a sentence it leaves a visible "(null)" instead.
    const char* text;
};

// Most keys are class names of API exceptions; Unrefreshable, ScheduleNotRunning
// and ScheduleAlreadyRunning are looked up by name only. TCPConnectionTimout is
// spelled like the class (and the server's error) it serves.
constexpr ErrorMessage ErrorMessageTable[] = {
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

} // namespace

namespace Detail {

std::map<std::string, std::string> GenerateErrorMessages()
{
    std::map<std::string, std::string> table;
    // emplace leaves an existing key alone, so a row added further down under a name already
    // present has no effect.
    for (const auto& entry : ErrorMessageTable) {
        table.emplace(entry.name, entry.text); // the first entry of a key wins
    }
    return table;
}

const std::map<std::string, std::string>& GetAllErrorMessages()
{
    // If building the map throws, the static counts as uninitialised and the next call tries
    // again.
    static const std::map<std::string, std::string> fErrorMessages = GenerateErrorMessages();
    return fErrorMessages;
}

} // namespace Detail

// Returns a copy, which the caller may edit freely. The fallback keeps an unknown code readable:
// "NoSuchKey" comes back as "NoSuchKey".
std::string GetErrorMessage(const std::string& name)
{
    const auto& table = Detail::GetAllErrorMessages();
    const auto found = table.find(name);
    return found != table.end() ? found->second : name;
}

bool ErrorMessageHasArgument(const std::string& text) { return text.find(Placeholder) != std::string::npos; }

// Worked cases: "ConfigError" with "bad value" gives "Config error: bad value";
// "TCPConnectionRefused" with "port 80" gives "TCP connection refused. Info: port 80"; an unknown
// "NoSuchKey" with "x" gives "NoSuchKey. Info: x".
std::string GetErrorMessage(const std::string& name, const std::string& info)
{
    std::string message = GetErrorMessage(name);
    // SearchAndReplace resumes behind each inserted text, so an info holding "%s"
    // is inserted verbatim and never expanded again.
    if (info.empty()) {
        // Has to run before the next replacement, which would otherwise turn "Config error: %s"
        // into "Config error: (null)" rather than "Config error".
        SearchAndReplace(message, OptionalArg, std::string());
        // Reached by marks without a colon and blank directly before them: "A router is required
        // to reach %s" becomes "A router is required to reach (null)".
        SearchAndReplace(message, Placeholder, MissingInfo);
    } else if (ErrorMessageHasArgument(message)) {
        SearchAndReplace(message, Placeholder, info);
    } else {
        // Without this branch the info would be lost for templates that have no mark.
        message.append(InfoSuffix).append(info);
    }
    return message;
}

} // namespace API
