#pragma once

// The command families of the simulated traffic server. A family's handlers
// live in its own folder, sim/<family>/, each file with one Register function,
// declared here and called from RegisterTrafficServerCommands.

#include "sim/CommandTable.h"

namespace sim {

// The command types, by wire area: wire::Port::Create.
namespace wire = Korbalux::Communication;

// "RPC.Server.GetCommands": the commands visible under the profile in force.
// `table` must outlive the handler (it reads the table it is registered in).
void RegisterDiscoveryCommand(CommandTable& table);

void RegisterServerCommands(CommandTable& table);
void RegisterInterfaceCommands(CommandTable& table);
void RegisterPortCommands(CommandTable& table);
void RegisterPortResultCommands(CommandTable& table);
void RegisterVLANCommands(CommandTable& table);
void RegisterIPv4Commands(CommandTable& table);
void RegisterIPv6Commands(CommandTable& table);
void RegisterDHCPv4Commands(CommandTable& table);
void RegisterDHCPv6Commands(CommandTable& table);
void RegisterScheduleCommands(CommandTable& table);
void RegisterStreamCommands(CommandTable& table);
void RegisterFrameCommands(CommandTable& table);
void RegisterFrameModifierCommands(CommandTable& table);
void RegisterStreamResultCommands(CommandTable& table);
void RegisterPPPoECommands(CommandTable& table);
void RegisterPPPCommands(CommandTable& table);
void RegisterTriggerCommands(CommandTable& table);
void RegisterSizeDistributionCommands(CommandTable& table);
void RegisterOutOfSequenceCommands(CommandTable& table);
void RegisterLatencyCommands(CommandTable& table);
void RegisterTriggerResultCommands(CommandTable& table);
void RegisterOutOfSequenceResultCommands(CommandTable& table);
void RegisterLatencyResultCommands(CommandTable& table);
void RegisterLatencyDistributionResultCommands(CommandTable& table);
void RegisterICMPCommands(CommandTable& table);
void RegisterIGMPCommands(CommandTable& table);
void RegisterMLDCommands(CommandTable& table);
void RegisterPacketDumpCommands(CommandTable& table);
void RegisterCaptureCommands(CommandTable& table);
void RegisterRTPCommands(CommandTable& table);
void RegisterRTCPCommands(CommandTable& table);
void RegisterHttpServerCommands(CommandTable& table);
void RegisterHttpClientCommands(CommandTable& table);
void RegisterHttpMultiClientCommands(CommandTable& table);
// HTTP and TCP session information of the single-request connections.
void RegisterHttpSessionInfoCommands(CommandTable& table);
void RegisterTcpSocketCommands(CommandTable& table);
void RegisterTelnetCommands(CommandTable& table);
// "Sim.*": journal, faults, hold queue, clock, profile, state; see sim/README.md.
void RegisterControlCommands(CommandTable& table);
// "Sim.Rx.*": the receive analysers' counters.
void RegisterRxControlCommands(CommandTable& table);
// "Sim.IGMP.*", "Sim.MLD.*": injected queries and the memberships; see
// sim/multicast/MulticastControls.h.
void RegisterIGMPControlCommands(CommandTable& table);
void RegisterMLDControlCommands(CommandTable& table);
// "Sim.Rx.LatencyBuckets": a latency tracker's histogram; see sim/README.md.
void RegisterLatencyControlCommands(CommandTable& table);
// "Sim.Http.*": what the HTTP requests and flows carried; see sim/README.md.
void RegisterHttpControlCommands(CommandTable& table);
// "Sim.Tcp.Reset": a TCP connection's far end resets it; see sim/README.md.
void RegisterTcpControlCommands(CommandTable& table);

// Every "Sim.*" control command: those of the server as a whole and those of
// each family. Both ports serve all of them (with --test-control): they act on
// the one state the ports share.
void RegisterTestControls(CommandTable& table);

// Every family of a traffic server; the control commands only when asked.
void RegisterTrafficServerCommands(CommandTable& table, bool testControl);

} // namespace sim
