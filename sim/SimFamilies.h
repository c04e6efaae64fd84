#pragma once

// What a command family brings to the server besides its commands
// (sim/handlers/CommandFamilies.h): the configuration file's keys it reads and
// the state it keeps. Each family describes itself in its own folder; the one
// list of them is sim/SimFamilies.cpp, a line per family.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimConfig.h"

namespace sim {

class ObjectTable;
class SimState;

namespace traffic {
struct MulticastPacket;
}

struct SimFamily {
    // The first words of the configuration lines it reads (sim/ConfigFile.h).
    std::vector<std::string> configKeys;
    // Applies a line whose first word is one of configKeys to the family's
    // settings (SimConfig::settings); std::invalid_argument with the reason
    // for a bad line.
    void (*applyConfigLine)(const std::vector<std::string>& words, SimConfig& config) = nullptr;
    // Makes its state (SimState::family) when a server starts, once the
    // clock, the traffic engine and the object table exist; std::invalid_argument
    // for settings it cannot serve.
    void (*start)(SimState& state, const SimConfig& config) = nullptr;
    // For a family that keeps multicast group memberships: the windows of time
    // in which `port` listened to the packet's group and source, as known at
    // `asOfNs` (traffic::HearingWindows asks each family in turn); nothing for
    // a packet the family does not keep (another IP version).
    std::optional<std::vector<std::pair<long long, long long>>> (*hearing)(const ObjectTable& objects,
                                                                           const Korbalux::RPC::RemoteId& port,
                                                                           const traffic::MulticastPacket& packet,
                                                                           long long asOfNs) = nullptr;
};

// Every family that has configuration or state of its own.
const std::vector<SimFamily>& SimFamilies();

} // namespace sim
