#pragma once

// The enumerations of Roamlings and their devices, counted from 0, with their
// text forms. Each maps to its wire enumeration (numbered from 100) through
// one table in RoamlingEnums.cpp; the orders differ on purpose (the wire
// numbers Running before Starting, and iOS before Android).

#include <ostream>
#include <string>

#include "communication/commands/MobileDeviceRecords.h"

namespace API {

// A device's state.
enum class DeviceStatus : int { Unavailable = 0, Available = 1, Reserved = 2, Starting = 3, Running = 4 };

// A device's log level.
enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Critical = 4 };

// A device's operating system.
enum class DeviceOsType : int { Android = 0, iOS = 1, OSx = 2, Linux = 3, Windows = 4, Unknown = 5 };

// A device's network interface kind.
enum class NetworkInterfaceType : int { Unknown = 0, Loopback = 1, Ethernet = 2, WiFi = 3 };

// "Debug" ... "Critical"; InvalidEnumException<LogLevel> for any other value.
std::string ConvertToString(LogLevel level);
// The level named by `text` in any case ("warning", "WARNING"); ConfigError
// (ParseEnumException) carrying the text otherwise.
LogLevel ConvertLogLevelFromString(const std::string& text);
// "Unknown", "Loopback", "Ethernet", "WiFi"; "unknown" for any other value.
std::string NetworkInterfaceTypeToString(NetworkInterfaceType type);

// ConvertToString's text (and its error).
std::ostream& operator<<(std::ostream& out, LogLevel level);
// The name; "(Invalid: <n>)" for any other value.
std::ostream& operator<<(std::ostream& out, DeviceStatus status);
std::ostream& operator<<(std::ostream& out, DeviceOsType type);
std::ostream& operator<<(std::ostream& out, NetworkInterfaceType type);

namespace Detail {

// The wire's values to the API's and back; InvalidEnumException of the wire
// enumeration for a wire value outside the table, of the API one for an API
// value outside it.
DeviceStatus DeviceStatusFromWire(Korbalux::Communication::MobileDevice::DeviceState state);
LogLevel LogLevelFromWire(Korbalux::Communication::MobileDevice::LogLevel level);
Korbalux::Communication::MobileDevice::LogLevel LogLevelToWire(LogLevel level);
DeviceOsType OsTypeFromWire(Korbalux::Communication::MobileDevice::OsType type);
// Any code outside loopback, Ethernet and WiFi is Unknown.
NetworkInterfaceType InterfaceTypeFromWire(int code);

} // namespace Detail

} // namespace API
