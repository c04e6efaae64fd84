#pragma once

#include <ostream>
#include <string>

namespace API {

// The link state a physical interface last reported.
enum class LinkStatus : int {
    Offline = 0,
    Online = 1,
    Unplugged = 2,
    Unknown = 3,
};

// "Offline", "Online", "Unplugged", "Unknown"; InvalidEnumException<LinkStatus>
// for any other value.
std::string ConvertLinkStatusToString(LinkStatus status);
std::ostream& operator<<(std::ostream& out, LinkStatus status);

// Any letter case of those texts; PrivateExceptions::ParseEnumException
// "LinkStatus: <text>" otherwise.
LinkStatus ParseLinkStatus(const std::string& text);

} // namespace API
