// The HTTP clients of a Hubstead's devices: made under a device handle, set
// with the device-only commands here, and otherwise served by the ports'
// client and session handlers, which the device's client is a kind of. The
// request runs with the device's scenario, from the device's first address
// towards a port's HTTP server (sim/tcp/TcpPath.h).

#include <cstdint>
#include <exception>
#include <algorithm>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpServedClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "sim/hubstead/HubsteadCommands.h"
#include "sim/hubstead/HubsteadObjects.h"
#include "sim/tcp/TcpLocalPorts.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace HttpErrors = Korbalux::Communication;
namespace DeviceClientWire = Korbalux::Communication::HTTP::Client;
using DeviceRequestStatus = Korbalux::Communication::HTTP::RequestStatus;

// The first address stands for the device, the same choice BuildDeviceFrame makes for a stream's
// source.
std::string DeviceAddressOf(const DeviceObject& device)
{
    return device.addresses.empty() ? "0.0.0.0" : device.addresses.front();
}

std::vector<DeviceHttpClientObject*> HttpClientsOf(SimState& state, const DeviceObject& handle)
{
    std::vector<DeviceHttpClientObject*> clients;
    for (DeviceHttpClientObject* client : state.objects().all<DeviceHttpClientObject>()) {
        if (client->port == handle.id()) {
            clients.push_back(client);
        }
    }
    return clients;
}

// The lines are settled before the transfer is read, because sharing a line can move a transfer's
// end and so change its state. The order of the tests after that decides which status wins.
DeviceRequestStatus DeviceStatusOf(SimState& state, const DeviceHttpClientObject& client)
{
    SettleHttpLines(state);
    const long long nowNs = state.clock().nowNs();
    // Tested before the transfer, since a request that failed to start may have none and would
    // otherwise be reported as still in configuration.
    if (client.startFailure) {
        return DeviceRequestStatus::Error;
    }
    if (!client.transfer) {
        return DeviceRequestStatus::Configuration;
    }
    // A transfer made ahead of its time counts as scheduled up to, but not including, its start;
    // from that moment on stateAt decides.
    if (nowNs < client.transfer->startNs) {
        return DeviceRequestStatus::Scheduled;
    }
    switch (client.transfer->stateAt(nowNs)) {
    case TransferState::Connecting:
        return DeviceRequestStatus::Connecting;
    case TransferState::Running:
        return DeviceRequestStatus::Running;
    case TransferState::Finished:
        return DeviceRequestStatus::Finished;
    case TransferState::Stopped:
        return DeviceRequestStatus::Stopped;
    default:
        return DeviceRequestStatus::Error;
    }
}

// Settings hold still while a request is scheduled, connects or runs.
DeviceHttpClientObject& IdleClient(CommandContext& context, const RemoteId& id)
{
    // Looks the client up and throws while it is busy. Clients that were never started, or whose
    // request finished, stopped or failed, are handed back for changing.
    DeviceHttpClientObject& client = context.state.objects().get<DeviceHttpClientObject>(id);
    const DeviceRequestStatus status = DeviceStatusOf(context.state, client);
    if (status == DeviceRequestStatus::Scheduled || status == DeviceRequestStatus::Connecting ||
        status == DeviceRequestStatus::Running) {
        throw HttpErrors::ConfigAttemptedDuringRun();
    }
    return client;
}

// 65535 passes and 65536 is refused, with the port carried in the error.
void RequireTcpPort(std::int32_t port)
{
    if (port > 65535) {
        throw HttpErrors::InvalidConfig(port);
    }
}

} // namespace

void StartDeviceHttpClients(SimState& state, const DeviceObject& handle, long long startNs, long long durationNs)
{
    // A scenario started again ends the one before at this moment, as its
    // stop would.
    StopDeviceHttpClients(state, handle);
    // Each client is started on its own, so one that fails does not keep the others from starting.
    for (DeviceHttpClientObject* client : HttpClientsOf(state, handle)) {
        // Taken again at each start, because the device's addresses may have changed since the
        // client was created.
        client->deviceAddress = DeviceAddressOf(handle);
        try {
            // The client's own wait counts from the scenario's start: with a start at 5 s and a
            // wait of 2 s the request begins at 7 s.
            StartHttpRequest(state, *client, startNs + client->initialTimeToWaitNs);
        } catch (...) {
            // Kept rather than thrown on, so that DeviceStatusOf can report Error. The continue
            // also skips the lines below, which need a transfer.
            client->startFailure = std::current_exception();
            continue;
        }
        // The scenario's end stops it, however its share of its lines moves its own end.
        if (durationNs > 0) {
            // The stop never comes before the request's start: with a 5 s scenario and a wait of 8
            // s both fall 8 s after the scenario's start, leaving a request of no length.
            client->transfer->stopNs = std::max(startNs + durationNs, client->transfer->startNs);
        }
    }
}

