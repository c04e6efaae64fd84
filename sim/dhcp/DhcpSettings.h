#pragma once

// The DHCP servers of the simulated network: one DHCPv4 and one DHCPv6 server
// on every segment (ports with an equal VLAN id stack), all configured alike.
// Each segment's server hands out its own pool, so equal addresses on two
// segments do not meet.

#include <cstdint>
#include <string>

namespace sim {

// Leases hand out one second at least, so that renewals (at half the lease)
// always move the clock forward.
inline constexpr long long kMinimumLeaseNs = 1'000'000'000LL;
// A pool of at most this many addresses, which also keeps it inside the low
// 32 bits of an IPv6 pool's first address.
inline constexpr long long kMaxPoolSize = 65536;

struct DHCPv4ServerSettings {
    // Off: every discover goes unanswered, so every exchange fails.
    bool enabled = true;
    // `poolSize` addresses from `poolStart` up.
    std::string poolStart = "192.0.2.100";
    long long poolSize = 100;
    std::string netmask = "255.255.255.0";
    // Handed out as the router option (3), which becomes the host's gateway.
    std::string router = "192.0.2.1";
    // The server identifier (option 54).
    std::string serverAddress = "192.0.2.1";
    std::string dnsServer = "192.0.2.53";
    std::string domainName = "sim.test";
    // The next server of bootstrap (siaddr).
    std::string nextServer = "0.0.0.0";
    long long leaseNs = 3600'000'000'000LL;
};

struct DHCPv6ServerSettings {
    bool enabled = true;
    std::string poolStart = "2001:db8:2::100";
    long long poolSize = 100;
    // The client renews at half the preferred lifetime.
    long long preferredLifetimeNs = 1800'000'000'000LL;
    long long validLifetimeNs = 3600'000'000'000LL;
};

struct DHCPSettings {
    DHCPv4ServerSettings v4;
    DHCPv6ServerSettings v6;
};

// Throws std::invalid_argument naming the first bad setting: an address that
// does not parse, a pool size outside 1..kMaxPoolSize or one running past the
// end of the address space (IPv6: past the low 32 bits), a lease or lifetime
// below kMinimumLeaseNs, a preferred lifetime above the valid one.
void CheckDHCPSettings(const DHCPSettings& settings);

} // namespace sim
