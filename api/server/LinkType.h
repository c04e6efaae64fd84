#pragma once

#include <ostream>
#include <string>

namespace API {

// The medium of a physical interface.
enum class LinkType : int {
    Ethernet = 0,
    USB = 1,
};

// "Ethernet", "USB"; InvalidEnumException<LinkType> for any other value.
std::string ConvertLinkTypeToString(LinkType type);
std::ostream& operator<<(std::ostream& out, LinkType type);

// Any letter case of those texts; PrivateExceptions::ParseEnumException
// "LinkType: <text>" otherwise.
LinkType ParseLinkType(const std::string& text);

} // namespace API
