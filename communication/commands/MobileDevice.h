#pragma once

// Commands addressed to one device of a Hubstead server (a Roamling) and to
// its device information, network information and network-information
// monitors. Every command but Create names the device (or the monitor) by its
// id first. Times and intervals are nanoseconds.

#include <cstddef>
#include <string>
#include <vector>

#include "communication/Capabilities.h"
#include "communication/commands/Command.h"
#include "communication/commands/MobileDeviceRecords.h"
#include "rpc/ReplyBound.h"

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

// The most interfaces one device report may list. A Roamling is a phone, a
// tablet or a computer: a few to a few dozen interfaces, a few hundred on a
// computer full of virtual ones. A report beyond this is no device's, and
// taking it would make hundreds of thousands of objects in one call.
inline constexpr std::size_t kMaxReportedInterfaces = 4096;

// The most interface records one monitor history may hold over all its
// intervals: its intervals are the samples a server kept of one device (a
// Hubstead keeps the last minute or so), each with the device's interfaces.
inline constexpr std::size_t kMaxSampledInterfaceRecords = 65536;

// The most intervals one monitor history may list, whatever they hold: the
// last minute or so of one device's samples, and no device reports its network
// more often than every millisecond (a minute of that is 60,000). An interval
// that reports nothing costs the client less than an interface record, so the
// history this allows costs no more than kMaxSampledInterfaceRecords does.
inline constexpr std::size_t kMaxSampledIntervals = 65536;

// Where the counted lists lie in a reply's value: a report's interfaces are
// its third member; a history's intervals its second, each interval's report
// its third.
inline constexpr std::size_t kReportInterfaces[] = {2};
inline constexpr std::size_t kSampledIntervals[] = {1};
inline constexpr std::size_t kSampledInterfaces[] = {1, RPC::kEveryElement, 2, 2};
inline constexpr RPC::ReplyListBound kSampledInterfacesBound{kSampledInterfaces, kMaxSampledInterfaceRecords,
                                                             "interface records"};

struct NetworkInfoExtendGet : NewerCommand<NetworkInfoExt, RemoteId> {
    static constexpr RPC::ReplyListBound kReplyBound{kReportInterfaces, kMaxReportedInterfaces, "interfaces"};
};
struct NetworkInfoGet : NewerCommand<NetworkInfo, RemoteId> {
    static constexpr RPC::ReplyListBound kReplyBound{kReportInterfaces, kMaxReportedInterfaces, "interfaces"};
};
struct DeviceIPv4Get : Command<std::string, RemoteId> {};

// Device id -> the new monitor's id; the others take the monitor's id.
struct NetworkInfoMonitorDestroy : Command<void, RemoteId> {};
struct NetworkInfoMonitorCreate : Creating<NetworkInfoMonitorDestroy, Command<RemoteId, RemoteId>> {};
// The intervals are counted first: the cheaper walk.
struct NetworkInfoMonitorHistoryGet : BatchedCommand<NetworkInfoMonitorResultHistory> {
    static constexpr RPC::ReplyListBound kReplyBound{kSampledIntervals, kMaxSampledIntervals, "intervals",
                                                     &kSampledInterfacesBound};
};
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
