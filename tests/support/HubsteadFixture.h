#pragma once

// A simulated server with its Hubstead side on an ephemeral loopback port,
// reached through the library's own root and Hubstead connection (errors
// translated, as scripts see them). The clock is manual, so heartbeats, start
// times and monitor intervals move only when a test advances it.
//
// Destruction runs backwards: the root with its Hubsteads, then the server.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/Roamling.h"
#include "api/server/Burstmill.h"
#include "communication/commands/HSDaemon.h"
#include "communication/commands/MobileDevice.h"
#include "sim/SimServer.h"
#include "tests/support/Journal.h"

namespace API::Testing {

namespace Mobile = Korbalux::Communication::MobileDevice;
namespace HS = Korbalux::Communication::HSDaemon;

// The Hubstead side listening, a manual clock, and the test controls.
inline sim::SimConfig HubsteadSimConfig()
{
    sim::SimConfig config;
    config.hubsteadPort = 0;
    config.clock = sim::ClockMode::Manual;
    config.testControl = true;
    return config;
}

class HubsteadFixture {
public:
    explicit HubsteadFixture(sim::SimConfig config = HubsteadSimConfig()) : sim(std::move(config))
    {
        root.Get()->Initialize();
        hubstead = Add();
    }

    // One more connection to the same Hubstead side.
    Hubstead* Add() { return root.Get()->HubsteadAdd(sim.host(), *sim.hubsteadPort()); }

    // The phone of the default devices, locked by this client when asked.
    Roamling* Phone(bool locked = false)
    {
        Roamling* phone = hubstead->DeviceGet("sim-phone-1");
        if (locked) {
            phone->Lock(true);
        }
        return phone;
    }

    // What the server received since the journal was last cleared, once every
    // earlier request has been handled; without the sync requests.
    BurstmillTesting::Journal journal()
    {
        hubstead->TimestampGet();
        return BurstmillTesting::Journal(sim.journal()).without<HS::GetCurrentTimestamp>();
    }

    // The journal's command names, which then starts afresh.
    std::vector<std::string> NewCommands()
    {
        std::vector<std::string> names = journal().names();
        sim.clearJournal();
        return names;
    }

    sim::SimServer sim;
    ChildObject<Burstmill> root{new Burstmill()};
    Hubstead* hubstead = nullptr;
};

// One second of the simulator's clock, in nanoseconds.
inline constexpr long long kSecond = 1000000000LL;

class HubsteadTest : public ::testing::Test, public HubsteadFixture {
protected:
    explicit HubsteadTest(sim::SimConfig config = HubsteadSimConfig()) : HubsteadFixture(std::move(config)) {}
};

} // namespace API::Testing
