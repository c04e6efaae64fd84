#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/ValueChecks.h"
#include "common/Utils.h"

namespace API {

namespace {

constexpr Detail::EnumName<TCPCongestionAvoidanceAlgorithm> kAlgorithmNames[] = {
    {TCPCongestionAvoidanceAlgorithm::None, "none"},
    {TCPCongestionAvoidanceAlgorithm::NewReno, "newreno"},
    {TCPCongestionAvoidanceAlgorithm::NewRenoWithCubic, "newreno-with-cubic"},
    {TCPCongestionAvoidanceAlgorithm::Sack, "sack"},
    {TCPCongestionAvoidanceAlgorithm::SackWithCubic, "sack-with-cubic"},
};

} // namespace

std::string ConvertTCPCongestionAvoidanceAlgorithmToString(TCPCongestionAvoidanceAlgorithm algorithm)
{
    return Detail::EnumToName(kAlgorithmNames, algorithm);
}

std::ostream& operator<<(std::ostream& out, TCPCongestionAvoidanceAlgorithm algorithm)
{
    return out << ConvertTCPCongestionAvoidanceAlgorithmToString(algorithm);
}

TCPCongestionAvoidanceAlgorithm ParseTCPCongestionAvoidanceAlgorithmFromString(std::string text)
{
    if (const auto found = Detail::FindEnumValue(kAlgorithmNames, StringToLower(text))) {
        return *found;
    }
    throw PrivateExceptions::InvalidCongestionAvoider(text);
}

std::optional<std::string> Detail::UnknownTCPCongestionAvoidanceAlgorithm(const std::string& text)
{
    return Checks::NoneOf("congestion avoidance algorithm", text, kAlgorithmNames);
}

} // namespace API
