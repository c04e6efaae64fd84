#pragma once

// The IPv4 protocol of a simulated port: its address, netmask and gateway, its
// ARP cache and the gratuitous announcements it was asked to make.
//
// A protocol object is a child of its port (sim/ObjectTable.h): it goes with it.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/IPv4Address.h"
#include "common/MACAddress.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/port/ResolutionCache.h"

namespace sim {

// How long an ARP cache entry answers a resolution that allows the cache
// (120 s of the server's clock).
inline constexpr long long kArpCacheValidityNs = 120'000'000'000LL;

// Most significant octet first, for mask arithmetic.
inline std::uint32_t IPv4Value(const Korbalux::IPv4Address& address)
{
    const auto& bytes = address.getBytes();
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

class IPv4ProtocolObject : public SimObject {
public:
    static constexpr std::string_view kKind = "ipv4";

    explicit IPv4ProtocolObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;

    // 0.0.0.0 until set: no address, every destination on the link, no gateway.
    Korbalux::IPv4Address ip;
    Korbalux::IPv4Address netmask;
    Korbalux::IPv4Address gateway;

    std::uint32_t gratuitousArpRequests = 0;
    std::uint32_t gratuitousArpReplies = 0;

    // By next hop; filled by every successful resolution.
    ResolutionCache<Korbalux::IPv4Address> arpCache;
};

} // namespace sim
