#pragma once

// The errors the servers raise. They travel as packed remote exceptions: what
// crosses the wire is not the class but its list of type names, and the client
// keys its translation into API errors on the last, most derived name.
//
// Every class appends its own name (without namespace) after its parent's
// constructor ran, so a default-constructed object lists the names from the
// class below Exception down to itself and what() is its own name:
//
//     BadIPv4Address().getTypeNames() == {"DomainError", "ConfigError",
//                                         "BadIPAddress", "BadIPv4Address"}
//
// Exception itself adds no name and is only ever constructed as a base.
// InvalidConfig and UnsupportedConfig also take one value and carry it, as an
// output stream writes it, as their message; every other message stays empty.
// Constructors throw only std::bad_alloc.

#include <sstream>
#include <string>
#include <utility>

#include "rpc/Exception.h"

namespace Korbalux::Communication {

class Exception : public RPC::Exception {
protected:
    Exception() = default;
    // Lets the two value-carrying classes below hand their message to the root.
    explicit Exception(std::string message) : RPC::Exception(std::move(message)) {}
};

// The whole tree as one table, parents before children: X(Name, Parent, Form).
// Form is PLAIN for a class with only the default constructor, VALUE for one that
// also takes a value for its message. The spelling TCPConnectionTimout is the
// name the servers send.
#define KORBALUX_COMMUNICATION_EXCEPTIONS(X)                \
    X(TechnicalError, Exception, PLAIN)                     \
    X(DomainError, Exception, PLAIN)                        \
    X(ConfigError, DomainError, PLAIN)                      \
    X(InitializationError, DomainError, PLAIN)              \
    X(InProgressError, DomainError, PLAIN)                  \
    X(TCPConnectionAborted, DomainError, PLAIN)             \
    X(TCPConnectionResetByPeer, DomainError, PLAIN)         \
    X(AddressResolutionFailed, InitializationError, PLAIN)  \
    X(DHCPFailed, InitializationError, PLAIN)               \
    X(PPPoEDiscoveryTimeout, InitializationError, PLAIN)    \
    X(RouterRequired, InitializationError, PLAIN)           \
    X(RouterSolicitationFailed, InitializationError, PLAIN) \
    X(TCPAlreadyConnected, InitializationError, PLAIN)      \
    X(TCPConnectionRefused, InitializationError, PLAIN)     \
    X(TCPConnectionTimout, InitializationError, PLAIN)      \
    X(ConfigAttemptedDuringRun, InProgressError, PLAIN)     \
    X(BadIPAddress, ConfigError, PLAIN)                     \
    X(BadIPv4Address, BadIPAddress, PLAIN)                  \
    X(BadIPv6Address, BadIPAddress, PLAIN)                  \
    X(PortNumberAlreadyUsed, ConfigError, PLAIN)            \
    X(BadFilter, ConfigError, PLAIN)                        \
    X(BadFrameLength, ConfigError, PLAIN)                   \
    X(BadMACAddress, ConfigError, PLAIN)                    \
    X(DeviceAlreadyLocked, ConfigError, PLAIN)              \
    X(DeviceNotLocked, ConfigError, PLAIN)                  \
    X(DeviceUnavailable, ConfigError, PLAIN)                \
    X(DuplicateAddressDetected, ConfigError, PLAIN)         \
    X(FrameSizeExceedsMDL, ConfigError, PLAIN)              \
    X(FrameTooSmall, ConfigError, PLAIN)                    \
    X(HTTPRestartNotAllowed, ConfigError, PLAIN)            \
    X(IncompleteConfig, ConfigError, PLAIN)                 \
    X(InvalidConfig, ConfigError, VALUE)                    \
    X(InvalidCongestionAvoider, ConfigError, PLAIN)         \
    X(InvalidDestination, ConfigError, PLAIN)               \
    X(InvalidPortNumber, ConfigError, PLAIN)                \
    X(InvalidRangeBoundaries, ConfigError, PLAIN)           \
    X(InvalidRequestSize, ConfigError, PLAIN)               \
    X(InvalidRequestURI, ConfigError, PLAIN)                \
    X(InvalidWindowScaleFactor, ConfigError, PLAIN)         \
    X(MaxNumberOfDevicesLocked, ConfigError, PLAIN)         \
    X(MaxVLANCountExceeded, ConfigError, PLAIN)             \
    X(NotAllowed, ConfigError, PLAIN)                       \
    X(OnlyOneFrameAllowed, ConfigError, PLAIN)              \
    X(PPPoEServiceNameError, ConfigError, PLAIN)            \
    X(ProtocolInUse, ConfigError, PLAIN)                    \
    X(SessionAlreadyExists, ConfigError, PLAIN)             \
    X(SessionUnavailable, ConfigError, PLAIN)               \
    X(SystemError, ConfigError, PLAIN)                      \
    X(UnknownMobileDevice, ConfigError, PLAIN)              \
    X(UnsupportedConfig, ConfigError, VALUE)                \
    X(UnsupportedOSError, ConfigError, PLAIN)               \
    X(UnsupportedRxCounter, ConfigError, PLAIN)

namespace Detail {

// The value as a default-formatted output stream writes it: an integer in
// decimal with "-" when negative, a character array up to its first NUL.
template <typename T>
std::string StreamText(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace Detail

#define KORBALUX_COMMUNICATION_EXCEPTION_PLAIN(Name, Parent)                                    \
    class Name : public Parent {                                                                \
    public:                                                                                     \
        Name() { addTypeName(#Name); }                                                          \
                                                                                                \
    protected:                                                                                  \
        explicit Name(std::string message) : Parent(std::move(message)) { addTypeName(#Name); } \
    };

#define KORBALUX_COMMUNICATION_EXCEPTION_VALUE(Name, Parent)              \
    class Name : public Parent {                                          \
    public:                                                               \
        Name() { addTypeName(#Name); }                                    \
        template <typename T>                                             \
        explicit Name(const T& value) : Parent(Detail::StreamText(value)) \
        {                                                                 \
            addTypeName(#Name);                                           \
        }                                                                 \
    };

#define KORBALUX_COMMUNICATION_EXCEPTION_DEFINE(Name, Parent, Form) \
    KORBALUX_COMMUNICATION_EXCEPTION_##Form(Name, Parent)

KORBALUX_COMMUNICATION_EXCEPTIONS(KORBALUX_COMMUNICATION_EXCEPTION_DEFINE)

#undef KORBALUX_COMMUNICATION_EXCEPTION_DEFINE
#undef KORBALUX_COMMUNICATION_EXCEPTION_VALUE
#undef KORBALUX_COMMUNICATION_EXCEPTION_PLAIN

} // namespace Korbalux::Communication
