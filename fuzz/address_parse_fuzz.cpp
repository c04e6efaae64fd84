// Arbitrary text through the three address readers; each accepted text must print
// and read back to the same value.
#include <cstdlib>
#include <string>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "common/MACAddress.h"

template <typename Address>
static void RoundTrip(const std::string& text)
{
    Address address;
    if (address.assign(text) && Address::FromString(address.toString()) != address) {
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
    return 0;
}
