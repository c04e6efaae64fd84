/*
 * Joins the name, the number and the listed values into one error text; with an empty `known` it
 * ends at "none of ".
 */
#include "rpc/WireEnum.h"

namespace Korbalux::RPC::Detail {

std::string DescribeUnknownWireValue(const char* what, long long value, std::span<const long long> known)
{
    std::string text = std::string(what) + " " + std::to_string(value) + ", none of ";
    for (std::size_t i = 0; i < known.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(known[i]);
    }
    return text;
}

} // namespace Korbalux::RPC::Detail
