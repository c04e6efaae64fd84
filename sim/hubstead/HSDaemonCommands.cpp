// Commands on the Hubstead server as a whole: the devices a client sees, the
// users, the clock, the identity texts, and the start of several devices at once.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

// The connection's handle on a device, made when it has none yet.
DeviceObject& HandleOf(SimState& state, std::uint64_t connection, const std::string& identifier,
                       const std::string& identity)
{
    // A handle is keyed by connection, device and identity together, so a repeated request gets
    // the same object back, while two identities on one connection hold separate handles on the
    // same device.
    for (DeviceObject* device : state.objects().all<DeviceObject>()) {
        if (device->owner() == connection && device->identifier == identifier && device->identity == identity) {
            return *device;
        }
    }
    // The object is created before the device is looked up on the next line, so an unregistered
    // identifier must be rejected by the caller first, as DeviceHandle does.
    DeviceObject& handle = state.objects().create<DeviceObject>(connection, identifier, identity);
    const DeviceConfig& config = *state.family<HubsteadState>().device(identifier).config;
    // The link, addresses and MAC are copied from the configuration here, once; a handle found by
    // the search above is returned as it stands.
    handle.link = config.link;
    for (const DeviceInterfaceConfig& interface : config.interfaces) {
        if (interface.kind == Wire::MobileDevice::kInterfaceLoopback || interface.ipv4.empty()) {
            continue;
        }
        if (handle.addresses.empty()) {
            handle.mac = interface.mac;
        }
        handle.addresses.insert(handle.addresses.end(), interface.ipv4.begin(), interface.ipv4.end());
    }
    return handle;
}

// Renders the connection number as the last group of a fixed UUID pattern, zero-padded to 12 hex
// digits: connection 255 becomes 00000000-0000-4000-8000-0000000000ff. The same connection gives
// the same text, which GetUsers relies on for its map key.
std::string ConnectionUuid(std::uint64_t connection)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llx", static_cast<unsigned long long>(connection));
    return text;
}

} // namespace

// What "MobileDevice.Create" answers; declared for the device commands.
RemoteId DeviceHandle(SimState& state, std::uint64_t connection, const std::string& identifier,
                      const std::string& identity)
{
    // Called for its exception alone: an unregistered identifier throws UnknownMobileDevice here,
    // before HandleOf can create an object for it.
    state.family<HubsteadState>().device(identifier);
    return HandleOf(state, connection, identifier, identity).id();
}

// Starts the devices' scenario together; every handle and lock is checked first.
long long StartDevices(SimState& state, const std::vector<DeviceObject*>& handles)
{
    HubsteadState& hub = state.family<HubsteadState>();
    const long long nowNs = state.clock().nowNs();
    long long delayNs = 0;
    for (const DeviceObject* handle : handles) {
        const DeviceRuntime& device = hub.device(handle->identifier);
        // The lock is compared by identity and not by connection. An unlocked device has an empty
        // lockOwner, which differs from a non-empty identity, so it is refused as well. Nothing
        // has been changed at this point, so one refusal leaves the whole group unstarted.
        if (device.lockOwner != handle->identity) {
            Refuse<Wire::DeviceNotLocked>("Device " + handle->identifier + " is not locked by " + handle->identity);
        }
        // A device learns of the start at its next heartbeat.
        delayNs = std::max(delayNs, device.heartbeatIntervalNs);
    }
    // The slowest heartbeat sets one common start: with intervals of 1 s and 3 s, both devices
    // start 3 s from now. An empty list has no delay and yields the current time.
    const long long startNs = nowNs + delayNs;
    for (const DeviceObject* handle : handles) {
        DeviceRuntime& device = hub.device(handle->identifier);
        device.started = true;
        device.startNs = startNs;
        device.log.push_back(std::to_string(nowNs) + " Scenario starts at " + std::to_string(startNs));
    }
    // Traffic is planned after the loop above has marked the whole group as started with the same
    // start time.
    for (const DeviceObject* handle : handles) {
        StartDeviceTraffic(state, *handle, startNs, hub.device(handle->identifier).scenarioDurationNs);
    }
    return startNs;
}

