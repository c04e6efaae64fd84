// When a port takes in a multicast stream: while a session of the packet's IP
// version listens to its group and source (IGMP for IPv4, MLD for IPv6).

#include <algorithm>
#include <array>

#include "sim/igmp/IGMPSim.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastEngine.h"
#include "sim/traffic/Delivery.h"

namespace sim::traffic {

std::vector<std::pair<long long, long long>> HearingWindows(const ObjectTable& objects,
                                                            const Korbalux::RPC::RemoteId& port,
                                                            const MulticastPacket& packet, long long asOfNs)
{
    if (!packet.ipv6) {
        std::array<std::uint8_t, 4> group{};
        std::array<std::uint8_t, 4> source{};
        std::copy_n(packet.group.begin(), 4, group.begin());
        std::copy_n(packet.source.begin(), 4, source.begin());
        return MulticastEngine<IGMPSim>::Listened(objects, port, Korbalux::IPv4Address(group),
                                                  Korbalux::IPv4Address(source), asOfNs);
    }
    return MulticastEngine<MLDSim>::Listened(objects, port, Korbalux::IPv6Address(packet.group),
                                             Korbalux::IPv6Address(packet.source), asOfNs);
}

} // namespace sim::traffic
