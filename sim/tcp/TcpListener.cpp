#include "sim/tcp/TcpListener.h"

#include "communication/Exceptions.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"

namespace sim {

const TcpListener* ListenerOn(const SimState& state, const PortObject& port, std::int32_t tcpPort)
{
    for (const Korbalux::RPC::RemoteId& child : port.children()) {
        const auto* listener = state.objects().find<TcpListener>(child);
        if (listener != nullptr && listener->running && listener->listenPort == tcpPort) {
            return listener;
        }
    }
    return nullptr;
}

void RequireFreeListenPort(const SimState& state, const TcpListener& listener, std::int32_t tcpPort)
{
    for (const Korbalux::RPC::RemoteId& child : state.objects().get<PortObject>(listener.port).children()) {
        const auto* other = state.objects().find<TcpListener>(child);
        if (other != nullptr && other != &listener && other->running && other->listenPort == tcpPort) {
            throw Korbalux::Communication::PortNumberAlreadyUsed();
        }
    }
}

} // namespace sim
