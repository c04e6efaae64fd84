// The 802.1Q tags of a port (PortObject::vlanTags, bottom-up).
//
// A modern server stacks tags and addresses each by its position ("...ByIndex",
// "VLAN.GetCount"); a legacy one holds a single tag per port, reached through
// the port alone, and has no TPID. The port-alone commands stay in the modern
// profile and reach the first tag there. Tags are never removed: they go with
// their port.

#include <cstdint>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/objects/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// How deep a modern server stacks tags on a port, by the type of its physical
// interface: the numbers a client derives for "Vlan.Stacking" when the server
// does not list its capabilities.
int StackingDepth(const std::string& interfaceType) {
    if (interfaceType == "trunk") {
        return 2;
    }
    if (interfaceType == "nontrunk") {
        return 3;
    }
    if (interfaceType == "usb") {
        return 0;
    }
    return 4;
}

int MaxTags(SimState& state, const PortObject& port) {
    if (state.profile() == Profile::Legacy) {
        return 1;
    }
    const InterfaceObject& interface = state.objects().get<InterfaceObject>(port.interface);
    return StackingDepth(state.objects().get<PhysicalInterfaceObject>(interface.physical).setup.type);
}

// The refusal of one more tag. Its message is the limit, which the client's
// error text ("... Maximum allowed number of VLAN tags is %s.") shows.
class TooManyTags : public Korbalux::Communication::MaxVLANCountExceeded {
public:
    explicit TooManyTags(int limit) : MaxVLANCountExceeded(std::to_string(limit)) {}
};

PortObject& Port(CommandContext& context, const RemoteId& port) {
    return context.state.objects().get<PortObject>(port);
}

VlanTagState& TagAt(PortObject& port, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= port.vlanTags.size()) {
        throw Korbalux::Communication::InvalidConfig(index);
    }
    return port.vlanTags[static_cast<std::size_t>(index)];
}

// One field of a tag, with the values the server accepts, served by position
// and, where the legacy command set has it, through the port alone.
template <typename T>
void RegisterField(CommandTable& table, const std::string& field, T VlanTagState::*member, T min, T max,
                   bool portForm) {
    const auto checked = [min, max](T value) {
        if (value < min || value > max) {
            throw Korbalux::Communication::InvalidConfig(value);
        }
        return value;
    };
    table.add(
        "VLAN.Get" + field + "ByIndex",
        [member](CommandContext& context, const RemoteId& port, std::int32_t index) {
            return TagAt(Port(context, port), index).*member;
        },
        Availability::Modern);
    table.add(
        "VLAN.Set" + field + "ByIndex",
        [member, checked](CommandContext& context, const RemoteId& port, std::int32_t index, T value) {
            VlanTagState& tag = TagAt(Port(context, port), index);
            tag.*member = checked(value);
        },
        Availability::Modern);
    if (!portForm) {
        return;
    }
    table.add("VLAN.Get" + field, [member](CommandContext& context, const RemoteId& port) {
        return TagAt(Port(context, port), 0).*member;
    });
    table.add("VLAN.Set" + field, [member, checked](CommandContext& context, const RemoteId& port, T value) {
        VlanTagState& tag = TagAt(Port(context, port), 0);
        tag.*member = checked(value);
    });
}

}  // namespace

void RegisterVLANCommands(CommandTable& table) {
    table.add("VLAN.AddVLANTag", [](CommandContext& context, const RemoteId& id) {
        PortObject& port = Port(context, id);
        const int limit = MaxTags(context.state, port);
        if (port.vlanTags.size() >= static_cast<std::size_t>(limit)) {
            throw TooManyTags(limit);
        }
        port.vlanTags.emplace_back();
    });
    table.add(
        "VLAN.GetCount",
        [](CommandContext& context, const RemoteId& port) {
            return static_cast<std::int32_t>(Port(context, port).vlanTags.size());
        },
        Availability::Modern);

    RegisterField<std::int32_t>(table, "Id", &VlanTagState::id, 0, 4095, true);
    RegisterField<std::int32_t>(table, "Priority", &VlanTagState::priority, 0, 7, true);
    RegisterField<bool>(table, "DropEligible", &VlanTagState::dropEligible, false, true, true);
    RegisterField<std::int32_t>(table, "ProtocolId", &VlanTagState::protocolId, 0, 0xFFFF, false);
}

}  // namespace sim
