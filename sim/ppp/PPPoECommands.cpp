// The PPPoE clients of ports (sim/ppp/PPPObjects.h). A client is a child of
// its port and belongs to the caller's connection; any number per port. The
// session itself is the access concentrator's (sim/ppp/AccessConcentrator.h).

#include <cstdint>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "sim/ppp/AccessConcentrator.h"
#include "sim/ppp/PPPObjects.h"

namespace sim {

void RegisterPPPoECommands(CommandTable& table)
{
    namespace Client = wire::PPPoE::Client;
    table.addOn<Client::Create, PortObject>([](CommandContext& context, PortObject& port) {
        return context.state.objects().createChild<PPPoEClientObject>(port, context.connection.id(), port.id()).id();
    });
    table.addFieldSet<Client::SetServiceName, PPPoEClientObject>(&PPPoEClientObject::serviceName);
    table.addOn<Client::Start, PPPoEClientObject>([](CommandContext& context, PPPoEClientObject& client) {
        return static_cast<std::int32_t>(StartSession(context.state, client));
    });
    table.addOn<Client::Terminate, PPPoEClientObject>(
        [](CommandContext& context, PPPoEClientObject& client) { TerminateSession(context.state, client); });
    table.addOn<Client::GetStatus, PPPoEClientObject>(
        [](CommandContext&, const PPPoEClientObject& client) { return static_cast<std::int32_t>(client.status); });
}

} // namespace sim
