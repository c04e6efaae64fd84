#pragma once

// A port with its Ethernet layer and PPPoE clients against a simulated server
// whose access concentrator is configured by the test; the journal starts
// empty.

#include <string>
#include <utility>

#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/ppp/PPPProtocol.h"
#include "api/ppp/PPPoEClient.h"
#include "sim/SimConfig.h"
#include "tests/support/SimFixture.h"
#include "sim/ppp/PPPoESettings.h"

namespace API::Testing {

// A concentrator that asks for `authentication` and accepts the one user given.
inline sim::PPPoESettings Concentrator(sim::PPPAuthentication authentication = sim::PPPAuthentication::None,
                                       std::string peerId = "alice", std::string secret = "s3cret-pw")
{
    sim::PPPoESettings settings;
    settings.authentication = authentication;
    settings.users.push_back({std::move(peerId), std::move(secret)});
    return settings;
}

struct PPPoEStack : SimFixture {
    explicit PPPoEStack(sim::PPPoESettings pppoe = Concentrator())
        : SimFixture({.server = WithConcentrator(std::move(pppoe)), .ports = {"trunk-1-1"}}), port(ports.at(0))
    {
        port->Layer2EthIISet();
        sim.clearJournal();
    }

    PPPoEClient& AddClient() { return *port->Layer25PPPoEAdd(); }

    static sim::SimConfig WithConcentrator(sim::PPPoESettings pppoe)
    {
        sim::SimConfig config;
        config.settings<sim::PPPoESettings>() = std::move(pppoe);
        return config;
    }

    BurstmillPort* port;
};

} // namespace API::Testing
