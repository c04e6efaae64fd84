#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace API {

// What traffic servers and Hubsteads share when they open their connection:
// the checks on the host and port a script gives, and the time limit the RPC
// client takes. `peer` names the kind of server in the errors ("Server",
// "Hubstead").

// The client's time limit in whole seconds for a limit in nanoseconds: 0 or
// less is 0 (the client's 10 s default); a positive limit under one second is
// one second, never 0, so that it cannot wait ten times longer than asked.
int ConnectionTimeLimitSeconds(long long timeoutNs);

// The port as the client takes it (16 bits). ConfigError for a port outside
// 1..65535, which would otherwise silently reach another port.
std::uint16_t CheckedConnectionPort(int port, std::string_view peer);

// The host unchanged. ConfigError for a name holding a NUL character: resolvers
// read it as a C string and would connect to a host other than the one the
// object reports.
const std::string& CheckedConnectionHost(const std::string& host, std::string_view peer);

} // namespace API
