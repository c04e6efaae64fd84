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
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// How deep a modern server stacks tags on a port, by the type of its physical
// interface: the numbers a client derives for "Vlan.Stacking" when the server
// does not list its capabilities.
int StackingDepth(const std::string& interfaceType)
{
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

int MaxTags(SimState& state, const PortObject& port)
{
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

VlanTagState& TagAt(PortObject& port, std::int32_t index)
{
    RequireAtLeast("VLAN tag index", index, 0);
    if (static_cast<std::size_t>(index) >= port.vlanTags.size()) {
        throw InvalidSetting("VLAN tag index", index,
                             "is past the port's " + std::to_string(port.vlanTags.size()) + " tags");
    }
    return port.vlanTags[static_cast<std::size_t>(index)];
}

// One field of a tag, named `name`, with the values the server accepts,
// served by position.
template <typename GetByIndex, typename SetByIndex, typename T>
void RegisterField(CommandTable& table, const char* name, T VlanTagState::*member, T min, T max)
{
    table.addOn<GetByIndex, PortObject>(
        [member](CommandContext&, PortObject& port, std::int32_t index) { return TagAt(port, index).*member; });
    table.addOn<SetByIndex, PortObject>(
        [name, member, min, max](CommandContext&, PortObject& port, std::int32_t index, T value) {
            VlanTagState& tag = TagAt(port, index);
            tag.*member = RequireWithin(name, value, min, max);
        });
}

// A field the legacy command set also serves through the port alone, which
// reaches the first tag.
template <typename Get, typename Set, typename GetByIndex, typename SetByIndex, typename T>
void RegisterField(CommandTable& table, const char* name, T VlanTagState::*member, T min, T max)
{
    RegisterField<GetByIndex, SetByIndex>(table, name, member, min, max);
    table.addOn<Get, PortObject>([member](CommandContext&, PortObject& port) { return TagAt(port, 0).*member; });
    table.addOn<Set, PortObject>([name, member, min, max](CommandContext&, PortObject& port, T value) {
        VlanTagState& tag = TagAt(port, 0);
        tag.*member = RequireWithin(name, value, min, max);
    });
}

} // namespace

void RegisterVLANCommands(CommandTable& table)
{
    table.addOn<wire::VLAN::AddVLANTag, PortObject>([](CommandContext& context, PortObject& port) {
        const int limit = MaxTags(context.state, port);
        if (port.vlanTags.size() >= static_cast<std::size_t>(limit)) {
            throw TooManyTags(limit);
        }
        port.vlanTags.emplace_back();
    });
    table.addOn<wire::VLAN::GetCount, PortObject>(
        [](CommandContext&, const PortObject& port) { return static_cast<std::int32_t>(port.vlanTags.size()); });

    namespace VLAN = wire::VLAN;
    RegisterField<VLAN::GetId, VLAN::SetId, VLAN::GetIdByIndex, VLAN::SetIdByIndex, std::int32_t>(
        table, "VLAN ID", &VlanTagState::id, 0, 4095);
    RegisterField<VLAN::GetPriority, VLAN::SetPriority, VLAN::GetPriorityByIndex, VLAN::SetPriorityByIndex,
                  std::int32_t>(table, "VLAN priority", &VlanTagState::priority, 0, 7);
    RegisterField<VLAN::GetDropEligible, VLAN::SetDropEligible, VLAN::GetDropEligibleByIndex,
                  VLAN::SetDropEligibleByIndex, bool>(table, "VLAN drop eligibility", &VlanTagState::dropEligible,
                                                      false, true);
    RegisterField<VLAN::GetProtocolIdByIndex, VLAN::SetProtocolIdByIndex, std::int32_t>(
        table, "VLAN TPID", &VlanTagState::protocolId, 0, 0xFFFF);
}

} // namespace sim
