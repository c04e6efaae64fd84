/*
 * Translates the device enumerations between API numbers, wire values and names. Wire conversions
 * go through pair tables, so the two sides may be numbered differently, while names are picked by
 * using the API number as an array index. Values without an entry are treated by type: a log level
 * throws in either direction, a device state or operating system throws when it comes from the
 * wire but prints a placeholder, and an interface kind falls back to unknown.
 */
#include "api/hubstead/RoamlingEnums.h"

#include "api/core/EnumWire.h"
#include "api/core/PrivateExceptions.h"
#include "common/Utils.h"

namespace API {

namespace {

namespace Mobile = Korbalux::Communication::MobileDevice;
using Detail::EnumWire;

// Rows pair values by name, so their order is free; converting by a fixed offset instead would mix
// up Starting and Running.
constexpr EnumWire<DeviceStatus, Mobile::DeviceState> kStates[] = {
    {DeviceStatus::Unavailable, Mobile::DeviceState::Unavailable},
    {DeviceStatus::Available, Mobile::DeviceState::Available},
    {DeviceStatus::Reserved, Mobile::DeviceState::Reserved},
    {DeviceStatus::Running, Mobile::DeviceState::Running},
    {DeviceStatus::Starting, Mobile::DeviceState::Starting},
};

// Read in both directions, by LogLevelFromWire and LogLevelToWire, so a value on either side may
// stand in one row only.
constexpr EnumWire<LogLevel, Mobile::LogLevel> kLevels[] = {
    {LogLevel::Debug, Mobile::LogLevel::Debug},       {LogLevel::Info, Mobile::LogLevel::Info},
    {LogLevel::Warning, Mobile::LogLevel::Warning},   {LogLevel::Error, Mobile::LogLevel::Error},
    {LogLevel::Critical, Mobile::LogLevel::Critical},
};

constexpr EnumWire<DeviceOsType, Mobile::OsType> kOsTypes[] = {
    {DeviceOsType::iOS, Mobile::OsType::iOS},         {DeviceOsType::Android, Mobile::OsType::Android},
    {DeviceOsType::OSx, Mobile::OsType::OSx},         {DeviceOsType::Linux, Mobile::OsType::Linux},
    {DeviceOsType::Windows, Mobile::OsType::Windows}, {DeviceOsType::Unknown, Mobile::OsType::Unknown},
};

const char* const kLevelNames[] = {"Debug", "Info", "Warning", "Error", "Critical"};
// Positions must equal the DeviceStatus numbers: Starting is 3 and Running 4, the reverse of their
// rows in kStates.
const char* const kStatusNames[] = {"Unavailable", "Available", "Reserved", "Starting", "Running"};
const char* const kOsNames[] = {"Android", "iOS", "OSx", "Linux", "Windows", "Unknown"};
const char* const kInterfaceNames[] = {"Unknown", "Loopback", "Ethernet", "WiFi"};

// N is deduced from the array, so the range check follows the name list: with five status names, 4
// prints "Running" and 5 prints "(Invalid: 5)".
template <typename E, std::size_t N>
std::ostream& WriteName(std::ostream& out, E value, const char* const (&names)[N])
{
    const int number = static_cast<int>(value);
    if (number < 0 || static_cast<std::size_t>(number) >= N) {
        return out << "(Invalid: " << number << ")";
    }
    return out << names[number];
}

} // namespace

std::string ConvertToString(LogLevel level)
{
    const int number = static_cast<int>(level);
    // 4 is the last index of kLevelNames, repeated in the loop of ConvertLogLevelFromString; a new
    // level needs both raised.
    if (number < 0 || number > 4) {
        throw InvalidEnumException<LogLevel>(level);
    }
    return kLevelNames[number];
}

LogLevel ConvertLogLevelFromString(const std::string& text)
{
    const std::string wanted = StringToLower(text);
    for (int number = 0; number <= 4; ++number) {
        // Whole names are compared: "WARNING" matches at 2 and gives Warning, while "warn" or an
        // empty text runs through to the throw.
        if (StringToLower(kLevelNames[number]) == wanted) {
            return static_cast<LogLevel>(number);
        }
    }
    throw PrivateExceptions::ParseEnumException(text);
}

std::string NetworkInterfaceTypeToString(NetworkInterfaceType type)
{
    const int number = static_cast<int>(type);
    // 0 gives "Unknown" from the array, whereas 4 or -1 gives the lower-case "unknown".
    return number >= 0 && number <= 3 ? kInterfaceNames[number] : "unknown";
}

// The conversion runs before the insertion, so an invalid level throws with nothing written.
std::ostream& operator<<(std::ostream& out, LogLevel level) { return out << ConvertToString(level); }

std::ostream& operator<<(std::ostream& out, DeviceStatus status) { return WriteName(out, status, kStatusNames); }

std::ostream& operator<<(std::ostream& out, DeviceOsType type) { return WriteName(out, type, kOsNames); }

std::ostream& operator<<(std::ostream& out, NetworkInterfaceType type)
{
    return out << NetworkInterfaceTypeToString(type);
}

namespace Detail {

DeviceStatus DeviceStatusFromWire(Mobile::DeviceState state) { return FromWire(kStates, state); }

LogLevel LogLevelFromWire(Mobile::LogLevel level) { return FromWire(kLevels, level); }

Mobile::LogLevel LogLevelToWire(LogLevel level) { return ToWire(kLevels, level); }

DeviceOsType OsTypeFromWire(Mobile::OsType type) { return FromWire(kOsTypes, type); }

NetworkInterfaceType InterfaceTypeFromWire(int code)
{
    // A switch with a default, because FromWire would throw for an unlisted code.
    switch (code) {
    case Mobile::kInterfaceLoopback:
        return NetworkInterfaceType::Loopback;
    case Mobile::kInterfaceEthernet:
        return NetworkInterfaceType::Ethernet;
    case Mobile::kInterfaceWiFi:
        return NetworkInterfaceType::WiFi;
    default:
        return NetworkInterfaceType::Unknown;
    }
}

} // namespace Detail

} // namespace API
