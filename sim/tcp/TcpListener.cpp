/*
 * Looks through a port's children for a running listener on the given TCP port; the first match
 * wins, and stopped listeners are passed over.
 */
#include "sim/tcp/TcpListener.h"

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

} // namespace sim
