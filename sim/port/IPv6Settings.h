#pragma once

// The simulated IPv6 router's settings (configuration key "ipv6-router-prefix").

#include <string>

namespace sim {

struct IPv6Settings {
    // The /64 prefix the simulated IPv6 router advertises on every segment;
    // stateless autoconfiguration forms its addresses from it. Empty: no router.
    std::string routerPrefix = "2001:db8:1::/64";
};

} // namespace sim
