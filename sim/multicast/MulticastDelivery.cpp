// Which ports take in a multicast stream: those with a session of the
// packet's IP version listening to its group and source (IGMP for IPv4, MLD
// for IPv6).

#include <algorithm>
#include <array>

#include "sim/igmp/IGMPSim.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastEngine.h"
#include "sim/traffic/Delivery.h"

namespace sim::traffic {

bool HearsMulticast(const ObjectTable& objects, const Korbalux::RPC::RemoteId& port, const MulticastPacket& packet,
                    long long nowNs)
{
    if (!packet.ipv6) {
        std::array<std::uint8_t, 4> group{};
        std::array<std::uint8_t, 4> source{};
        std::copy_n(packet.group.begin(), 4, group.begin());
        std::copy_n(packet.source.begin(), 4, source.begin());
        return MulticastEngine<IGMPSim>::Hears(objects, port, Korbalux::IPv4Address(group),
                                               Korbalux::IPv4Address(source), nowNs);
    }
    return MulticastEngine<MLDSim>::Hears(objects, port, Korbalux::IPv6Address(packet.group),
                                          Korbalux::IPv6Address(packet.source), nowNs);
}

} // namespace sim::traffic
