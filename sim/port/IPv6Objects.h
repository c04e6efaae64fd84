#pragma once

// The IPv6 protocol of a simulated port and the simulated IPv6 network it sits
// on: address arithmetic (EUI-64 interface identifiers), the router that
// advertises IPv6Settings::routerPrefix on every segment, and the text forms
// the server answers with (full form, "/" and the prefix length).
//
// A protocol object is a child of its port (sim/ObjectTable.h): it goes with it.
//
// Threads: the server's loop thread only.

#include <array>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/port/ResolutionCache.h"

namespace sim {

// The simulated router's MAC; its link-local address derives from it.
inline constexpr std::string_view kIPv6RouterMac = "00:00:5e:00:53:fe";

// How long a neighbour-cache entry stays usable without a new discovery
// (the usual reachable time of a host: 30 s of the server's clock).
inline constexpr long long kNeighbourReachableNs = 30'000'000'000LL;

// Autoconfiguration joins a 64-bit prefix and a 64-bit interface identifier.
inline constexpr int kIPv6AutoconfigurationPrefixLength = 64;
inline constexpr int kIPv6MaxPrefixLength = 128;

// One address of a host with its prefix length.
struct IPv6HostAddress {
    Korbalux::IPv6Address address;
    int prefixLength = kIPv6AutoconfigurationPrefixLength;

    // "<full form>/<prefix length>", as the address lists are answered.
    std::string text() const { return address.toString() + "/" + std::to_string(prefixLength); }
};

// The prefix's first 64 bits followed by the modified EUI-64 identifier of `mac`
// (ff:fe in the middle, the universal/local bit flipped).
inline Korbalux::IPv6Address AddressFromInterfaceIdentifier(const Korbalux::IPv6Address& prefix,
                                                            const Korbalux::MACAddress& mac)
{
    std::array<std::uint8_t, 16> bytes = prefix.getBytes();
    const std::array<std::uint8_t, 6>& m = mac.getBytes();
    bytes[8] = static_cast<std::uint8_t>(m[0] ^ 0x02);
    bytes[9] = m[1];
    bytes[10] = m[2];
    bytes[11] = 0xff;
    bytes[12] = 0xfe;
    bytes[13] = m[3];
    bytes[14] = m[4];
    bytes[15] = m[5];
    return Korbalux::IPv6Address(bytes);
}

// fe80::/64 with the EUI-64 identifier of `mac`.
inline Korbalux::IPv6Address LinkLocalAddressFor(const Korbalux::MACAddress& mac)
{
    std::array<std::uint8_t, 16> prefix{};
    prefix[0] = 0xfe;
    prefix[1] = 0x80;
    return AddressFromInterfaceIdentifier(Korbalux::IPv6Address(prefix), mac);
}

// fe80::/10.
inline bool IsLinkLocal(const Korbalux::IPv6Address& address)
{
    const std::array<std::uint8_t, 16>& bytes = address.getBytes();
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

// Reads a router prefix "<address>/64": nullopt for the empty text (no router),
// std::invalid_argument for anything else that is not a /64 prefix. Bits past
// the prefix are cleared.
inline std::optional<Korbalux::IPv6Address> ParseIPv6RouterPrefix(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || text.substr(slash + 1) != "64" ||
        !Korbalux::IPv6Address::IsValidAddress(text.substr(0, slash))) {
        throw std::invalid_argument("not an IPv6 /64 prefix: " + text);
    }
    std::array<std::uint8_t, 16> bytes = Korbalux::IPv6Address::FromString(text.substr(0, slash)).getBytes();
    for (std::size_t i = 8; i < bytes.size(); ++i) {
        bytes[i] = 0;
    }
    return Korbalux::IPv6Address(bytes);
}

class IPv6ProtocolObject : public SimObject {
public:
    static constexpr std::string_view kKind = "ipv6";

    explicit IPv6ProtocolObject(Korbalux::RPC::RemoteId port) : port(std::move(port)) {}

    Korbalux::RPC::RemoteId port;

    // Comes up with the first address operation (a manual address, an
    // autoconfiguration); the address getters and the router list are refused
    // before. The link-local address exists from then on, formed from the
    // port's MAC as it is at the time.
    bool stackUp = false;

    // In the order they were added.
    std::vector<IPv6HostAddress> manual;
    std::vector<IPv6HostAddress> stateless;
    std::vector<IPv6HostAddress> dhcp;

    std::optional<Korbalux::IPv6Address> gateway;

    // Filled by every successful discovery; read by resolution.
    ResolutionCache<Korbalux::IPv6Address> neighbourCache;
};

// Whether the protocol answers for `address`: one of its addresses, the
// link-local one (from the port's MAC `mac`) included, once its stack is up.
inline bool HoldsIPv6Address(const IPv6ProtocolObject& protocol, const Korbalux::MACAddress& mac,
                             const Korbalux::IPv6Address& address)
{
    if (!protocol.stackUp) {
        return false;
    }
    for (const std::vector<IPv6HostAddress>* list : {&protocol.manual, &protocol.stateless, &protocol.dhcp}) {
        for (const IPv6HostAddress& entry : *list) {
            if (entry.address == address) {
                return true;
            }
        }
    }
    return LinkLocalAddressFor(mac) == address;
}

} // namespace sim
