/*
 * Carries both address types over the wire as their text, packing through toString and reading
 * back through one shared template that parses with FromString.
 */
#include "rpc/AddressSupport.h"

#include <string>

#include "rpc/CompositePacking.h"

namespace Korbalux {

namespace {

template <typename Address>
void UnpackAddress(const RPC::RecursiveAttribute& in, Address& out)
{
    std::string text;
    RPC::Unpack(in, text);
    // Assigned only after reading and parsing succeed, so a throw leaves `out` untouched.
    out = Address::FromString(text);
}

} // namespace

RPC::RecursiveAttribute Pack(const IPv4Address& address) { return RPC::Pack(address.toString()); }

RPC::RecursiveAttribute Pack(const IPv6Address& address) { return RPC::Pack(address.toString()); }

void Unpack(const RPC::RecursiveAttribute& in, IPv4Address& out) { UnpackAddress(in, out); }

void Unpack(const RPC::RecursiveAttribute& in, IPv6Address& out) { UnpackAddress(in, out); }

} // namespace Korbalux
