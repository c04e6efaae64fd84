#pragma once

// How a DHCP client (DHCPv4Protocol, DHCPv6Protocol) spaces the
// retransmissions of a stage after its initial timeout: as the DHCP standards
// suggest, or at fixed intervals. The timing itself is the server's.

#include <string>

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

// The wire value of a policy a client may set: 110 or 120. Unknown throws
// PrivateExceptions::InvalidArgumentException "Unknown policy cannot be set",
// any value outside the enumeration "Unknown policy!".
int RetransmissionPolicyToWire(RetransmissionPolicy policy);
// 110 and 120 read as their policies, every other value as Unknown.
RetransmissionPolicy RetransmissionPolicyFromWire(int value);

} // namespace Detail

} // namespace API
