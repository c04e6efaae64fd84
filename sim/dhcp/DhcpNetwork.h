#pragma once

// The DHCP servers of the simulated network (sim/dhcp/DhcpSettings.h): a
// DHCPv4 and a DHCPv6 lease pool per segment, made at first use, and the
// addresses their positions stand for.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "sim/ObjectTable.h"
#include "sim/SimClock.h"
#include "sim/dhcp/DhcpSettings.h"
#include "sim/dhcp/LeasePool.h"

namespace sim {

class DhcpNetwork {
public:
    // `settings` were checked (CheckDHCPSettings).
    explicit DhcpNetwork(const DHCPSettings& settings) : settings_(settings) {}

    const DHCPSettings& settings() const { return settings_; }

    // The segment's pool; null when that server is off.
    LeasePool* v4Pool(const std::vector<std::int32_t>& segment);
    LeasePool* v6Pool(const std::vector<std::int32_t>& segment);

    Korbalux::IPv4Address v4Address(std::size_t position) const;
    Korbalux::IPv6Address v6Address(std::size_t position) const;

    // A new transaction id for every exchange; the same sequence on every run.
    std::int32_t nextTransactionId();

    // A client that goes with its port releases its lease when its release
    // flag is set and leaves it to run out otherwise.
    void attachDestroyHooks(ObjectTable& objects, const SimClock& clock);

private:
    DHCPSettings settings_;
    std::map<std::vector<std::int32_t>, LeasePool> v4Pools_;
    std::map<std::vector<std::int32_t>, LeasePool> v6Pools_;
    std::uint32_t transactionSeed_ = 0x3903f326u;
};

} // namespace sim
