#pragma once

// Real local services behind simulated addresses: configuration lines
//     tcp-endpoint <address> <tcp port> <loopback address> <loopback port>
// map a remote address and TCP port, as the TCP sockets and telnet clients of
// the ports see it, to an endpoint on the loopback interface
// (sim/tcp/TcpFamily.cpp). The simulator connects nowhere else: a mapped
// endpoint that is not a loopback address is a configuration error.

#include <map>
#include <string>
#include <utility>

namespace sim {

struct TcpSettings {
    // (address text as the parser prints it, TCP port) -> (loopback address, port).
    std::map<std::pair<std::string, int>, std::pair<std::string, int>> endpoints;

    // Adds a mapping; std::invalid_argument for an address that is none, a
    // port outside 1 to 65535 or an endpoint that is not on loopback.
    void map(const std::string& address, int port, const std::string& loopbackAddress, int loopbackPort);
};

// The address text in the form endpoints are keyed by; `text` unchanged when
// it is no address.
std::string CanonicalAddress(const std::string& text);

} // namespace sim
