/*
 * Converts the retransmission policy to and from text through one name table, and to and from the
 * wire through a second table that leaves Unknown out. The name table also decides which values
 * count as known on the way to the wire, so a new policy needs a row in both.
 */
#include "api/dhcp/RetransmissionConversions.h"

#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

namespace DhcpWire = Korbalux::Communication::DHCP;

constexpr Detail::EnumName<RetransmissionPolicy> kRetransmissionPolicyNames[] = {
    {RetransmissionPolicy::Unknown, "Unknown"},
    {RetransmissionPolicy::RfcSuggested, "RfcSuggested"},
    {RetransmissionPolicy::FixedTiming, "FixedTiming"},
};

// Every policy that travels, with the wire's policy it travels as; Unknown
// never does.
constexpr Detail::EnumWire<RetransmissionPolicy, DhcpWire::RetransmissionPolicy> kWirePolicies[] = {
    {RetransmissionPolicy::RfcSuggested, DhcpWire::RetransmissionPolicy::RfcSuggested},
    {RetransmissionPolicy::FixedTiming, DhcpWire::RetransmissionPolicy::FixedTiming},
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

DhcpWire::RetransmissionPolicy RetransmissionPolicyToWire(RetransmissionPolicy policy)
{
    if (policy == RetransmissionPolicy::Unknown) {
        throw PrivateExceptions::InvalidArgumentException("Unknown policy cannot be set");
    }
    // Catches values cast in from outside the enumeration: 7, for example, has no name row and
    // throws here, before the wire lookup.
    if (!FindEnumName(kRetransmissionPolicyNames, policy)) {
        throw PrivateExceptions::InvalidArgumentException("Unknown policy!");
    }
    return ToWire(kWirePolicies, policy);
}

RetransmissionPolicy RetransmissionPolicyFromWire(DhcpWire::RetransmissionPolicy policy)
{
    // A wire value without a row yields Unknown instead of an error, but
    // RetransmissionPolicyToWire refuses that result if it is passed back.
    return FindFromWire(kWirePolicies, policy).value_or(RetransmissionPolicy::Unknown);
}

} // namespace Detail

} // namespace API
