// The retransmission policy of the DHCP clients and its text conversions.
// Crosses as a plain int, any value: the API checks it.

%{
#include "api/dhcp/RetransmissionConversions.h"
%}

namespace API {
enum class RetransmissionPolicy { Unknown = 0, RfcSuggested = 1, FixedTiming = 2 };

std::string ConvertRetransmissionPolicyToString(RetransmissionPolicy policy);
RetransmissionPolicy ConvertRetransmissionPolicyFromString(const std::string& text);
}
