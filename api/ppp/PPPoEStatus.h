#pragma once

// Where a PPPoE client stands, as the server reports it (the server sends the
// same numbers, Korbalux::Communication::PPPoE::Client::Status).

#include <ostream>
#include <string>

namespace API {

enum class PPPoEStatus {
    Initial = 0,       // not started
    Discovering = 1,   // discovery message sent
    Requesting = 2,    // session request sent
    SessionActive = 3, // session established
    Terminated = 4,    // session ended (terminated, or the start failed)
};

// "Initial", "Discovering", "Requesting", "SessionActive", "Terminated";
// InvalidEnumException<PPPoEStatus> for any other value. No parser: scripts
// compare the constants.
std::string ConvertPPPoEStatusToString(PPPoEStatus status);
std::ostream& operator<<(std::ostream& out, PPPoEStatus status);

} // namespace API
