#pragma once

// The commands of the simulated Hubstead side, registered by wire area from
// this folder, and the one call that builds its table.

#include <string>

#include "communication/Exceptions.h"
#include "rpc/Exception.h"
#include "sim/CommandTable.h"

namespace sim {

void RegisterHSDaemonCommands(CommandTable& table);
void RegisterMobileDeviceCommands(CommandTable& table);
void RegisterNetworkMonitorCommands(CommandTable& table);
void RegisterDeviceTrafficCommands(CommandTable& table);
// The device-only commands of a device's HTTP client (sim/hubstead/DeviceHttpClient.cpp).
void RegisterDeviceHttpClientCommands(CommandTable& table);

// Everything a Hubstead serves: discovery, its two areas, and with
// `testControl` the "Sim.*" controls, which act on the state it shares with
// the traffic side (journal, faults, clock) and on its own hold queue.
void RegisterHubsteadServerCommands(CommandTable& table, bool testControl);

// Throws the server error E (its class names) carrying `message`.
template <typename E>
[[noreturn]] void Refuse(const std::string& message)
{
    Korbalux::RPC::Exception error(message);
    const E prototype;
    for (const std::string& name : prototype.getTypeNames()) {
        error.addTypeName(name);
    }
    throw error;
}

} // namespace sim
