#include "api/dhcp/RetransmissionConversions.h"

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::DHCP;

constexpr Detail::EnumName<RetransmissionPolicy> kRetransmissionPolicyNames[] = {
    {RetransmissionPolicy::Unknown, "Unknown"},
    {RetransmissionPolicy::RfcSuggested, "RfcSuggested"},
    {RetransmissionPolicy::FixedTiming, "FixedTiming"},
};

// Every policy that travels, with the wire's policy it travels as; Unknown
// never does.
struct WirePolicy {
    RetransmissionPolicy policy;
    Wire::RetransmissionPolicy wire;
};

constexpr WirePolicy kWirePolicies[] = {
    {RetransmissionPolicy::RfcSuggested, Wire::RetransmissionPolicy::RfcSuggested},
    {RetransmissionPolicy::FixedTiming, Wire::RetransmissionPolicy::FixedTiming},
};

} // namespace

std::string ConvertRetransmissionPolicyToString(RetransmissionPolicy policy)
{
    return Detail::EnumToName(kRetransmissionPolicyNames, policy);
}

RetransmissionPolicy ConvertRetransmissionPolicyFromString(const std::string& text)
{
    return Detail::EnumFromName(kRetransmissionPolicyNames, text, "RetransmissionPolicy");
}

namespace Detail {

Wire::RetransmissionPolicy RetransmissionPolicyToWire(RetransmissionPolicy policy)
{
    if (policy == RetransmissionPolicy::Unknown) {
        throw PrivateExceptions::InvalidArgumentException("Unknown policy cannot be set");
    }
    for (const WirePolicy& row : kWirePolicies) {
        if (row.policy == policy) {
            return row.wire;
        }
    }
    throw PrivateExceptions::InvalidArgumentException("Unknown policy!");
}

RetransmissionPolicy RetransmissionPolicyFromWire(Wire::RetransmissionPolicy policy)
{
    for (const WirePolicy& row : kWirePolicies) {
        if (row.wire == policy) {
            return row.policy;
        }
    }
    return RetransmissionPolicy::Unknown;
}

} // namespace Detail

} // namespace API
