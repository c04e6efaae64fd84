/*
 * Chooses the far end of a new connection and opens the caller's stream to it. OpenTowards looks
 * in the configured endpoints first; on a miss, ServiceFor has PlanConnection judge the address
 * and turns the outcome into a service object or an exception.
 */
#include "sim/tcp/TcpReach.h"

#include <boost/asio/ip/address.hpp>

#include <utility>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/Dispatcher.h"
#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/TcpPath.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpServices.h"
#include "sim/tcp/TcpSettings.h"

namespace sim {

namespace {

namespace Errors = Korbalux::Communication;

std::unique_ptr<TcpService> ServiceFor(SimState& state, const PortObject& port, const std::string& address,
                                       std::int32_t tcpPort)
{
    // The request keeps only a pointer to these options, so they have to outlive the
    // PlanConnection call. Just the plan's outcome is used here, but planning can also add an
    // entry to the port's ARP or neighbour cache.
    const TcpOptions defaults;
    ConnectionRequest request;
    request.clientPort = &port;
    request.address = address;
    request.remotePort = tcpPort;
    request.clientTcp = &defaults;
    request.startNs = state.clock().nowNs();
    const TcpPathPlan plan = PlanConnection(state, request);
    switch (plan.outcome) {
    case PathOutcome::Connected:
        return MakeHttpService();
    // Refused means that a port holds the address but has no listener there. A listener on 7 or 23
    // therefore takes precedence over the built-in services.
    case PathOutcome::Refused:
        if (tcpPort == kEchoServicePort) {
            return MakeEchoService();
        }
        if (tcpPort == kTelnetServicePort) {
            return MakeTelnetService();
        }
        throw Errors::TCPConnectionRefused();
    case PathOutcome::TimedOut:
        break;
    }
    throw Errors::TCPConnectionTimout();
}

} // namespace

void OpenTowards(CommandContext& context, const PortObject& port, const std::string& address, std::int32_t tcpPort,
                 ByteStream& stream, std::optional<CommandContext::Answer> opened)
{
    const TcpSettings& settings = context.state.settings<TcpSettings>();
    // An entry is found only if its key has the form CanonicalAddress returns.
    const auto mapped = settings.endpoints.find({CanonicalAddress(address), tcpPort});
    if (mapped != settings.endpoints.end()) {
        // A port without an address of its own connects nowhere, not even to a real endpoint.
        if (LocalAddressOf(context.state, port) == "0.0.0.0") {
            throw Errors::IncompleteConfig();
        }
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(mapped->second.first),
                                                      static_cast<unsigned short>(mapped->second.second));
        stream.openLoopback(context.dispatcher.loop(), endpoint, std::move(opened));
        return;
    }
    // ServiceFor runs before openService is entered, so when it throws, the stream has not been
    // opened and `opened` has not been answered.
    stream.openService(context.dispatcher.loop(), ServiceFor(context.state, port, address, tcpPort));
    if (opened) {
        (*opened)(Korbalux::RPC::RecursiveAttribute(std::vector<Korbalux::RPC::RecursiveAttribute>{}));
    }
}

} // namespace sim