void RegisterHSDaemonCommands(CommandTable& table)
{
    namespace HS = Wire::HSDaemon;

    // Listing has a side effect: the connection gets a handle on each registered device it has
    // none on yet under this identity, and a second call answers the same ids while those handles
    // exist.
    table.add<HS::GetDevices>([](CommandContext& context, const std::string& identity) {
        std::vector<RemoteId> ids;
        for (const std::string& identifier : context.state.family<HubsteadState>().identifiers()) {
            ids.push_back(HandleOf(context.state, context.connection.id(), identifier, identity).id());
        }
        return ids;
    });
    // Counts registered devices from the state, so unlike GetDevices it makes no handles.
    table.add<HS::GetDeviceListSize>([](CommandContext& context) {
        return static_cast<long long>(context.state.family<HubsteadState>().identifiers().size());
    });
    table.add<HS::GetRegisteredDeviceIdentifiers>(
        [](CommandContext& context) { return context.state.family<HubsteadState>().identifiers(); });
    // The ids are resolved to objects before StartDevices runs, so its checks see the complete
    // group. The answer is the common start time in nanoseconds on the simulator's clock.
    table.add<HS::StartMobileDevices>([](CommandContext& context, const std::vector<RemoteId>& ids) {
        std::vector<DeviceObject*> handles;
        for (const RemoteId& id : ids) {
            handles.push_back(&context.state.objects().get<DeviceObject>(id));
        }
        return StartDevices(context.state, handles);
    });
    table.add<HS::GetCurrentTimestamp>([](CommandContext& context) { return context.state.clock().nowNs(); });
    // The clock alone: served between another connection's catch-up turns.
    table.readsNoFigure(Korbalux::Communication::GetTypeName<HS::GetCurrentTimestamp>());
    // Built from the device handles, so a connection appears here once it holds at least one;
    // handles without an owner are skipped.
    table.add<HS::GetUsers>([](CommandContext& context) {
        std::map<std::string, std::vector<std::string>> users;
        for (const DeviceObject* device : context.state.objects().all<DeviceObject>()) {
            if (!device->owner()) {
                continue;
            }
            std::vector<std::string>& names = users[ConnectionUuid(*device->owner())];
            // A connection has one handle per device, so an identity recurs with each device it
            // listed: two devices under one identity still give one name.
            if (std::ranges::find(names, device->identity) == names.end()) {
                names.push_back(device->identity);
            }
        }
        return users;
    });

    // The explicit return type keeps this a reference; plain deduction would copy the whole
    // identity on each call. The commands below capture the lambda by value because they outlive
    // this function's locals.
    const auto identity = [](CommandContext& context) -> const HubsteadIdentity& {
        return context.state.family<HubsteadState>().settings().identity;
    };
    table.add<HS::GetType>([identity](CommandContext& context) {
        // Older servers, which lack GetSeries, answer "<series> <type>".
        const HubsteadIdentity& id = identity(context);
        if (context.state.profile() == Profile::Legacy ||
            context.state.hiddenCommands().contains(Wire::GetTypeName<HS::GetSeries>())) {
            // With the default identity this answers "3000 Hubstead", where a server that offers
            // GetSeries answers "Hubstead".
            return id.series + " " + id.type;
        }
        return id.type;
    });
    table.add<HS::GetSeries>([identity](CommandContext& context) { return identity(context).series; });
    table.add<HS::GetVersion>([identity](CommandContext& context) { return identity(context).version; });
    table.add<HS::GetMachineId>([identity](CommandContext& context) { return identity(context).machineId; });
    table.add<HS::GetServiceID>([identity](CommandContext& context) { return identity(context).serviceId; });
    table.add<HS::GetManagementIPAddresses>(
        [identity](CommandContext& context) { return identity(context).managementAddresses; });
    // What the server is: served between another connection's catch-up turns.
    table.readNoFigure<HS::GetType, HS::GetSeries, HS::GetVersion, HS::GetMachineId, HS::GetServiceID,
                       HS::GetManagementIPAddresses>();
}

void RegisterHubsteadServerCommands(CommandTable& table, bool testControl)
{
    RegisterDiscoveryCommand(table);
    RegisterNetworkMonitorCommands(table);
    RegisterHSDaemonCommands(table);
    RegisterMobileDeviceCommands(table);
    RegisterDeviceTrafficCommands(table);
    // Without testControl the controls are not registered at all, so the table has no entry for
    // them from here.
    if (testControl) {
        RegisterTestControls(table);
    }
}

} // namespace sim
