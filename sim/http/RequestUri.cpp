/*
 * Takes a request URI apart from the outside in: the scheme comes off first, then the page from
 * the first slash on, and what is left is the address with an optional port. Each step works on
 * the remainder the one before it left, so their order matters, while a refusal names the whole
 * text as it was given.
 */
#include "sim/http/RequestUri.h"

#include <charconv>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "sim/Refusal.h"

namespace sim {

RequestUri ParseRequestUri(const std::string& text)
{
    namespace Errors = Korbalux::Communication;
    std::string rest = text;
    const std::string scheme = "http://";
    if (rest.compare(0, scheme.size(), scheme) == 0) {
        rest = rest.substr(scheme.size());
    } else if (rest.find("://") != std::string::npos) {
        throw Refusal<Errors::InvalidRequestURI>(text);
    }
    RequestUri uri;
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        uri.page = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    std::string portText;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            throw Refusal<Errors::InvalidRequestURI>(text);
        }
        uri.address = rest.substr(1, close - 1);
        if (!Korbalux::IPv6Address::IsValidAddress(uri.address)) {
            throw Refusal<Errors::InvalidRequestURI>(text);
        }
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                throw Refusal<Errors::InvalidRequestURI>(text);
            }
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const std::size_t colon = rest.find(':');
        // Without a colon the count is npos, which takes all of the rest.
        uri.address = rest.substr(0, colon);
        if (!Korbalux::IPv4Address::IsValidAddress(uri.address)) {
            throw Refusal<Errors::InvalidRequestURI>(text);
        }
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
            hasPort = true;
        }
    }
    if (hasPort) {
        int port = 0;
        const char* end = portText.data() + portText.size();
        const auto [stop, error] = std::from_chars(portText.data(), end, port);
        // The number must use up the whole text: "80a" stops early, "99999999999" overflows into
        // an error, and "70000" parses but is out of range.
        if (portText.empty() || error != std::errc() || stop != end || port < 1 || port > 65535) {
            throw Refusal<Errors::InvalidRequestURI>(text);
        }
        uri.port = port;
    }
    return uri;
}

} // namespace sim
