#pragma once

// The MLD messages of the simulated memberships as frames
// (sim/multicast/MulticastEngine.h hands them to the traffic engine):
// version 1 reports to the listened address, version 1 dones to all routers
// (ff02::2), version 2 reports to the MLDv2 routers (ff02::16), and the
// queries the router sends from its link-local address; all with a hop limit
// of 1 and the router alert in a hop-by-hop header.
//
// Threads: any.

#include <optional>

#include "common/IPv6Address.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/traffic/FrameBuilding.h"

namespace sim {

struct MLDFrames {
    using Address = Korbalux::IPv6Address;

    // A report of `version` from `port` at `source` about `group`; a version 2
    // report carries one address record of `membership`, a change of it
    // (`change`) or its current state (an answer to a query).
    static traffic::FrameBytes Report(const traffic::LinkEnd& port, const Address& source, const Address& group,
                                      int version, const Membership<Address>& membership, bool change);
    // Whether a version sends a message when it stops listening (version 1 only).
    static bool HasLeave(int version) { return version == 1; }
    static traffic::FrameBytes Leave(const traffic::LinkEnd& port, const Address& source, const Address& group);
    // A general query (no group) or an address-specific one, of `version`,
    // from the querier at `querier` to `port`.
    static traffic::FrameBytes Query(const traffic::LinkEnd& port, const Address& querier, int version,
                                     const std::optional<Address>& group);
};

} // namespace sim
