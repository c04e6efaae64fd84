// Ports: creation and destruction, MDL, start and stop, counters, the source
// MAC and the capability records. A port belongs to the connection that
// created it and goes when that connection ends.

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "communication/Capabilities.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortHistoryStart.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

const PhysicalInterfaceConfig& SetupOf(SimState& state, const PortObject& port)
{
    const InterfaceObject& interface = state.objects().get<InterfaceObject>(port.interface);
    return state.objects().get<PhysicalInterfaceObject>(interface.physical).setup;
}

// Each group of one or two hex digits becomes one byte.
std::string BytesToText(const std::vector<std::string>& groups)
{
    std::string text;
    for (const std::string& group : groups) {
        if (!text.empty()) {
            text += ':';
        }
        if (group.size() == 1) {
            text += '0';
        }
        for (char c : group) {
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

// The forms a server accepts: six groups of one or two hex digits, three of
// four, or twelve digits, separated by ':', '.' or '-' (mixed allowed).
// Returns the lower-case colon form, or nothing for any other text.
std::optional<std::string> ParseMac(const std::string& text)
{
    std::vector<std::string> groups(1);
    for (char c : text) {
        if (c == ':' || c == '.' || c == '-') {
            groups.emplace_back();
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            groups.back() += c;
        } else {
            return std::nullopt;
        }
    }
    auto allOfSize = [&groups](std::size_t low, std::size_t high) {
        for (const std::string& group : groups) {
            if (group.size() < low || group.size() > high) {
                return false;
            }
        }
        return true;
    };
    // Split into two-digit bytes where the groups are wider than one byte.
    auto pairs = [&groups]() {
        std::vector<std::string> bytes;
        for (const std::string& group : groups) {
            for (std::size_t i = 0; i < group.size(); i += 2) {
                bytes.push_back(group.substr(i, 2));
            }
        }
        return bytes;
    };
    if (groups.size() == 6 && allOfSize(1, 2)) {
        return BytesToText(groups);
    }
    if ((groups.size() == 3 && allOfSize(4, 4)) || (groups.size() == 1 && allOfSize(12, 12))) {
        return BytesToText(pairs());
    }
    return std::nullopt;
}

// What a port of this interface type offers; unknown types get the widest set.
Korbalux::Communication::CapabilityList CapabilitiesOf(const std::string& interfaceType)
{
    using Korbalux::Communication::Capability;
    using Korbalux::Communication::CapabilityType;
    const bool usb = interfaceType == "usb";
    long long stacking = 4;
    if (interfaceType == "trunk") {
        stacking = 2;
    } else if (interfaceType == "nontrunk") {
        stacking = 3;
    } else if (usb) {
        stacking = 0;
    }
    Korbalux::Communication::CapabilityList list;
    list.flags = {
        Capability<bool>(CapabilityType::IPv4, true, "2.0.0"),
        Capability<bool>(CapabilityType::IPv6, true, "2.0.0"),
        Capability<bool>(CapabilityType::TxLatency, true, "2.0.0"),
        Capability<bool>(CapabilityType::RxLatencyBasic, true, "2.0.0"),
        Capability<bool>(CapabilityType::RxLatencyDistribution, true, "2.0.0"),
        Capability<bool>(CapabilityType::RxLatencyDistributionOverTime, true, "2.20.0"),
        Capability<bool>(CapabilityType::CombineL4ChecksumTxTimestamp, false, "2.0.0"),
        Capability<bool>(CapabilityType::TxOutOfSequence, true, "2.0.0"),
        Capability<bool>(CapabilityType::RxOutOfSequenceBasic, true, "2.0.0"),
        Capability<bool>(CapabilityType::PacketDump, !usb, "2.9.0"),
        Capability<bool>(CapabilityType::ScenarioStop, true, "2.0.0"),
        Capability<bool>(CapabilityType::ScenarioLiveResultUpdates, true, "2.0.0"),
    };
    list.numbers = {Capability<long long>(CapabilityType::VlanStacking, stacking, "2.0.0")};
    return list;
}

// A locally administered address made from the port's creation serial: unique
// within one simulated server.
std::string DefaultMac(std::uint64_t serial)
{
    char text[18];
    std::snprintf(text, sizeof text, "02:b5:%02x:%02x:%02x:%02x", static_cast<unsigned>((serial >> 24) & 0xff),
                  static_cast<unsigned>((serial >> 16) & 0xff), static_cast<unsigned>((serial >> 8) & 0xff),
                  static_cast<unsigned>(serial & 0xff));
    return text;
}

} // namespace

std::vector<RemoteId> LineOfPort(SimState& state, const RemoteId& port)
{
    return {state.objects().get<PortObject>(port).interface};
}

void RegisterPortCommands(CommandTable& table)
{
    table.add<wire::Port::Create>([](CommandContext& context, const RemoteId& interface, const std::string& identity) {
        InterfaceObject& parent = context.state.objects().get<InterfaceObject>(interface);
        PortObject& port =
            context.state.objects().createChild<PortObject>(parent, context.connection.id(), interface, identity);
        port.mac = DefaultMac(port.serial());
        return port.id();
    });
    table.add<wire::Port::Destroy>([](CommandContext& context, const RemoteId& port) {
        context.state.objects().get<PortObject>(port);
        context.state.objects().destroy(port);
    });

    // MDL below the minimum frame or above the interface's maximum: InvalidConfig
    // naming both; the port keeps its MDL.
    table.addField<wire::Port::SetMDL, wire::Port::GetMDL, PortObject>(
        &PortObject::mdl, [](CommandContext& context, const PortObject& port, std::int32_t mdl) {
            const std::uint32_t maximum = SetupOf(context.state, port).maxMdl;
            RequireWithin("MDL", mdl, static_cast<std::int32_t>(kMinimumMdl), static_cast<std::int32_t>(maximum));
        });
    table.add<wire::Port::GetMaximumMDL>([](CommandContext& context, const RemoteId& id) {
        const PortObject& port = context.state.objects().get<PortObject>(id);
        return static_cast<std::int32_t>(SetupOf(context.state, port).maxMdl);
    });

    table.add<wire::Port::Start>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<PortObject>(id).running = true;
        context.state.traffic().portStarted(id, context.state.clock().nowNs());
    });
    table.add<wire::Port::Stop>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<PortObject>(id).running = false;
        context.state.traffic().portStopped(id, context.state.clock().nowNs());
    });
    // Receive counters only; the streams' transmit counters have their own clear.
    table.add<wire::Port::ResetCounters>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<PortObject>(id);
        // The counts it starts from are worked out in turns first, and no
        // later command reads or changes a figure before it took effect.
        context.holdLaterFigures = true;
        context.state.traffic().bringReceiveLineUp(id, context.state.clock().nowNs(), context.turn);
        const SamplerStore::DroppingSamples asked(context.state.samplers(), context.connection.id());
        context.state.traffic().resetReceiveCounters(id, context.state.clock().nowNs());
        BeginPortHistoryAtReset(context.state, id, context.state.clock().nowNs());
    });
    // A reset changes its port's counts alone, on its interface's line.
    table.linesOf(Korbalux::Communication::GetTypeName<wire::Port::ResetCounters>(), LineOfPort);

    // A text in none of the accepted forms: BadMACAddress, the MAC unchanged.
    table.add<wire::Port::SetMAC>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        PortObject& port = context.state.objects().get<PortObject>(id);
        const std::optional<std::string> mac = ParseMac(text);
        if (!mac) {
            throw Korbalux::Communication::BadMACAddress();
        }
        port.mac = *mac;
    });

    table.add<wire::Port::CapabilitiesGet>([](CommandContext& context, const RemoteId& id) {
        const PortObject& port = context.state.objects().get<PortObject>(id);
        return CapabilitiesOf(SetupOf(context.state, port).type);
    });
}

} // namespace sim
