/*
 * Keys each mapping by the parsed and reprinted remote address, so a lookup has to pass its
 * address through the same function.
 */
#include "sim/tcp/TcpSettings.h"

#include <boost/asio/ip/address.hpp>

#include <stdexcept>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"

namespace sim {

std::string CanonicalAddress(const std::string& text)
{
    if (Korbalux::IPv4Address::IsValidAddress(text)) {
        return Korbalux::IPv4Address::FromString(text).toString();
    }
    if (Korbalux::IPv6Address::IsValidAddress(text)) {
        return Korbalux::IPv6Address::FromString(text).toString();
    }
    return text;
}

// All checks come before the map is touched, so a rejected mapping leaves the earlier ones as they
// were.
void TcpSettings::map(const std::string& address, int port, const std::string& loopbackAddress, int loopbackPort)
{
    // CanonicalAddress would hand back a non-address unchanged, and it would become a key.
    if (!Korbalux::IPv4Address::IsValidAddress(address) && !Korbalux::IPv6Address::IsValidAddress(address)) {
        throw std::invalid_argument("tcp-endpoint: not an address: " + address);
    }
    if (port < 1 || port > 65535 || loopbackPort < 1 || loopbackPort > 65535) {
        throw std::invalid_argument("tcp-endpoint: ports go from 1 to 65535");
    }
    boost::system::error_code error;
    // Parses without resolving names, so "localhost" fails here; the error code turns that into
    // the exception below.
    const boost::asio::ip::address endpoint = boost::asio::ip::make_address(loopbackAddress, error);
    if (error || !endpoint.is_loopback()) {
        throw std::invalid_argument("tcp-endpoint: not a loopback address: " + loopbackAddress);
    }
    // Mapping the same address and port again replaces the earlier endpoint.
    endpoints[{CanonicalAddress(address), port}] = {endpoint.to_string(), loopbackPort};
}

} // namespace sim
