/*
 * Turns the timeout, port and host a caller gives into values the RPC client takes, refusing a bad
 * port or host with ConfigError. The functions share no state.
 */
#include "api/server/ConnectionSettings.h"

#include <climits>

#include "api/core/PublicExceptions.h"

namespace API {

namespace {
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
constexpr long long kNanosecondsPerSecond = 1000000000LL;
} // namespace

int ConnectionTimeLimitSeconds(long long timeoutNs)
{
    if (timeoutNs <= 0) {
        return 0;
    }
    const long long seconds = timeoutNs / kNanosecondsPerSecond;
    // The division truncates: 1,500,000,000 ns gives 1, while 999,999,999 ns gives 0 and is raised
    // to 1 here.
    if (seconds < 1) {
        return 1;
    }
    // Clamped before the cast, because the quotient can exceed what an int holds.
    return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

std::uint16_t CheckedConnectionPort(int port, std::string_view peer)
{
    if (port < kLowestPort || port > kHighestPort) {
        throw ConfigError(std::string(peer) + " port outside " + std::to_string(kLowestPort) + ".." +
                          std::to_string(kHighestPort) + ": " + std::to_string(port));
    }
    return static_cast<std::uint16_t>(port);
}

const std::string& CheckedConnectionHost(const std::string& host, std::string_view peer)
{
    if (host.find('\0') != std::string::npos) {
        throw ConfigError(std::string(peer) + " host name contains a NUL character");
    }
    return host;
}

} // namespace API
