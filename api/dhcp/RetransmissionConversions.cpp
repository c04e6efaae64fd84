#include "api/dhcp/RetransmissionConversions.h"

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

constexpr Detail::EnumName<RetransmissionPolicy> kRetransmissionPolicyNames[] = {
    {RetransmissionPolicy::Unknown, "Unknown"},
    {RetransmissionPolicy::RfcSuggested, "RfcSuggested"},
    {RetransmissionPolicy::FixedTiming, "FixedTiming"},
};

constexpr int kWireRfcSuggested = 110;
constexpr int kWireFixedTiming = 120;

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

int RetransmissionPolicyToWire(RetransmissionPolicy policy)
{
    switch (policy) {
    case RetransmissionPolicy::RfcSuggested:
        return kWireRfcSuggested;
    case RetransmissionPolicy::FixedTiming:
        return kWireFixedTiming;
    case RetransmissionPolicy::Unknown:
        throw PrivateExceptions::InvalidArgumentException("Unknown policy cannot be set");
    }
    throw PrivateExceptions::InvalidArgumentException("Unknown policy!");
}

RetransmissionPolicy RetransmissionPolicyFromWire(int value)
{
    switch (value) {
    case kWireRfcSuggested:
        return RetransmissionPolicy::RfcSuggested;
    case kWireFixedTiming:
        return RetransmissionPolicy::FixedTiming;
    default:
        return RetransmissionPolicy::Unknown;
    }
}

} // namespace Detail

} // namespace API
