// "Sim.Tcp.Reset" [id of a TCP socket or a telnet client]: its far end resets
// the connection (sim/tcp/ByteStream.h, reset): what it sent before is still
// handed over, then receives and sends fail with TCPConnectionResetByPeer. An
// object without a connection, or one that failed already, is left as it is.

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/tcp/TcpObjects.h"

namespace sim {

void RegisterTcpControlCommands(CommandTable& table)
{
    table.addControl("Sim.Tcp.Reset", [](CommandContext& context, const Korbalux::RPC::RemoteId& id) {
        TcpConnectionObject& object = context.state.objects().get<TcpConnectionObject>(id);
        if (object.stream) {
            object.stream->reset();
        }
    });
}

} // namespace sim
