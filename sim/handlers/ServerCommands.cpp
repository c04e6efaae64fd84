// Commands on the traffic server as a whole: its interfaces, users, clock,
// identity texts and the start and stop of many ports at once.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// Checks every id before touching any port, so that a request naming one
// unknown port changes nothing.
void SetRunning(SimState& state, const std::vector<RemoteId>& ports, bool running)
{
    std::vector<PortObject*> found;
    found.reserve(ports.size());
    for (const RemoteId& id : ports) {
        found.push_back(&state.objects().get<PortObject>(id));
    }
    const long long nowNs = state.clock().nowNs();
    // The ports' streams share their interfaces in the order the ports are listed.
    TrafficEngine::InterfaceDemands demands;
    for (PortObject* port : found) {
        port->running = running;
        if (running) {
            state.traffic().portStarted(port->id(), nowNs, &demands);
        } else {
            state.traffic().portStopped(port->id(), nowNs);
        }
    }
}

} // namespace

void RegisterServerCommands(CommandTable& table)
{
    table.add<wire::Server::GetInterfaces>(
        [](CommandContext& context) { return context.state.interfaceDescriptors(); });

    table.add<wire::Server::GetUsers>([](CommandContext& context) {
        std::map<RemoteId, std::vector<std::string>> users;
        for (const PortObject* port : context.state.objects().all<PortObject>()) {
            std::vector<std::string>& identities = users[port->interface];
            if (std::find(identities.begin(), identities.end(), port->identity) == identities.end()) {
                identities.push_back(port->identity);
            }
        }
        return users;
    });

    table.add<wire::Server::GetCurrentTimestamp>([](CommandContext& context) { return context.state.clock().nowNs(); });
    // The clock alone: served between another connection's catch-up turns.
    table.readsNoFigure(Korbalux::Communication::GetTypeName<wire::Server::GetCurrentTimestamp>());

    table.add<wire::Server::StartPorts>(
        [](CommandContext& context, const std::vector<RemoteId>& ports) { SetRunning(context.state, ports, true); });
    table.add<wire::Server::StopPorts>(
        [](CommandContext& context, const std::vector<RemoteId>& ports) { SetRunning(context.state, ports, false); });

    table.add<wire::Server::GetServiceType>(
        [](CommandContext& context) { return context.state.identity().serviceType; });
    table.add<wire::Server::GetSeries>([](CommandContext& context) { return context.state.identity().series; });
    // What older servers answer instead of the two above: type, blank, series.
    table.add<wire::Server::GetType>([](CommandContext& context) {
        return context.state.identity().serviceType + " " + context.state.identity().series;
    });
    table.add<wire::Server::GetVersion>([](CommandContext& context) { return context.state.identity().version; });
    table.add<wire::Server::GetMachineId>([](CommandContext& context) { return context.state.identity().machineId; });
    table.add<wire::Server::GetServiceID>([](CommandContext& context) { return context.state.identity().serviceId; });
    // What the server is: served between another connection's catch-up turns.
    table.readNoFigure<wire::Server::GetServiceType, wire::Server::GetSeries, wire::Server::GetType,
                       wire::Server::GetVersion, wire::Server::GetMachineId, wire::Server::GetServiceID>();
}

} // namespace sim
