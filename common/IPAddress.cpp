#include "common/IPAddress.h"

#include <algorithm>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"

namespace Korbalux {

IPAddress::IPAddress(const std::string& text)
{
    // An empty text is refused here with this type's own error, so that a caller
    // catching IPAddress::ParseError sees every bad text.
    if (text.empty()) {
        throw ParseError(text);
    }
    IPv6Address v6;
    if (v6.assign(text)) {
        *this = v6.toIPAddress();
        return;
    }
    IPv4Address v4;
    if (v4.assign(text)) {
        *this = v4.toIPAddress();
        return;
    }
    throw ParseError(text);
}

IPAddress::IPAddress(Version version, const std::array<std::uint8_t, 16>& bytes)
    : fVersion(version), fLength(version == V4 ? 4 : 16), fBytes(bytes)
{
    if (version == V4) {
        // Keeps equal IPv4 values equal whatever the caller left in the tail.
        std::fill(fBytes.begin() + 4, fBytes.end(), 0);
    }
}

std::string IPAddress::toString() const
{
    if (fVersion == V4) {
        return IPv4Address({fBytes[0], fBytes[1], fBytes[2], fBytes[3]}).toString();
    }
    return IPv6Address(fBytes).toString();
}

std::ostream& operator<<(std::ostream& os, const IPAddress& address) { return os << address.toString(); }

} // namespace Korbalux
