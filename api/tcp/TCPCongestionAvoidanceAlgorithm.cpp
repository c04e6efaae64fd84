#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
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

} // namespace API