// Also called by StartDeviceHttpClients before a new run. A request that has not begun is let go,
// while one whose start is reached is stopped at the present moment.
void StopDeviceHttpClients(SimState& state, const DeviceObject& handle)
{
    const long long nowNs = state.clock().nowNs();
    for (DeviceHttpClientObject* client : HttpClientsOf(state, handle)) {
        if (client->transfer && client->transfer->startNs > nowNs) {
            // Never left the device: as if it had not been started.
            LetRequestGo(state, *client);
            continue;
        }
        StopHttpRequest(state, *client, nowNs);
    }
}

void RegisterDeviceHttpClientCommands(CommandTable& table)
{
    table.add<DeviceClientWire::Create>([](CommandContext& context, const RemoteId& deviceId) {
        DeviceObject& device = context.state.objects().get<DeviceObject>(deviceId);
        // The local port is taken before the object exists, because the client is constructed with
        // it.
        const std::int32_t localPort = context.state.family<TcpLocalPorts>().take(context.state.objects(), device);
        DeviceHttpClientObject& client = context.state.objects().createChild<DeviceHttpClientObject>(
            device, device.owner(), context.state, deviceId, localPort);
        client.kind = RequestKind::Duration;
        client.deviceAddress = DeviceAddressOf(device);
        return client.id();
    });
    table.add<DeviceClientWire::GetRequestStatus>([](CommandContext& context, const RemoteId& id) {
        return static_cast<std::int32_t>(
            DeviceStatusOf(context.state, context.state.objects().get<DeviceHttpClientObject>(id)));
    });
    table.add<DeviceClientWire::SetTypeOfService>([](CommandContext& context, const RemoteId& id, std::int32_t value) {
        DeviceHttpClientObject& client = IdleClient(context, id);
        // The value has to fit the single type of service byte of the IPv4 header. The idle check
        // comes first here, so a busy client refuses even a bad value as an attempt during a run.
        if (value < 0 || value > 255) {
            throw HttpErrors::InvalidConfig(value);
        }
        client.typeOfService = value;
    });
    table.add<DeviceClientWire::Device::SetRemotePort>(
        [](CommandContext& context, const RemoteId& id, Korbalux::Communication::DevicePort port) {
            // The range is tested before the client is looked up, so a port out of range is
            // reported as such even while a request runs.
            RequireTcpPort(port.get());
            IdleClient(context, id).remotePort = port.get();
        });
    table.add<DeviceClientWire::Device::SetLocalPort>(
        [](CommandContext& context, const RemoteId& id, Korbalux::Communication::DevicePort port) {
            RequireTcpPort(port.get());
            DeviceHttpClientObject& client = IdleClient(context, id);
            // Runs before the assignment, so when it throws the client keeps the port it had.
            RequireFreeTcpPort(context.state.objects(), client, port.get());
            client.localPort = port.get();
        });
    table.add<DeviceClientWire::Device::SetRequestInitialTimeToWait>(
        [](CommandContext& context, const RemoteId& id, long long waitNs) {
            // Zero is allowed and starts the request together with the scenario. The wait is read
            // when the scenario starts.
            if (waitNs < 0) {
                throw HttpErrors::InvalidConfig(waitNs);
            }
            IdleClient(context, id).initialTimeToWaitNs = waitNs;
        });
    table.add<DeviceClientWire::Device::SetLatencyEnabled>(
        [](CommandContext& context, const RemoteId& id, std::int32_t enabled) {
            // The flag arrives as a number, and anything but 0 or 1 is refused instead of being
            // taken as true.
            if (enabled != 0 && enabled != 1) {
                throw HttpErrors::InvalidConfig(enabled);
            }
            IdleClient(context, id).latencyEnabled = enabled == 1;
        });
    table.add<DeviceClientWire::Device::EnableTcpRestart>(
        [](CommandContext& context, const RemoteId& id, bool enabled) {
            IdleClient(context, id).restartEnabled = enabled;
        });
}

} // namespace sim
