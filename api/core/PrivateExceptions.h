#pragma once

#include "api/core/PublicExceptions.h"

// Refinements of the public errors: each has its own code and message, but shows
// the public name of its nearest public base and is caught by a handler for that
// base. Scripts never see these classes by their own names.
namespace API::PrivateExceptions {

// Seen by scripts as ConfigError.
BURSTMILL_PRIVATE_EXCEPTION(Layer2NotSet, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(Layer2EthIINotSet, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(Layer2AlreadySet, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(Layer3NotSet, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(Layer3AlreadySet, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(UnsupportedConfig, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(BadIPAddress, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(BadIPv4Address, BadIPAddress);
BURSTMILL_PRIVATE_EXCEPTION(BadIPv6Address, BadIPAddress);
BURSTMILL_PRIVATE_EXCEPTION(BadMACAddress, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(IncompleteConfig, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidConfig, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(NotAllowed, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(ProtocolInUse, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(SessionAlreadyExists, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(HTTPRestartNotAllowed, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(DuplicateAddressDetected, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(SessionUnavailable, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidWindowScaleFactor, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidRequestSize, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidRequestURI, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidPortNumber, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidCongestionAvoider, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidRangeBoundaries, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(BadFilter, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(UnsupportedRxCounter, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(FrameSizeExceedsMDL, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(FrameTooSmall, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(BadFrameLength, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidDestination, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(MaxVLANCountExceeded, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(PPPoEServiceNameError, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(UnknownMobileDevice, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(OnlyOneFrameAllowed, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(DeviceAlreadyLocked, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(DeviceNotLocked, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(DeviceUnavailable, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(MaxNumberOfDevicesLocked, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(UnsupportedOSError, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(SystemError, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(UnknownBurstmillInterface, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidActionForState, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(ScheduleNotPrepared, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(OutOfRange, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(NullPointerException, ConfigError);
BURSTMILL_PRIVATE_EXCEPTION(InvalidArgumentException, ConfigError);
// Built from a rejected enumeration text, or from a number that has no member.
BURSTMILL_PRIVATE_EXCEPTION(ParseEnumException, ConfigError);

// Seen by scripts as InitializationError.
BURSTMILL_PRIVATE_EXCEPTION(PPPoEDiscoveryTimeout, InitializationError);

// Seen by scripts as InProgressError, not as ConfigError.
BURSTMILL_PRIVATE_EXCEPTION(ConfigAttemptedDuringRun, InProgressError);

// Seen by scripts as DomainError, not as ConfigError. Built from a counter id,
// the info is the counter's name as the id's output operator writes it.
BURSTMILL_PRIVATE_EXCEPTION(CounterUnavailable, DomainError);

// Seen by scripts as TechnicalError.
BURSTMILL_PRIVATE_EXCEPTION(NotImplemented, TechnicalError);
BURSTMILL_PRIVATE_EXCEPTION(BadCastException, TechnicalError);

} // namespace API::PrivateExceptions
