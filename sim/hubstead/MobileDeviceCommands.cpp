// Commands on one device through a client's handle: identity, lock, log,
// heartbeat and scenario settings, state, capabilities, the scenario's run,
// the device information and its network.

#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

// sim/hubstead/HSDaemonCommands.cpp
Korbalux::RPC::RemoteId DeviceHandle(SimState& state, std::uint64_t connection, const std::string& identifier,
                                     const std::string& identity);
long long StartDevices(SimState& state, const std::vector<DeviceObject*>& handles);

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace Mobile = Korbalux::Communication::MobileDevice;

// Looks the device up by identifier on each call, so handles on the same device share one lock,
// log and set of settings, whichever connection they belong to. An identifier that is not
// configured ends in UnknownMobileDevice.
DeviceRuntime& RuntimeOf(CommandContext& context, const DeviceObject& handle)
{
    return context.state.family<HubsteadState>().device(handle.identifier);
}

// Relies on the config pointer that the HubsteadState constructor sets in each record.
const DeviceConfig& ConfigOf(CommandContext& context, const DeviceObject& handle)
{
    return *RuntimeOf(context, handle).config;
}

// Keeps the text only when its level is at least the device's: at a device level of 300, a text of
// level 200 is dropped. Each kept line starts with the clock time in nanoseconds.
void Log(CommandContext& context, DeviceRuntime& device, Mobile::LogLevel level, const std::string& text)
{
    if (static_cast<int>(level) >= static_cast<int>(device.logLevel)) {
        device.log.push_back(std::to_string(context.state.clock().nowNs()) + " " + text);
    }
}

// Running the scenario takes the lock in the handle's name.
DeviceRuntime& Locked(CommandContext& context, const DeviceObject& handle)
{
    DeviceRuntime& device = RuntimeOf(context, handle);
    // An unlocked device has an empty owner, which differs from any non-empty identity, so it is
    // refused just like one that somebody else holds.
    if (device.lockOwner != handle.identity) {
        Refuse<Wire::DeviceNotLocked>("Device " + handle.identifier + " is not locked by " + handle.identity);
    }
    return device;
}

// false (changing nothing) when another identity holds the lock.
bool ChangeLock(CommandContext& context, const DeviceObject& handle, bool lock)
{
    // Ownership goes by identity, not by handle: a second handle with the same identity may
    // release or use the lock. Asking for the state the lock already has returns true without a
    // change or a log line.
    DeviceRuntime& device = RuntimeOf(context, handle);
    if (!device.lockOwner.empty() && device.lockOwner != handle.identity) {
        return false;
    }
    if (lock && device.lockOwner.empty()) {
        device.lockOwner = handle.identity;
        Log(context, device, Mobile::LogLevel::Info, "Locked by " + handle.identity);
    } else if (!lock && !device.lockOwner.empty()) {
        // Giving up the lock also ends the scenario. If started stayed true, the next identity to
        // take the lock would find state() still reporting the previous run.
        device.lockOwner.clear();
        device.started = false;
        device.prepared = false;
        StopDeviceTraffic(context.state, handle);
        Log(context, device, Mobile::LogLevel::Info, "Unlocked by " + handle.identity);
    }
    return true;
}

// The minimum itself is accepted. The exception carries the rejected value, and callers check
// before they touch the record, so a refused setting changes nothing.
void NotBelow(long long value, long long minimum)
{
    if (value < minimum) {
        throw Wire::InvalidConfig(value);
    }
}

} // namespace

