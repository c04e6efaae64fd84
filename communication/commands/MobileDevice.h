#pragma once

// Commands addressed to one device of a Hubstead server (a Roamling) and to
// its device information, network information and network-information
// monitors. Every command but Create names the device (or the monitor) by its
// id first. Times and intervals are nanoseconds.

#include <string>
#include <vector>

#include "communication/Capabilities.h"
#include "communication/commands/Command.h"
#include "communication/commands/MobileDeviceRecords.h"

namespace Korbalux::Communication::MobileDevice {

// Device identifier and client identity -> the device object for that client.
struct Destroy;
struct Create : Creating<Destroy, Command<RemoteId, std::string, std::string>> {};
struct DeviceIdGet : Command<std::string, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};
struct AppVersionGet : Command<std::string, RemoteId> {};

// true locks, false unlocks.
struct Lock : Command<void, RemoteId, bool> {};
struct LockGet : Command<bool, RemoteId> {};
struct LockIsOwner : Command<bool, RemoteId> {};
// The wanted lock state, then the state the caller expects; whether it was done.
struct TryLock : Command<bool, RemoteId, bool, bool> {};
struct LockOwnerGet : Command<std::string, RemoteId> {};

struct LogGet : Command<std::string, RemoteId> {};
struct LogClear : Command<void, RemoteId> {};
struct LogLevelGet : Command<LogLevel, RemoteId> {};
struct LogLevelSet : Command<void, RemoteId, LogLevel> {};

struct SetHeartbeatInterval : Command<void, RemoteId, long long> {};
struct GetHeartbeatInterval : Command<long long, RemoteId> {};
struct SetHeartbeatMaxFailCount : Command<void, RemoteId, long long> {};
struct GetHeartbeatMaxFailCount : Command<long long, RemoteId> {};
struct GetHeartbeatCount : Command<long long, RemoteId> {};
struct GetHeartbeatLastTimestamp : Command<long long, RemoteId> {};
struct ScenarioDurationSet : Command<void, RemoteId, long long> {};
struct ScenarioDurationGet : Command<long long, RemoteId> {};
struct SetScenarioHeartbeatInterval : NewerCommand<void, RemoteId, long long> {};
struct GetScenarioHeartbeatInterval : NewerCommand<long long, RemoteId> {};

struct StateGet : Command<DeviceState, RemoteId> {};
struct CapabilitiesGet : NewerCommand<CapabilityList, RemoteId> {};

// The scenario: prepare, start (answers the start time), stop, fetch and clear results.
struct Prepare : Command<void, RemoteId> {};
struct Start : Command<long long, RemoteId> {};
struct Stop : NewerCommand<void, RemoteId> {};
struct GetResult : Command<void, RemoteId> {};
struct ClearResult : Command<void, RemoteId> {};

struct DeviceTypeGet : Command<std::string, RemoteId> {};
struct DeviceOsTypeGet : Command<OsType, RemoteId> {};
struct DeviceOsVersionGet : Command<std::string, RemoteId> {};
struct DeviceBatteryLevelGet : Command<long long, RemoteId> {};
struct DeviceGivenNameGet : Command<std::string, RemoteId> {};

struct NetworkInfoExtendGet : NewerCommand<NetworkInfoExt, RemoteId> {};
struct NetworkInfoGet : NewerCommand<NetworkInfo, RemoteId> {};
struct DeviceIPv4Get : Command<std::string, RemoteId> {};

// Device id -> the new monitor's id; the others take the monitor's id.
struct NetworkInfoMonitorDestroy : Command<void, RemoteId> {};
struct NetworkInfoMonitorCreate : Creating<NetworkInfoMonitorDestroy, Command<RemoteId, RemoteId>> {};
struct NetworkInfoMonitorHistoryGet : BatchedCommand<NetworkInfoMonitorResultHistory> {};
struct NetworkInfoMonitorIntervalDurationSet : Command<void, RemoteId, long long> {};
struct NetworkInfoMonitorIntervalDurationGet : Command<long long, RemoteId> {};

using Commands =
    CommandList<Create, DeviceIdGet, Destroy, AppVersionGet, Lock, LockGet, LockIsOwner, TryLock, LockOwnerGet, LogGet,
                LogClear, LogLevelGet, LogLevelSet, SetHeartbeatInterval, GetHeartbeatInterval,
                SetHeartbeatMaxFailCount, GetHeartbeatMaxFailCount, GetHeartbeatCount, GetHeartbeatLastTimestamp,
                ScenarioDurationSet, ScenarioDurationGet, SetScenarioHeartbeatInterval, GetScenarioHeartbeatInterval,
                StateGet, CapabilitiesGet, Prepare, Start, Stop, GetResult, ClearResult, DeviceTypeGet, DeviceOsTypeGet,
                DeviceOsVersionGet, DeviceBatteryLevelGet, DeviceGivenNameGet, NetworkInfoExtendGet, NetworkInfoGet,
                DeviceIPv4Get, NetworkInfoMonitorCreate, NetworkInfoMonitorDestroy, NetworkInfoMonitorHistoryGet,
                NetworkInfoMonitorIntervalDurationSet, NetworkInfoMonitorIntervalDurationGet>;

} // namespace Korbalux::Communication::MobileDevice
