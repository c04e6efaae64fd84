#pragma once

// The settings of the simulated PPPoE access concentrator (configuration keys
// "pppoe-*", sim/README.md).

#include <string>
#include <vector>

namespace sim {

// The PPPoE access concentrator of the simulated network (sim/ppp/). It
// answers discovery on every segment, runs LCP, authenticates, and assigns
// addresses through IPCP and interface identifiers through IPv6CP.
enum class PPPAuthentication {
    None, // no authentication phase
    PAP,
    CHAP,
};

// "none" / "pap" / "chap"; std::invalid_argument "Unknown PPP authentication: <text>" otherwise.
PPPAuthentication ParsePPPAuthentication(const std::string& text);

// A user the concentrator accepts: a PAP peer id with its password, or a CHAP
// secret (whose name, when PAP names one too, must be this peer id).
struct PPPUser {
    std::string peerId;
    std::string secret;
};

struct PPPoESettings {
    // Sent in its offers; empty: no concentrator, so discovery times out.
    std::string concentratorName = "burstmill-sim-ac";
    // The services it offers; none listed: it serves whatever name is asked.
    std::vector<std::string> services;
    PPPAuthentication authentication = PPPAuthentication::None;
    // No credentials are built in: with PAP or CHAP and no users, every
    // authentication fails.
    std::vector<PPPUser> users;
    // IPCP: the concentrator's own address, and the client addresses it hands
    // out, `poolSize` of them counting up from `poolFirst`.
    std::string localIPv4 = "100.64.0.1";
    std::string poolFirst = "100.64.0.10";
    int poolSize = 256;
};

} // namespace sim