void RegisterMobileDeviceCommands(CommandTable& table)
{
    using D = DeviceObject;

    table.add<Mobile::Create>([](CommandContext& context, const std::string& identifier, const std::string& identity) {
        return DeviceHandle(context.state, context.connection.id(), identifier, identity);
    });
    table.addOn<Mobile::DeviceIdGet, D>([](CommandContext&, D& handle) { return handle.identifier; });
    table.addOn<Mobile::Destroy, D>([](CommandContext& context, D& handle) {
        // The id is copied first, so that destroy does not work from a reference into the object
        // it removes.
        const RemoteId id = handle.id();
        context.state.objects().destroy(id);
    });
    table.addOn<Mobile::AppVersionGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).appVersion; });

    table.addOn<Mobile::Lock, D>([](CommandContext& context, D& handle, bool lock) {
        // A failed ChangeLock has changed nothing, so the owner named in the refusal is still the
        // one that blocked the request.
        if (!ChangeLock(context, handle, lock)) {
            Refuse<Wire::DeviceAlreadyLocked>("Device " + handle.identifier + " is locked by " +
                                              RuntimeOf(context, handle).lockOwner);
        }
    });
    // True whoever holds the lock; LockIsOwner tells whether it is this handle's identity.
    table.addOn<Mobile::LockGet, D>(
        [](CommandContext& context, D& handle) { return !RuntimeOf(context, handle).lockOwner.empty(); });
    table.addOn<Mobile::LockIsOwner, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).lockOwner == handle.identity; });
    table.addOn<Mobile::TryLock, D>([](CommandContext& context, D& handle, bool lock, bool expected) {
        // expected says whether the caller believes the device is locked, and a wrong belief gives
        // false without a change. For an unlocked device empty() is true, so expected true returns
        // false here, while expected false goes on to ChangeLock. That can still return false when
        // another identity is the owner.
        if (RuntimeOf(context, handle).lockOwner.empty() == expected) {
            return false;
        }
        return ChangeLock(context, handle, lock);
    });
    table.addOn<Mobile::LockOwnerGet, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).lockOwner; });

    // Reading leaves the log as it is. Every line ends in a newline, the last one too, and an
    // empty log gives an empty text.
    table.addOn<Mobile::LogGet, D>([](CommandContext& context, D& handle) {
        std::string text;
        for (const std::string& line : RuntimeOf(context, handle).log) {
            text += line + "\n";
        }
        return text;
    });
    table.addOn<Mobile::LogClear, D>(
        [](CommandContext& context, D& handle) { RuntimeOf(context, handle).log.clear(); });
    table.addOn<Mobile::LogLevelGet, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).logLevel; });
    table.addOn<Mobile::LogLevelSet, D>([](CommandContext& context, D& handle, Mobile::LogLevel level) {
        const int value = static_cast<int>(level);
        // An enum value can hold numbers that no enumerator names, so the number itself is
        // checked: 600 fails the range and 250 the remainder.
        if (value < 100 || value > 500 || value % 100 != 0) {
            throw InvalidSetting("log level", value, "is none of 100, 200, 300, 400, 500");
        }
        RuntimeOf(context, handle).logLevel = level;
    });

    table.addOn<Mobile::SetHeartbeatInterval, D>([](CommandContext& context, D& handle, long long intervalNs) {
        NotBelow(intervalNs, 1);
        DeviceRuntime& device = RuntimeOf(context, handle);
        const long long nowNs = context.state.clock().nowNs();
        // Banks the beats counted so far, which has to happen before the old start and interval
        // are overwritten. With base 0, since 0 and interval 100, a change to 50 at time 250
        // stores base 2 and since 250, so the count reaches 3 at 300. The unfinished 50 ns of the
        // old interval are dropped.
        device.heartbeatBase = device.heartbeatCount(nowNs);
        device.heartbeatSinceNs = nowNs;
        device.heartbeatIntervalNs = intervalNs;
    });
    table.addOn<Mobile::GetHeartbeatInterval, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).heartbeatIntervalNs; });
    table.addOn<Mobile::SetHeartbeatMaxFailCount, D>([](CommandContext& context, D& handle, long long count) {
        NotBelow(count, 1);
        RuntimeOf(context, handle).heartbeatMaxFailCount = count;
    });
    table.addOn<Mobile::GetHeartbeatMaxFailCount, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).heartbeatMaxFailCount; });
    table.addOn<Mobile::GetHeartbeatCount, D>([](CommandContext& context, D& handle) {
        return RuntimeOf(context, handle).heartbeatCount(context.state.clock().nowNs());
    });
    table.addOn<Mobile::GetHeartbeatLastTimestamp, D>([](CommandContext& context, D& handle) {
        return RuntimeOf(context, handle).heartbeatLastNs(context.state.clock().nowNs());
    });
    // Takes effect on a run already under way, as state() compares the elapsed time with the
    // current value: setting 500 on a run that began 800 ns ago makes it Reserved at once. Zero
    // removes the limit.
    table.addOn<Mobile::ScenarioDurationSet, D>([](CommandContext& context, D& handle, long long durationNs) {
        NotBelow(durationNs, 0);
        RuntimeOf(context, handle).scenarioDurationNs = durationNs;
    });
    table.addOn<Mobile::ScenarioDurationGet, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).scenarioDurationNs; });
    // Zero is allowed here, unlike for SetHeartbeatInterval, where it would stop the count.
    table.addOn<Mobile::SetScenarioHeartbeatInterval, D>([](CommandContext& context, D& handle, long long intervalNs) {
        NotBelow(intervalNs, 0);
        RuntimeOf(context, handle).scenarioHeartbeatIntervalNs = intervalNs;
    });
    table.addOn<Mobile::GetScenarioHeartbeatInterval, D>(
        [](CommandContext& context, D& handle) { return RuntimeOf(context, handle).scenarioHeartbeatIntervalNs; });

    // The state is worked out at each read, so a device moves from Starting to Running, and on to
    // Reserved at the end of its duration, without any command.
    table.addOn<Mobile::StateGet, D>([](CommandContext& context, D& handle) {
        return RuntimeOf(context, handle).state(context.state.clock().nowNs());
    });
    table.addOn<Mobile::CapabilitiesGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).capabilities; });

    table.addOn<Mobile::Prepare, D>([](CommandContext& context, D& handle) {
        // Locked throws before anything is changed, so a caller without the lock leaves no trace
        // in the record or the log.
        DeviceRuntime& device = Locked(context, handle);
        device.prepared = true;
        Log(context, device, Mobile::LogLevel::Info, "Scenario prepared");
    });
    // Starts the device as a list of one, and what StartDevices returns is the command's result.
    table.addOn<Mobile::Start, D>(
        [](CommandContext& context, D& handle) { return StartDevices(context.state, {&handle}); });
    // Ends the scenario but keeps the lock, so the device goes back to Reserved; unlocking would
    // make it Available. Stopping a device that was not started takes the same steps and is logged
    // too.
    table.addOn<Mobile::Stop, D>([](CommandContext& context, D& handle) {
        DeviceRuntime& device = Locked(context, handle);
        device.started = false;
        device.prepared = false;
        StopDeviceTraffic(context.state, handle);
        Log(context, device, Mobile::LogLevel::Info, "Scenario stopped");
    });
    // Returns no data and changes no results: it demands the lock and notes the fetch at debug
    // level.
    table.addOn<Mobile::GetResult, D>([](CommandContext& context, D& handle) {
        DeviceRuntime& device = Locked(context, handle);
        Log(context, device, Mobile::LogLevel::Debug, "Results fetched");
    });
    table.addOn<Mobile::ClearResult, D>([](CommandContext& context, D& handle) {
        DeviceRuntime& device = Locked(context, handle);
        ClearDeviceResults(context.state, handle);
        Log(context, device, Mobile::LogLevel::Debug, "Results cleared");
    });

    // The device type is answered with the configured model text.
    table.addOn<Mobile::DeviceTypeGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).model; });
    table.addOn<Mobile::DeviceOsTypeGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).osType; });
    table.addOn<Mobile::DeviceOsVersionGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).osVersion; });
    table.addOn<Mobile::DeviceBatteryLevelGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).batteryLevel; });
    table.addOn<Mobile::DeviceGivenNameGet, D>(
        [](CommandContext& context, D& handle) { return ConfigOf(context, handle).givenName; });

    table.addOn<Mobile::NetworkInfoExtendGet, D>(
        [](CommandContext& context, D& handle) { return HubsteadState::ExtendedInfo(ConfigOf(context, handle)); });
    // Unlike the extended answer, this one carries no interface kinds or radio readings, and a
    // single SSID for the whole device.
    table.addOn<Mobile::NetworkInfoGet, D>(
        [](CommandContext& context, D& handle) { return HubsteadState::PlainInfo(ConfigOf(context, handle)); });
    // Empty when no interface other than loopback has an IPv4 address.
    table.addOn<Mobile::DeviceIPv4Get, D>(
        [](CommandContext& context, D& handle) { return HubsteadState::DeviceAddress(ConfigOf(context, handle)); });
}

} // namespace sim
