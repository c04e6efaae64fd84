#pragma once

// How a DHCP client (DHCPv4Protocol, DHCPv6Protocol) spaces the
// retransmissions of a stage after its initial timeout: as the DHCP standards
// suggest, or at fixed intervals. The timing itself is the server's.

#include <string>

#include "communication/commands/DHCP.h"

namespace API {

enum class RetransmissionPolicy {
    Unknown = 0, // never sent; any policy the server reports that this library does not know
    RfcSuggested = 1,
    FixedTiming = 2,
};

// "Unknown", "RfcSuggested", "FixedTiming"; InvalidEnumException<RetransmissionPolicy>
// for any other value.
std::string ConvertRetransmissionPolicyToString(RetransmissionPolicy policy);
// The inverse, without regard to letter case and without trimming;
// PrivateExceptions::ParseEnumException "RetransmissionPolicy: <text as given>"
// for any other text.
RetransmissionPolicy ConvertRetransmissionPolicyFromString(const std::string& text);

namespace Detail {

// The wire's policy of a policy a client may set. Unknown throws
// PrivateExceptions::InvalidArgumentException "Unknown policy cannot be set",
// any value outside the enumeration "Unknown policy!".
Korbalux::Communication::DHCP::RetransmissionPolicy RetransmissionPolicyToWire(RetransmissionPolicy policy);
// The wire's policies read as theirs, any other value as Unknown.
RetransmissionPolicy RetransmissionPolicyFromWire(Korbalux::Communication::DHCP::RetransmissionPolicy policy);

} // namespace Detail

} // namespace API
