#pragma once

// Two ports on one segment of the simulated network, each with its layer-3
// configuration of kind Layer3 (IPv4Configuration or IPv6Configuration), on a
// server with a manual clock. Errors arrive translated, as a real connection
// translates them. The journal starts empty after the set-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "sim/port/PortObject.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {

inline constexpr const char* kMacA = "00:00:5e:00:53:a1";
inline constexpr const char* kMacB = "00:00:5e:00:53:b2";

// The trunk interface both hosts sit on.
inline constexpr const char* kTwoHostsInterface = "trunk-1-2";

template <typename Layer3>
class TwoHosts : public SimTest {
protected:
    explicit TwoHosts(sim::SimConfig config = ManualClockConfig())
        : SimTest({.server = std::move(config), .connect = Connect::StandIn, .translateErrors = true})
    {
        a = AddHost(kMacA);
        b = AddHost(kMacB);
        sim.clearJournal();
    }

    // A new port on the hosts' segment with the given MAC and its layer-3 configuration.
    Layer3* AddHost(const std::string& mac)
    {
        BurstmillPort* port = Port(kTwoHostsInterface);
        port->Layer2EthIISet()->AddressSet(mac);
        if constexpr (std::is_same_v<Layer3, IPv4Configuration>) {
            return port->Layer3IPv4Set();
        } else {
            return port->Layer3IPv6Set();
        }
    }

    // Puts the host's port in the given VLANs, as the server sees it.
    void SetVlanIds(const Layer3& host, const std::vector<std::int32_t>& ids)
    {
        const auto portId = host.PortGet().getRemoteId();
        sim.withState([&](sim::SimState& state) {
            auto& port = state.objects().get<sim::PortObject>(portId);
            port.vlanTags.clear();
            for (std::int32_t id : ids) {
                port.vlanTags.push_back(sim::VlanTagState{id});
            }
        });
    }

    Layer3* a = nullptr;
    Layer3* b = nullptr;
};

} // namespace API::Testing
