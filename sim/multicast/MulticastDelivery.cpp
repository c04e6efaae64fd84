// When a port takes in a multicast stream: while a session of a family that
// keeps memberships for the packet's IP version listens to its group and
// source. The families say so themselves (SimFamily::hearing; IGMP for IPv4,
// MLD for IPv6, sim/multicast/MulticastEngine.h).

#include "sim/SimFamilies.h"
#include "sim/traffic/Delivery.h"

namespace sim::traffic {

std::vector<std::pair<long long, long long>> HearingWindows(const ObjectTable& objects,
                                                            const Korbalux::RPC::RemoteId& port,
                                                            const MulticastPacket& packet, long long asOfNs)
{
    for (const SimFamily& family : SimFamilies()) {
        if (family.hearing == nullptr) {
            continue;
        }
        if (auto windows = family.hearing(objects, port, packet, asOfNs)) {
            return std::move(*windows);
        }
    }
    return {};
}

} // namespace sim::traffic
