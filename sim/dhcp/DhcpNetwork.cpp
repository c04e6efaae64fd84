/*
 * Checks the server settings, keeps one lease pool per segment and address family, and turns pool
 * positions into addresses. Pools deal only in positions; v4Address and v6Address add a position
 * to the configured start. That arithmetic has no range check of its own and relies on
 * CheckDHCPSettings having accepted the settings beforehand. When a client object is destroyed, a
 * hook looks up the pool through the segment in its binding and ends the lease there.
 */
#include "sim/dhcp/DhcpNetwork.h"

#include <array>
#include <stdexcept>
#include <string>

#include "sim/dhcp/DhcpClients.h"
#include "sim/port/IPv4Objects.h"

namespace sim {

namespace {

LeasePool* PoolOf(std::map<std::vector<std::int32_t>, LeasePool>& pools, bool enabled, long long size,
                  const std::vector<std::int32_t>& segment)
{
    // Tested before the map is touched, so a disabled server never gets a pool.
    if (!enabled) {
        return nullptr;
    }
    // An existing pool is returned as it is, leases included; the size counts only on first use.
    // Map nodes do not move, so the pointer stays good when other segments are added.
    return &pools.try_emplace(segment, static_cast<std::size_t>(size)).first->second;
}

template <typename Client>
void EndWithItsPort(Client& client, DhcpNetwork& network, const SimClock& clock,
                    LeasePool* (DhcpNetwork::*pool)(const std::vector<std::int32_t>&))
{
    // Renewals due by now are counted before the lease ends, so that it ends from the client's
    // current state. The member pointer picks the pool family, which lets one template serve both.
    CatchUpRenewals(client.state, Client::kRenewal, Client::kRenewalReply, clock.nowNs());
    if (client.state.binding) {
        EndLease((network.*pool)(client.state.binding->segment), *client.state.binding, client.state.releaseEnabled);
    }
}

void RequireIPv4(const std::string& text, const char* what)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw std::invalid_argument(std::string(what) + " is no IPv4 address: " + text);
    }
}

void RequirePoolSize(long long size, const char* what)
{
    if (size < 1 || size > kMaxPoolSize) {
        throw std::invalid_argument(std::string(what) + " out of range (1 to " + std::to_string(kMaxPoolSize) +
                                    "): " + std::to_string(size));
    }
}

void RequireLease(long long ns, const char* what)
{
    if (ns < kMinimumLeaseNs) {
        throw std::invalid_argument(std::string(what) + " below one second: " + std::to_string(ns) + " ns");
    }
}

std::uint32_t LowWord(const Korbalux::IPv6Address& address)
{
    // The bytes are in network order: an address ending in ::100 has 0, 0, 1, 0 here and gives
    // 256.
    const auto& bytes = address.getBytes();
    return (std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) | (std::uint32_t{bytes[14]} << 8) |
           std::uint32_t{bytes[15]};
}

} // namespace

void CheckDHCPSettings(const DHCPSettings& settings)
{
    const DHCPv4ServerSettings& v4 = settings.v4;
    RequireIPv4(v4.poolStart, "dhcpv4 pool-start");
    RequireIPv4(v4.netmask, "dhcpv4 netmask");
    RequireIPv4(v4.router, "dhcpv4 router");
    RequireIPv4(v4.serverAddress, "dhcpv4 server");
    RequireIPv4(v4.dnsServer, "dhcpv4 dns");
    RequireIPv4(v4.nextServer, "dhcpv4 next-server");
    RequirePoolSize(v4.poolSize, "dhcpv4 pool-size");
    if (IPv4Value(Korbalux::IPv4Address::FromString(v4.poolStart)) > 0xffffffffu - (v4.poolSize - 1)) {
        throw std::invalid_argument("dhcpv4 pool runs past 255.255.255.255");
    }
    RequireLease(v4.leaseNs, "dhcpv4 lease");

    const DHCPv6ServerSettings& v6 = settings.v6;
    if (!Korbalux::IPv6Address::IsValidAddress(v6.poolStart)) {
        throw std::invalid_argument("dhcpv6 pool-start is no IPv6 address: " + v6.poolStart);
    }
    RequirePoolSize(v6.poolSize, "dhcpv6 pool-size");
    // Only the low word may grow, as v6Address carries nothing into the upper 96 bits. The default
    // start ::100 with 100 addresses ends at low word 0x163.
    if (LowWord(Korbalux::IPv6Address::FromString(v6.poolStart)) > 0xffffffffu - (v6.poolSize - 1)) {
        throw std::invalid_argument("dhcpv6 pool runs past the low 32 bits of its start");
    }
    RequireLease(v6.preferredLifetimeNs, "dhcpv6 preferred lifetime");
    RequireLease(v6.validLifetimeNs, "dhcpv6 valid lifetime");
    // Equal lifetimes pass.
    if (v6.preferredLifetimeNs > v6.validLifetimeNs) {
        throw std::invalid_argument("dhcpv6 preferred lifetime above the valid one");
    }
}

LeasePool* DhcpNetwork::v4Pool(const std::vector<std::int32_t>& segment)
{
    return PoolOf(v4Pools_, settings_.v4.enabled, settings_.v4.poolSize, segment);
}

LeasePool* DhcpNetwork::v6Pool(const std::vector<std::int32_t>& segment)
{
    return PoolOf(v6Pools_, settings_.v6.enabled, settings_.v6.poolSize, segment);
}

Korbalux::IPv4Address DhcpNetwork::v4Address(std::size_t position) const
{
    return Korbalux::IPv4Address(IPv4Value(Korbalux::IPv4Address::FromString(settings_.v4.poolStart)) +
                                 static_cast<std::uint32_t>(position));
}

Korbalux::IPv6Address DhcpNetwork::v6Address(std::size_t position) const
{
    std::array<std::uint8_t, 16> bytes = Korbalux::IPv6Address::FromString(settings_.v6.poolStart).getBytes();
    // Position 16 from a low word of 0x100 gives 0x110; the upper twelve bytes stay those of the
    // start.
    const std::uint32_t low = LowWord(Korbalux::IPv6Address(bytes)) + static_cast<std::uint32_t>(position);
    bytes[12] = static_cast<std::uint8_t>(low >> 24);
    bytes[13] = static_cast<std::uint8_t>(low >> 16);
    bytes[14] = static_cast<std::uint8_t>(low >> 8);
    bytes[15] = static_cast<std::uint8_t>(low);
    return Korbalux::IPv6Address(bytes);
}

std::int32_t DhcpNetwork::nextTransactionId()
{
    // A full-period 32-bit linear congruential step: ids do not repeat soon and
    // do take the top bit, as real ones do.
    transactionSeed_ = transactionSeed_ * 1664525u + 1013904223u;
    // Ids from 0x80000000 up come out negative, with the same 32 bits.
    return static_cast<std::int32_t>(transactionSeed_);
}

void DhcpNetwork::attachDestroyHooks(ObjectTable& objects, const SimClock& clock)
{
    // The hooks keep this network and the clock by reference, so both must outlive every client
    // destruction that runs them.
    objects.onDestroy<DHCPv4ClientObject>(
        [this, &clock](DHCPv4ClientObject& client) { EndWithItsPort(client, *this, clock, &DhcpNetwork::v4Pool); });
    objects.onDestroy<DHCPv6ClientObject>(
        [this, &clock](DHCPv6ClientObject& client) { EndWithItsPort(client, *this, clock, &DhcpNetwork::v6Pool); });
}

} // namespace sim
