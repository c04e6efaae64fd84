#pragma once

// The IGMP messages of the simulated memberships as frames
// (sim/multicast/MulticastEngine.h hands them to the traffic engine):
// version 1 and 2 reports to the group, version 2 leaves to all routers
// (224.0.0.2), version 3 reports to the IGMPv3 routers (224.0.0.22), and the
// queries a querier sends; all with a TTL of 1, versions 2 and 3 with the
// router alert option.
//
// Threads: any.

#include <optional>

#include "common/IPv4Address.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/traffic/FrameBuilding.h"

namespace sim {

struct IGMPFrames {
    using Address = Korbalux::IPv4Address;

    // A report of `version` from `port` at `source` about `group`; a version 3
    // report carries one group record of `membership`, a change of it
    // (`change`) or its current state (an answer to a query).
    static traffic::FrameBytes Report(const traffic::LinkEnd& port, const Address& source, const Address& group,
                                      int version, const Membership<Address>& membership, bool change);
    // Whether a version sends a message when it leaves (version 2 only).
    static bool HasLeave(int version) { return version == 2; }
    static traffic::FrameBytes Leave(const traffic::LinkEnd& port, const Address& source, const Address& group);
    // A general query (no group) or a group-specific one, of `version`, from
    // the querier at `querier` to `port`.
    static traffic::FrameBytes Query(const traffic::LinkEnd& port, const Address& querier, int version,
                                     const std::optional<Address>& group);
};

} // namespace sim
