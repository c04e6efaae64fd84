// The TCP sockets of the ports (communication/commands/TCPSocket.h): each
// connects once to its remote address and TCP port (sim/tcp/TcpReach.h), from
// a local port of its own (sim/tcp/TcpLocalPorts.h), and then carries bytes
// both ways. "Open", "Send" and "Receive" answer when their
// work is done (connected; the bytes taken; bytes there or the far end
// finished), meanwhile the server serves every other request.

#include <cstdint>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpLocalPorts.h"
#include "sim/tcp/TcpObjects.h"
#include "sim/tcp/TcpReach.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace SocketWire = wire::TCP::Socket;

ByteStream& OpenedStream(const TcpSocketObject& socket)
{
    if (!socket.stream) {
        throw Errors::SessionUnavailable();
    }
    return *socket.stream;
}

void RefuseWhileConnected(const TcpSocketObject& socket)
{
    if (socket.stream) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

} // namespace

void RegisterTcpSocketCommands(CommandTable& table)
{
    table.add<SocketWire::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        const std::int32_t localPort = context.state.family<TcpLocalPorts>().take(context.state.objects(), port);
        return context.state.objects()
            .createChild<TcpSocketObject>(port, context.connection.id(), portId, localPort)
            .id();
    });
    table.add<SocketWire::Destroy>([](CommandContext& context, const RemoteId& id) {
        TcpSocketObject& socket = context.state.objects().get<TcpSocketObject>(id);
        if (socket.stream) {
            // Whoever still waits on the socket learns that it went.
            socket.stream->abort(std::make_exception_ptr(Errors::TCPConnectionAborted()));
        }
        context.state.objects().destroy(id);
    });
    table.addOn<SocketWire::SetRemotePort, TcpSocketObject>(
        [](CommandContext&, TcpSocketObject& socket, std::int32_t port) {
            if (port < 1 || port > 65535) {
                throw Errors::InvalidConfig(port);
            }
            RefuseWhileConnected(socket);
            socket.remotePort = port;
        });
    table.addOn<SocketWire::SetRemoteAddress, TcpSocketObject>(
        [](CommandContext& context, TcpSocketObject& socket, const std::string& address) {
            CheckRemoteAddress(context.state, context.state.objects().get<PortObject>(socket.port), address);
            RefuseWhileConnected(socket);
            socket.remoteAddress = address;
        });
    table.addOn<SocketWire::Open, TcpSocketObject>([](CommandContext& context, TcpSocketObject& socket) {
        if (socket.stream) {
            throw Errors::TCPAlreadyConnected();
        }
        if (socket.remoteAddress.empty() || socket.remotePort == 0) {
            throw Errors::IncompleteConfig();
        }
        const PortObject& port = context.state.objects().get<PortObject>(socket.port);
        std::shared_ptr<ByteStream> stream = ByteStream::Make();
        OpenTowards(context, port, socket.remoteAddress, socket.remotePort, *stream, context.defer());
        socket.stream = std::move(stream);
    });
    table.addOn<SocketWire::Send, TcpSocketObject>(
        [](CommandContext& context, TcpSocketObject& socket, const std::string& bytes) {
            ByteStream& stream = OpenedStream(socket);
            stream.send(bytes, context.defer());
        });
    table.addOn<SocketWire::Receive, TcpSocketObject>([](CommandContext& context, TcpSocketObject& socket) {
        ByteStream& stream = OpenedStream(socket);
        stream.receive(context.defer());
        return std::string();
    });
    table.addOn<SocketWire::Shutdown, TcpSocketObject>(
        [](CommandContext&, TcpSocketObject& socket) { OpenedStream(socket).shutdown(); });
}

} // namespace sim
