/*
 * Converts LinkStatus to text and back through one table, so printing and parsing share the same
 * names.
 */
#include "api/server/LinkStatus.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

// A new enumerator needs a row here; without one, converting it throws and its text does not
// parse.
constexpr Detail::EnumName<LinkStatus> kLinkStatusNames[] = {
    {LinkStatus::Offline, "Offline"},
    {LinkStatus::Online, "Online"},
    {LinkStatus::Unplugged, "Unplugged"},
    {LinkStatus::Unknown, "Unknown"},
};

} // namespace

std::string ConvertLinkStatusToString(LinkStatus status) { return Detail::EnumToName(kLinkStatusNames, status); }

std::ostream& operator<<(std::ostream& out, LinkStatus status) { return out << ConvertLinkStatusToString(status); }

LinkStatus ParseLinkStatus(const std::string& text)
{
    return Detail::EnumFromName(kLinkStatusNames, text, "LinkStatus");
}

} // namespace API
