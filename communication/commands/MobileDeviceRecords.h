#pragma once

// What a Hubstead server reports of a device's network: one record per
// interface (the plain form and the extended one with keyed values), the
// device as a whole, and the samples a network-information monitor keeps.
// Records travel as LISTs of their members in wire order; keyed values as
// LIST[keys as one INT32 node, values as one node]. Readers read only the
// members they know and ignore further children; a missing child throws
// std::out_of_range, a node of another kind std::bad_cast (rpc/CompositePacking.h).

#include <map>
#include <string>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/WireEnum.h"

namespace Korbalux::Communication::MobileDevice {

// Device operating systems as the wire numbers them.
enum class OsType : int { iOS = 100, Android = 200, OSx = 300, Linux = 400, Windows = 500, Unknown = 900 };

// A device's log level as the wire numbers it.
enum class LogLevel : int { Debug = 100, Info = 200, Warning = 300, Error = 400, Critical = 500 };

// A device's state as the wire numbers it (400 runs, 500 is on its way there).
enum class DeviceState : int { Unavailable = 100, Available = 200, Reserved = 300, Running = 400, Starting = 500 };

// Every value a server sends of the three; another is a malformed reply
// (rpc/WireEnum.h). A device whose system has no number of its own is Unknown.
inline constexpr OsType kOsTypes[] = {OsType::iOS,   OsType::Android, OsType::OSx,
                                      OsType::Linux, OsType::Windows, OsType::Unknown};
inline constexpr LogLevel kLogLevels[] = {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error,
                                          LogLevel::Critical};
inline constexpr DeviceState kDeviceStates[] = {DeviceState::Unavailable, DeviceState::Available, DeviceState::Reserved,
                                                DeviceState::Running, DeviceState::Starting};
constexpr RPC::WireValues<OsType> KnownWireValues(OsType) { return {"OS type", kOsTypes}; }
constexpr RPC::WireValues<LogLevel> KnownWireValues(LogLevel) { return {"log level", kLogLevels}; }
constexpr RPC::WireValues<DeviceState> KnownWireValues(DeviceState) { return {"device state", kDeviceStates}; }

// Interface kinds of InterfaceExt::type; any other number is some other kind.
inline constexpr int kInterfaceLoopback = 100;
inline constexpr int kInterfaceEthernet = 200;
inline constexpr int kInterfaceWiFi = 300;

struct Interface {
    std::string name;
    std::string displayName;
    std::string mac;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6LinkLocal;
    std::vector<std::string> ipv6Global;
};

struct InterfaceExt {
    enum class IntTypes : int { Rssi = 100, TxRate = 101, Channel = 102, RxRate = 103 };
    enum class StringTypes : int { Ssid = 100, Bssid = 101 };

    std::string name;
    std::string displayName;
    std::string mac;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6LinkLocal;
    std::vector<std::string> ipv6Global;
    int type = 0;
    // dBm, bit/s (for an interface that is not WiFi TxRate is its link speed), channel number.
    std::map<IntTypes, long long> intValues;
    std::map<StringTypes, std::string> stringValues;
};

struct NetworkInfo {
    std::string ssid;
    std::string bssid;
    std::vector<Interface> interfaces;
};

struct NetworkInfoExt {
    // Device-level values; no key is interpreted by the client.
    enum class IntTypes : int {};
    enum class StringTypes : int {};

    std::map<IntTypes, long long> intValues;
    std::map<StringTypes, std::string> stringValues;
    std::vector<InterfaceExt> interfaces;
};

// One sampled interval of a monitor, nanoseconds.
struct NetworkInfoMonitorResultData {
    long long timestamp = 0;
    long long intervalDuration = 0;
    NetworkInfoExt networkInfo;
};

// What a monitor's history read returns: when it was read (ns) and the samples.
struct NetworkInfoMonitorResultHistory {
    long long timestamp = 0;
    std::vector<NetworkInfoMonitorResultData> intervals;
};

inline RPC::RecursiveAttribute Pack(const Interface& r)
{
    return RPC::Pack(std::tie(r.name, r.displayName, r.mac, r.ipv4, r.ipv6LinkLocal, r.ipv6Global));
}
inline void Unpack(const RPC::RecursiveAttribute& in, Interface& r)
{
    RPC::UnpackStruct(in, std::tie(r.name, r.displayName, r.mac, r.ipv4, r.ipv6LinkLocal, r.ipv6Global));
}

// The type travels first.
inline RPC::RecursiveAttribute Pack(const InterfaceExt& r)
{
    return RPC::Pack(std::tie(r.type, r.name, r.displayName, r.mac, r.ipv4, r.ipv6LinkLocal, r.ipv6Global, r.intValues,
                              r.stringValues));
}
inline void Unpack(const RPC::RecursiveAttribute& in, InterfaceExt& r)
{
    RPC::UnpackStruct(in, std::tie(r.type, r.name, r.displayName, r.mac, r.ipv4, r.ipv6LinkLocal, r.ipv6Global,
                                   r.intValues, r.stringValues));
}

inline RPC::RecursiveAttribute Pack(const NetworkInfo& r) { return RPC::Pack(std::tie(r.ssid, r.bssid, r.interfaces)); }
inline void Unpack(const RPC::RecursiveAttribute& in, NetworkInfo& r)
{
    RPC::UnpackStruct(in, std::tie(r.ssid, r.bssid, r.interfaces));
}

inline RPC::RecursiveAttribute Pack(const NetworkInfoExt& r)
{
    return RPC::Pack(std::tie(r.intValues, r.stringValues, r.interfaces));
}
inline void Unpack(const RPC::RecursiveAttribute& in, NetworkInfoExt& r)
{
    RPC::UnpackStruct(in, std::tie(r.intValues, r.stringValues, r.interfaces));
}

inline RPC::RecursiveAttribute Pack(const NetworkInfoMonitorResultData& r)
{
    return RPC::Pack(std::tie(r.timestamp, r.intervalDuration, r.networkInfo));
}
inline void Unpack(const RPC::RecursiveAttribute& in, NetworkInfoMonitorResultData& r)
{
    RPC::UnpackStruct(in, std::tie(r.timestamp, r.intervalDuration, r.networkInfo));
}

inline RPC::RecursiveAttribute Pack(const NetworkInfoMonitorResultHistory& r)
{
    return RPC::Pack(std::tie(r.timestamp, r.intervals));
}
inline void Unpack(const RPC::RecursiveAttribute& in, NetworkInfoMonitorResultHistory& r)
{
    RPC::UnpackStruct(in, std::tie(r.timestamp, r.intervals));
}

} // namespace Korbalux::Communication::MobileDevice
