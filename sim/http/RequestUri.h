#pragma once

// The URI of a single-request client: "http://<host>[:<port>]<path>", the
// scheme optional, the host an IPv4 address or an IPv6 address in brackets
// (never a name), the port 1 to 65535 (80 when absent), the path "/" when
// absent. Anything else throws InvalidRequestURI.

#include <cstdint>
#include <string>

namespace sim {

struct RequestUri {
    std::string address;
    std::int32_t port = 80;
    std::string page = "/";
};

RequestUri ParseRequestUri(const std::string& text);

} // namespace sim
