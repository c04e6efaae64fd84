#pragma once

// The state of a TCP connection, numbered as the traffic server numbers it
// (1 to 11, so the server's value is used unchanged).

#include <ostream>
#include <string>

namespace API {

enum class TCPConnectionState : int {
    CLOSED = 1,
    LISTEN = 2,
    SYN_RECEIVED = 3,
    SYN_SENT = 4,
    ESTABLISHED = 5,
    FIN_WAIT_1 = 6,
    FIN_WAIT_2 = 7,
    CLOSING = 8,
    CLOSE_WAIT = 9,
    LAST_ACK = 10,
    TIME_WAIT = 11,
};

// The enumerator's name ("TIME_WAIT"); InvalidEnumException<TCPConnectionState>
// for any other value.
std::string ConvertTCPConnectionStateToString(TCPConnectionState state);
// Writes the enumerator's name and nothing else.
std::ostream& operator<<(std::ostream& out, TCPConnectionState state);
// The state whose name equals `text` exactly (letter case included);
// PrivateExceptions::ParseEnumException (a ConfigError) carrying the text
// otherwise.
TCPConnectionState ParseTCPConnectionStateFromString(const std::string& text);

} // namespace API
