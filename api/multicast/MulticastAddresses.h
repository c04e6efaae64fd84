#pragma once

// The addresses a script gives a multicast membership, checked before
// anything is sent: a session's group must be a group of the family
// (Wire::IsGroup), and the sources of a filter must be senders, so neither a
// group nor the unspecified address. Family: the family's traits
// (MulticastFamily.h).
//
// Errors: Family::BadAddress (BadIPv4Address or BadIPv6Address, ConfigError
// to scripts) whose info names the text as given and what is wrong with it:
//   group "<text>"                (no address of the family)
//   group <text> is not a multicast address (224.0.0.0/4)
//   source "<text>"               (no address of the family)
//   source <text> is a multicast address, not a sender's
//   source <text> is the unspecified address, not a sender's

#include <string>
#include <vector>

namespace API::Detail {

// `text` as the family's address, when it parses; else BadAddress naming it as
// `role` ("group", "source").
template <typename Family>
typename Family::Address ParseMemberAddress(const std::string& text, const char* role)
{
    using Address = typename Family::Address;
    try {
        return Address::FromString(text);
    } catch (const typename Address::ParseError&) {
        throw typename Family::BadAddress(std::string(role) + " \"" + text + "\"");
    }
}

// The group a session is made for; see above for its errors.
template <typename Family>
typename Family::Address ParseGroup(const std::string& text)
{
    const typename Family::Address group = ParseMemberAddress<Family>(text, "group");
    if (!Family::Wire::IsGroup(group)) {
        throw typename Family::BadAddress("group " + text + " is not a multicast address (" +
                                          Family::Wire::kGroupRange + ")");
    }
    return group;
}

// The sources as the server takes them, in order, repeats kept; the first text
// that is no sender's address throws (see above).
template <typename Family>
std::vector<typename Family::Address> ParseSources(const std::vector<std::string>& sources)
{
    using Address = typename Family::Address;
    std::vector<Address> parsed;
    parsed.reserve(sources.size());
    for (const std::string& text : sources) {
        const Address source = ParseMemberAddress<Family>(text, "source");
        if (Family::Wire::IsGroup(source)) {
            throw typename Family::BadAddress("source " + text + " is a multicast address, not a sender's");
        }
        if (source == Address()) {
            throw typename Family::BadAddress("source " + text + " is the unspecified address, not a sender's");
        }
        parsed.push_back(source);
    }
    return parsed;
}

} // namespace API::Detail
