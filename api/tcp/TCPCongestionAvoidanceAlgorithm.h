#pragma once

// The congestion-avoidance algorithm of a TCP connection's sender. It travels
// as its name, which is already lower case.

#include <optional>
#include <ostream>
#include <string>

namespace API {

enum class TCPCongestionAvoidanceAlgorithm : int {
    None = 0,
    NewReno = 1,
    NewRenoWithCubic = 2,
    Sack = 3,
    SackWithCubic = 4,
};

// "none", "newreno", "newreno-with-cubic", "sack", "sack-with-cubic";
// InvalidEnumException<TCPCongestionAvoidanceAlgorithm> for any other value.
std::string ConvertTCPCongestionAvoidanceAlgorithmToString(TCPCongestionAvoidanceAlgorithm algorithm);
// Writes the algorithm's name and nothing else.
std::ostream& operator<<(std::ostream& out, TCPCongestionAvoidanceAlgorithm algorithm);
// The algorithm whose name equals `text` regardless of letter case;
// PrivateExceptions::InvalidCongestionAvoider (a ConfigError) carrying the
// text as given otherwise.
TCPCongestionAvoidanceAlgorithm ParseTCPCongestionAvoidanceAlgorithmFromString(std::string text);

namespace Detail {

// What a malformed reply says of an algorithm's name a server sent (in place
// of the parser's ConfigError, which is for a script's text): "congestion
// avoidance algorithm "cubic", none of none, newreno, newreno-with-cubic,
// sack, sack-with-cubic" (Checks::NoneOf); nothing for a name the parser reads.
std::optional<std::string> UnknownTCPCongestionAvoidanceAlgorithm(const std::string& text);

} // namespace Detail

} // namespace API
