// Arbitrary text through the address readers and the request-URI reader. Each
// accepted address must print and read back to the same value; an accepted URI
// must hold what its reader promises (an address of its kind, a port from 1 to
// 65535, a path starting with '/'), and a refused one is refused only as
// InvalidRequestURI.
#include <cstdlib>
#include <string>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "communication/Exceptions.h"
#include "sim/http/RequestUri.h"

template <typename Address>
static void RoundTrip(const std::string& text)
{
    Address address;
    if (address.assign(text) && Address::FromString(address.toString()) != address) {
        std::abort();
    }
}

static void ReadUri(const std::string& text)
{
    sim::RequestUri uri;
    try {
        uri = sim::ParseRequestUri(text);
    } catch (const Korbalux::Communication::InvalidRequestURI&) {
        return;
    }
    const bool validAddress = Korbalux::IPv4Address::IsValidAddress(uri.address) ||
                              (!uri.address.empty() && Korbalux::IPv6Address::IsValidAddress(uri.address));
    if (!validAddress || uri.port < 1 || uri.port > 65535 || uri.page.empty() || uri.page.front() != '/') {
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RoundTrip<Korbalux::IPv4Address>(text);
    RoundTrip<Korbalux::MACAddress>(text);
    if (!text.empty()) { // the IPv6 reader refuses the empty text by throwing
        RoundTrip<Korbalux::IPv6Address>(text);
    }
    ReadUri(text);
    return 0;
}
