/*
 * Names a PPPoE status through one table, which the string conversion reads and the stream
 * operator reaches through it.
 */
#include "api/ppp/PPPoEStatus.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

// An enumerator added to PPPoEStatus needs a row here, or converting it throws.
constexpr Detail::EnumName<PPPoEStatus> kPPPoEStatusNames[] = {
    {PPPoEStatus::Initial, "Initial"},       {PPPoEStatus::Discovering, "Discovering"},
    {PPPoEStatus::Requesting, "Requesting"}, {PPPoEStatus::SessionActive, "SessionActive"},
    {PPPoEStatus::Terminated, "Terminated"},
};

} // namespace

std::string ConvertPPPoEStatusToString(PPPoEStatus status) { return Detail::EnumToName(kPPPoEStatusNames, status); }

std::ostream& operator<<(std::ostream& out, PPPoEStatus status) { return out << ConvertPPPoEStatusToString(status); }

} // namespace API
