#pragma once

// The addresses a script gives a multicast membership, read as the family's
// addresses before anything is sent. Whether a group is a multicast address,
// and whether the sources of a filter are senders' addresses, is the server's
// to decide: it refuses what it cannot take with the family's bad-address
// error naming the address. Family: the family's traits (MulticastFamily.h).
//
// Errors: Family::BadAddress (BadIPv4Address or BadIPv6Address, ConfigError
// to scripts) naming the text as given that is no address of the family:
//   group "<text>"
//   source "<text>"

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

// The group a session is made for; see above for its error.
template <typename Family>
typename Family::Address ParseGroup(const std::string& text)
{
    return ParseMemberAddress<Family>(text, "group");
}

// The sources as the server takes them, in order, repeats kept; the first text
// that is no address throws (see above).
template <typename Family>
std::vector<typename Family::Address> ParseSources(const std::vector<std::string>& sources)
{
    std::vector<typename Family::Address> parsed;
    parsed.reserve(sources.size());
    for (const std::string& text : sources) {
        parsed.push_back(ParseMemberAddress<Family>(text, "source"));
    }
    return parsed;
}

} // namespace API::Detail
