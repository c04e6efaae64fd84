// The HTTP servers of the ports, single-request and multi-session
// (communication/commands/HTTPServer.h, HTTPMulti.h): made stopped, listening
// on TCP port 80 until told otherwise. A running server holds its TCP port
// among its host's TCP users: another running server, or a client's local
// port, on it refuses the start or the move (PortNumberAlreadyUsed naming the
// port). Stopping a server resets the connections it serves: a running
// request ends in error, a flow's running sessions are aborted and its next
// connections refused.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/http/HttpLineShares.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpServedClients.h"
#include "sim/http/HttpSettingRows.h"
#include "sim/http/HttpTraffic.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpListener.h"
#include "sim/tcp/TcpLocalPorts.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace ServerWire = wire::HTTP::Server;
namespace MultiServerWire = wire::HTTP::MultiServer;

// Makes a server of either kind as a child of the port, so that it goes when the port goes. The
// port is looked up first, and its identifier also becomes the new object's constructor argument.
template <typename Object>
RemoteId CreateListener(CommandContext& context, const RemoteId& portId)
{
    PortObject& port = context.state.objects().get<PortObject>(portId);
    return context.state.objects().createChild<Object>(port, context.connection.id(), portId).id();
}

// The check behind SetPort for both kinds of server. A stopped server holds no TCP port, so it may
// be given one that is in use: set to 80 beside a server running on 80, it is accepted here and
// refused only when started.
void CheckListenPort(CommandContext& context, const HttpListener& listener, std::int32_t tcpPort)
{
    RequireWithin("TCP port", tcpPort, 1, 65535);
    if (listener.running) {
        RequireFreeTcpPort(context.state.objects(), listener, tcpPort);
    }
}

// The port is checked before the flag changes, so a refused start throws and leaves a stopped
// server stopped.
void StartListener(CommandContext& context, HttpListener& listener)
{
    RequireFreeTcpPort(context.state.objects(), listener, listener.listenPort);
    listener.running = true;
}

void StopListener(CommandContext& context, HttpListener& listener)
{
    // Stopping a stopped server does nothing, so its connections are reset once per run. The flag
    // is cleared before ListenerStopped is called, which therefore finds the listener already
    // stopped.
    if (listener.running) {
        listener.running = false;
        ListenerStopped(context.state, listener, context.state.clock().nowNs());
    }
}

// The destroy hook (sim/http/HttpFamily.cpp) resets what it served.
template <typename Object>
void DestroyListener(CommandContext& context, const RemoteId& id)
{
    http::DestroyHttpObject<Object>(context, id);
}

} // namespace

// Registers both kinds of server on the same helpers, so that a change to how a port is checked,
// started or stopped reaches both. The multi-session kind adds the moments its totals and history
// depend on: when it was made and when it started and stopped.
void RegisterHttpServerCommands(CommandTable& table)
{
    table.add<ServerWire::Create>(
        [](CommandContext& context, const RemoteId& port) { return CreateListener<HttpServerObject>(context, port); });
    table.add<ServerWire::Destroy>(
        [](CommandContext& context, const RemoteId& id) { DestroyListener<HttpServerObject>(context, id); });
    table.addField<ServerWire::SetPort, ServerWire::GetPort, HttpServerObject>(&HttpListener::listenPort,
                                                                               CheckListenPort);
    table.addOn<ServerWire::Start, HttpServerObject>(
        [](CommandContext& context, HttpServerObject& server) { StartListener(context, server); });
    table.addOn<ServerWire::Stop, HttpServerObject>(
        [](CommandContext& context, HttpServerObject& server) { StopListener(context, server); });
    // The status is derived from the flag alone at each call, so there is no second state to keep
    // in step with it.
    table.addOn<ServerWire::GetStatus, HttpServerObject>([](CommandContext&, const HttpServerObject& server) {
        return static_cast<std::int32_t>(server.running ? wire::HTTP::ServerStatus::Running
                                                        : wire::HTTP::ServerStatus::Stopped);
    });
    table.addOn<ServerWire::GetClientIdentifiers, HttpServerObject>(
        [](CommandContext& context, HttpServerObject& server) {
            // ServedClientIds judges arrivals by transfers that must stand up to the present.
            // Without this step, scheduled requests that have fired but are not yet started would
            // be left out of the list.
            SettleHttpLines(context.state);
            return ServedClientIds(context.state, server);
        });
    table.changeNoFigure<ServerWire::GetStatus, ServerWire::GetClientIdentifiers>();
    table.addFieldSet<ServerWire::StoreSessions, HttpServerObject>(&HttpServerObject::storeSessions);
    http::RegisterTcpOptionRows<ServerWire::Tcp, HttpServerObject>(table, http::Anytime);
    http::RegisterSessionHistoryRows<ServerWire::History, HttpServerObject>(table, http::Anytime);

    table.add<MultiServerWire::Create>([](CommandContext& context, const RemoteId& port) {
        const RemoteId id = CreateListener<HttpMultiServerObject>(context, port);
        // The field defaults to 0, and the history is sampled from this moment on, so it has to be
        // set before the identifier is handed out.
        context.state.objects().get<HttpMultiServerObject>(id).createdNs = context.state.clock().nowNs();
        return id;
    });
    table.add<MultiServerWire::Destroy>(
        [](CommandContext& context, const RemoteId& id) { DestroyListener<HttpMultiServerObject>(context, id); });
    table.addField<MultiServerWire::SetPort, MultiServerWire::GetPort, HttpMultiServerObject>(&HttpListener::listenPort,
                                                                                              CheckListenPort);
    // Its counters tell, moment by moment, whether it ran.
    table.addOn<MultiServerWire::Start, HttpMultiServerObject>(
        [](CommandContext& context, HttpMultiServerObject& server) {
            // Read before StartListener, which sets the flag. Starting a running server is then
            // not noted a second time, and a refused start throws before anything is noted.
            const bool was = server.running;
            StartListener(context, server);
            if (!was) {
                // Notes must be added in time order, since runningAt does a binary search over
                // them. With a start at 5 and a stop at 9, the server counts as running at 5 and
                // up to just before 9, but not at 4 or at 9.
                server.noteRunning(true, context.state.clock().nowNs());
            }
        });
    table.addOn<MultiServerWire::Stop, HttpMultiServerObject>(
        [](CommandContext& context, HttpMultiServerObject& server) {
            // Tested before StopListener clears the flag; the other way round, no stop would ever
            // be noted and the server would count as running from its first start on.
            if (server.running) {
                server.noteRunning(false, context.state.clock().nowNs());
            }
            StopListener(context, server);
        });
    http::RegisterTcpOptionRows<MultiServerWire::Tcp, HttpMultiServerObject>(table, http::Anytime);
    table.addField<MultiServerWire::Sampling::SetInterval, MultiServerWire::Sampling::GetInterval,
                   HttpMultiServerObject>(&HttpMultiServerObject::samplingIntervalNs, http::CheckInterval);
    table.addField<MultiServerWire::Sampling::SetBufferLength, MultiServerWire::Sampling::GetBufferLength,
                   HttpMultiServerObject>(&HttpMultiServerObject::samplingBufferLength, http::CheckBufferLength);
}

} // namespace sim
