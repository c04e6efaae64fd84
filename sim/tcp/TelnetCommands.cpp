// The telnet clients of the ports (communication/commands/Telnet.h). A client
// connects to its remote address and TCP port (23 until set,
// sim/tcp/TcpReach.h) from a local port of its own (sim/tcp/TcpLocalPorts.h;
// one set by hand that another TCP user of the port holds is refused).
// "Open" only starts the connection: a far end that refuses leaves the session
// CLOSED, and its reason is what "Send" and "Receive" then answer. "Send" is
// answered once the session has room for more (what came back and was not
// received yet, and what was sent and not taken yet, are bounded as a TCP
// socket's are). "Receive" never waits: it answers what arrived since the last
// one. "Close" ends the session as a real stack's close does: what is queued
// still reaches a loopback endpoint, then its stream ends in order; a client
// destroyed with its session open resets it (sim/tcp/ByteStream.h). Settings
// cannot change while a session is open.

#include <cstdint>
#include <exception>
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
namespace TelnetWire = wire::Telnet::Client;

bool SessionOpen(const TelnetClientObject& client) { return client.stream && client.stream->isOpen(); }

void RefuseDuringSession(const TelnetClientObject& client)
{
    if (SessionOpen(client)) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

std::int32_t CheckedPort(std::int32_t port)
{
    if (port < 1 || port > 65535) {
        throw Errors::InvalidConfig(port);
    }
    return port;
}

void OpenSession(CommandContext& context, TelnetClientObject& client)
{
    if (SessionOpen(client)) {
        return;
    }
    if (client.remoteAddress.empty()) {
        throw Errors::IncompleteConfig();
    }
    const PortObject& port = context.state.objects().get<PortObject>(client.port);
    std::shared_ptr<ByteStream> stream = ByteStream::Make();
    try {
        OpenTowards(context, port, client.remoteAddress, client.remotePort, *stream, std::nullopt);
    } catch (const Errors::InitializationError&) {
        // Refused or unanswered: the session is there, closed, and says why.
        stream->abort(std::current_exception());
    }
    client.stream = std::move(stream);
}

} // namespace

void RegisterTelnetCommands(CommandTable& table)
{
    table.add<TelnetWire::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        const std::int32_t localPort = context.state.family<TcpLocalPorts>().take(context.state.objects(), port);
        return context.state.objects()
            .createChild<TelnetClientObject>(port, context.connection.id(), portId, localPort)
            .id();
    });
    table.add<TelnetWire::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<TelnetClientObject>(id);
        context.state.objects().destroy(id);
    });
    table.addOn<TelnetWire::SetRemoteAddress, TelnetClientObject>(
        [](CommandContext& context, TelnetClientObject& client, const std::string& address) {
            CheckRemoteAddress(context.state, context.state.objects().get<PortObject>(client.port), address);
            RefuseDuringSession(client);
            client.remoteAddress = address;
        });
    table.addOn<TelnetWire::GetRemoteAddress, TelnetClientObject>(
        [](CommandContext&, const TelnetClientObject& client) {
            if (client.remoteAddress.empty()) {
                throw Errors::IncompleteConfig();
            }
            return client.remoteAddress;
        });
    table.addOn<TelnetWire::SetRemotePort, TelnetClientObject>(
        [](CommandContext&, TelnetClientObject& client, std::int32_t port) {
            CheckedPort(port);
            RefuseDuringSession(client);
            client.remotePort = port;
        });
    table.addOn<TelnetWire::GetRemotePort, TelnetClientObject>(
        [](CommandContext&, const TelnetClientObject& client) { return client.remotePort; });
    table.addOn<TelnetWire::SetLocalPort, TelnetClientObject>(
        [](CommandContext& context, TelnetClientObject& client, std::int32_t port) {
            CheckedPort(port);
            RefuseDuringSession(client);
            RequireFreeTcpPort(context.state.objects(), client, port);
            client.localPort = port;
        });
    table.addOn<TelnetWire::GetLocalPort, TelnetClientObject>(
        [](CommandContext&, const TelnetClientObject& client) { return client.localPort; });
    table.addOn<TelnetWire::Open, TelnetClientObject>(
        [](CommandContext& context, TelnetClientObject& client) { OpenSession(context, client); });
    table.addOn<TelnetWire::Send, TelnetClientObject>(
        [](CommandContext& context, TelnetClientObject& client, const std::string& text) {
            if (!client.stream) {
                throw Errors::SessionUnavailable();
            }
            client.stream->send(text, context.defer());
        });
    table.addOn<TelnetWire::Receive, TelnetClientObject>([](CommandContext&, TelnetClientObject& client) {
        if (!client.stream) {
            throw Errors::SessionUnavailable();
        }
        std::string received = client.stream->takeAll();
        if (received.empty() && client.stream->failure()) {
            std::rethrow_exception(client.stream->failure());
        }
        return received;
    });
    table.addOn<TelnetWire::Close, TelnetClientObject>([](CommandContext&, TelnetClientObject& client) {
        if (client.stream) {
            client.stream->close();
        }
    });
    table.addOn<TelnetWire::GetConnectionState, TelnetClientObject>(
        [](CommandContext&, const TelnetClientObject& client) {
            return static_cast<std::int32_t>(client.stream ? client.stream->state() : TcpState::Closed);
        });
    table.addOn<TelnetWire::GetByteCounters, TelnetClientObject>([](CommandContext&, const TelnetClientObject& client) {
        TelnetWire::ByteCounters counters;
        if (client.stream) {
            counters.get<TelnetWire::RxBytes>() = client.stream->receivedBytes();
            counters.get<TelnetWire::TxBytes>() = client.stream->sentBytes();
        }
        return counters;
    });
}

} // namespace sim
