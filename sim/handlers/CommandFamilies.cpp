/*
 * Fills a CommandTable with the simulated server's commands by passing it to one register function
 * after another. RegisterTrafficServerCommands adds the traffic families and, when testControl is
 * set, goes on to RegisterTestControls, which can also be called by itself for a table that needs
 * just the control commands. The discovery command goes in first but reads the table when it is
 * called, so its answer can include families registered after it.
 */
#include "sim/handlers/CommandFamilies.h"

#include <string>
#include <vector>

#include "sim/SimState.h"

namespace sim {

void RegisterDiscoveryCommand(CommandTable& table)
{
    // Captures the table by reference, since a copy taken here would lack whatever is registered
    // later. Profile and hidden commands are likewise read per call, so a change through
    // "Sim.Profile.Set" or "Sim.Command.Hide" shows in the next answer.
    table.add("RPC.Server.GetCommands", [&table](CommandContext& context) {
        return table.announced(context.state.profile(), context.state.hiddenCommands());
    });
    // What a new connection asks first: never behind another connection's
    // catch-up.
    table.readsNoFigure("RPC.Server.GetCommands");
}

void RegisterTrafficServerCommands(CommandTable& table, bool testControl)
{
    RegisterDiscoveryCommand(table);
    RegisterServerCommands(table);
    RegisterInterfaceCommands(table);
    RegisterPortCommands(table);
    RegisterPortResultCommands(table);
    RegisterVLANCommands(table);
    RegisterIPv4Commands(table);
    RegisterIPv6Commands(table);
    RegisterDHCPv4Commands(table);
    RegisterDHCPv6Commands(table);
    RegisterScheduleCommands(table);
    RegisterStreamCommands(table);
    RegisterFrameCommands(table);
    RegisterFrameModifierCommands(table);
    RegisterStreamResultCommands(table);
    RegisterPPPoECommands(table);
    RegisterPPPCommands(table);
    RegisterTriggerCommands(table);
    RegisterSizeDistributionCommands(table);
    RegisterOutOfSequenceCommands(table);
    RegisterLatencyCommands(table);
    RegisterTriggerResultCommands(table);
    RegisterOutOfSequenceResultCommands(table);
    RegisterLatencyResultCommands(table);
    RegisterLatencyDistributionResultCommands(table);
    RegisterICMPCommands(table);
    RegisterIGMPCommands(table);
    RegisterMLDCommands(table);
    RegisterPacketDumpCommands(table);
    RegisterCaptureCommands(table);
    RegisterRTPCommands(table);
    RegisterRTCPCommands(table);
    RegisterHttpServerCommands(table);
    RegisterHttpClientCommands(table);
    RegisterHttpMultiClientCommands(table);
    RegisterHttpSessionInfoCommands(table);
    RegisterTcpSocketCommands(table);
    RegisterTelnetCommands(table);
    if (testControl) {
        // Without testControl the table gets none of the control commands.
        RegisterTestControls(table);
    }
}

void RegisterTestControls(CommandTable& table)
{
    RegisterControlCommands(table);
    RegisterRxControlCommands(table);
    RegisterLatencyControlCommands(table);
    RegisterHttpControlCommands(table);
    RegisterIGMPControlCommands(table);
    RegisterMLDControlCommands(table);
    RegisterTcpControlCommands(table);
}

} // namespace sim
