#include "sim/SimFamilies.h"

namespace sim {

// Each defined in its family's folder.
SimFamily PortFamily();     // sim/port/PortFamily.cpp
SimFamily DhcpFamily();     // sim/dhcp/DhcpFamily.cpp
SimFamily IcmpFamily();     // sim/icmp/IcmpFamily.cpp
SimFamily PPPoEFamily();    // sim/ppp/PPPoEFamily.cpp
SimFamily IGMPFamily();     // sim/igmp/IGMPFamily.cpp
SimFamily MLDFamily();      // sim/mld/MLDFamily.cpp
SimFamily RtpFamily();      // sim/rtp/RtpFamily.cpp
SimFamily HttpFamily();     // sim/http/HttpFamily.cpp
SimFamily HubsteadFamily(); // sim/hubstead/HubsteadFamily.cpp
SimFamily TcpFamily();      // sim/tcp/TcpFamily.cpp

const std::vector<SimFamily>& SimFamilies()
{
    static const std::vector<SimFamily> families{
        PortFamily(), DhcpFamily(), IcmpFamily(), PPPoEFamily(),    IGMPFamily(),
        MLDFamily(),  RtpFamily(),  HttpFamily(), HubsteadFamily(), TcpFamily(),
    };
    return families;
}

} // namespace sim
