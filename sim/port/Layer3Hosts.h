#pragma once

// Lookups the IPv4 and IPv6 families share. A protocol object is a child of its
// port (sim/ObjectTable.h), so a protocol found here always has its port.

#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"

namespace sim {

// A layer-3 protocol together with the port it sits on.
template <typename Protocol>
struct Layer3Host {
    Protocol& protocol;
    PortObject& port;
};

// Throws the "Remote object not found" error when `id` is no Protocol.
template <typename Protocol>
Layer3Host<Protocol> FindLayer3Host(SimState& state, const Korbalux::RPC::RemoteId& id)
{
    Protocol& protocol = state.objects().get<Protocol>(id);
    return {protocol, state.objects().get<PortObject>(protocol.port)};
}

// The other hosts that hear `asker` (ports with an equal VLAN id stack), in
// creation order, so that the first created answers when several could.
template <typename Protocol>
std::vector<Layer3Host<Protocol>> SegmentPeers(SimState& state, const Layer3Host<Protocol>& asker)
{
    const std::vector<std::int32_t> segment = asker.port.segment();
    std::vector<Layer3Host<Protocol>> peers;
    for (Protocol* other : state.objects().all<Protocol>()) {
        if (other == &asker.protocol) {
            continue;
        }
        PortObject& port = state.objects().get<PortObject>(other->port);
        if (port.segment() == segment) {
            peers.push_back({*other, port});
        }
    }
    return peers;
}

// One protocol of a kind per port (ProtocolInUse for a second); it belongs to
// the connection that asked for it and goes with its port.
template <typename Protocol>
Korbalux::RPC::RemoteId AddLayer3Protocol(CommandContext& context, const Korbalux::RPC::RemoteId& portId)
{
    ObjectTable& objects = context.state.objects();
    PortObject& port = objects.get<PortObject>(portId);
    for (const Korbalux::RPC::RemoteId& child : port.children()) {
        if (objects.find<Protocol>(child)) {
            throw Korbalux::Communication::ProtocolInUse();
        }
    }
    return objects.createChild<Protocol>(port, context.connection.id(), portId).id();
}

} // namespace sim
