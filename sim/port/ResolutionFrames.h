#pragma once

// The frames of address resolution on the simulated network, as captures and
// packet dumps see them (sim/traffic/FrameTap.h): ARP requests, replies and
// announcements, neighbour solicitations and advertisements, and router
// solicitations and advertisements. Each is
// handed to the traffic engine at the clock's now; the engine builds it only
// when someone watches.
//
// Threads: the server's loop thread only.

#include <optional>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"

namespace sim {

// Who answers a resolution: a port, or the network's own router (port null).
struct ResolutionAnswer {
    Korbalux::MACAddress mac;
    const PortObject* port = nullptr;
};

// The request `asker` (at `askerAddress`) broadcasts for `target`, and the
// reply of the answer, if any.
void RecordArpExchange(SimState& state, const PortObject& asker, const Korbalux::IPv4Address& askerAddress,
                       const Korbalux::IPv4Address& target, const std::optional<ResolutionAnswer>& answer);
// A gratuitous request or reply announcing `address`, broadcast.
void RecordGratuitousArp(SimState& state, const PortObject& port, const Korbalux::IPv4Address& address, bool reply);

// The solicitation `asker` sends from its link-local address to the
// solicited-node group of `target`, and the advertisement of the answer, if any.
void RecordNeighbourExchange(SimState& state, const PortObject& asker, const Korbalux::IPv6Address& target,
                             const std::optional<ResolutionAnswer>& answer);

// The router solicitation `port` sends to all routers (ff02::2) from its
// link-local address, which every port of the segment hears, and the
// router's advertisement of `prefix` (/64, autonomous, on-link) to all nodes
// (ff02::1), which the port and every port of its segment hear; no
// advertisement without a router.
void RecordRouterExchange(SimState& state, const PortObject& port, const std::optional<Korbalux::IPv6Address>& prefix);

} // namespace sim
