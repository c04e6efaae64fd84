/*
 * Converts LinkType to text and back through one table, which the stream operator uses too.
 */
#include "api/server/LinkType.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

constexpr Detail::EnumName<LinkType> kLinkTypeNames[] = {
    {LinkType::Ethernet, "Ethernet"},
    {LinkType::USB, "USB"},
};

} // namespace

std::string ConvertLinkTypeToString(LinkType type) { return Detail::EnumToName(kLinkTypeNames, type); }

std::ostream& operator<<(std::ostream& out, LinkType type) { return out << ConvertLinkTypeToString(type); }

// The last argument labels the error: parsing "fibre" reports "LinkType: fibre".
LinkType ParseLinkType(const std::string& text) { return Detail::EnumFromName(kLinkTypeNames, text, "LinkType"); }

} // namespace API
