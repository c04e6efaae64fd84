#pragma once

// A test port on a traffic interface: where it is, who made it, whether it
// runs, and its layer-2 settings. Its layer-3 protocol objects are objects of
// their own (sim/port/IPv4Objects.h, sim/port/IPv6Objects.h) that name
// the port.
//
// All ports of one simulated server sit on one switched network; two ports
// reach each other when their VLAN id stacks are equal (`segment`).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/MACAddress.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

// One 802.1Q tag of a port, bottom-up in PortObject::vlanTags.
struct VlanTagState {
    std::int32_t id = 0;
    std::int32_t priority = 0;
    bool dropEligible = false;
    std::int32_t protocolId = 0x8100;
};

class PortObject : public SimObject {
public:
    static constexpr std::string_view kKind = "port";

    PortObject(Korbalux::RPC::RemoteId interface, std::string identity)
        : interface(std::move(interface)), identity(std::move(identity))
    {
    }

    Korbalux::RPC::RemoteId interface;
    // The client identity text sent with "Port.Create" ("user@host").
    std::string identity;
    bool running = false;

    // The source MAC in the server's own form (lower case, colons). Every port
    // starts with one of its own (see "Port.Create"), so that ports sharing a
    // physical interface are still told apart by the switch.
    std::string mac;
    // Bytes without CRC, as the commands carry it.
    std::int32_t mdl = 1514;
    std::vector<VlanTagState> vlanTags;

    Korbalux::MACAddress macAddress() const { return Korbalux::MACAddress::FromString(mac); }

    // The VLAN ids that decide which ports hear this one.
    std::vector<std::int32_t> segment() const
    {
        std::vector<std::int32_t> ids;
        ids.reserve(vlanTags.size());
        for (const VlanTagState& tag : vlanTags) {
            ids.push_back(tag.id);
        }
        return ids;
    }
};

class SimState;

// The receive line a command on port `port` reaches: its traffic interface's
// (CommandTable::linesOf). Throws the object table's error for another id.
std::vector<Korbalux::RPC::RemoteId> LineOfPort(SimState& state, const Korbalux::RPC::RemoteId& port);

} // namespace sim
