#pragma once

// Wire forms of the address values. Each overload sits in the namespace of its
// type so that the tuple and vector packers find it by argument-dependent lookup
// when an address is a member or an element.
//
//   IPv4Address   STRING, one value: dotted decimal ("192.0.2.1")
//   IPv6Address   STRING, one value: the full 39-character text, never shortened
//
// Readers throw what the tree readers throw (std::runtime_error for an empty
// handle, std::bad_cast for another node kind, std::out_of_range for a missing
// value or child) and leave the target unchanged on every failure.

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "rpc/RecursiveAttribute.h"

namespace Korbalux {

RPC::RecursiveAttribute Pack(const IPv4Address& address);
RPC::RecursiveAttribute Pack(const IPv6Address& address);

// Accept every text form the address types read (shortened IPv6 too). A text
// that does not read throws the type's ParseError.
void Unpack(const RPC::RecursiveAttribute& in, IPv4Address& out);
void Unpack(const RPC::RecursiveAttribute& in, IPv6Address& out);

} // namespace Korbalux
